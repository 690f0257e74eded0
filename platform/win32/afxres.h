// The framework's standard command, string and window ids.
//
// These numbers are shared by the framework (which implements the standard commands and bars)
// and by the program's resources (which name them in the menu, accelerators and strings), so
// they live here, below both.
#pragma once

#include "platform/win32/msgbox.h"  // IDOK, IDCANCEL, IDYES, IDNO
#include "platform/win32/windef.h"

// A toolbar button list or status bar pane table entry without a command.
inline constexpr UINT ID_SEPARATOR = 0;
// The id of a dialog control that nothing addresses.
inline constexpr int IDC_STATIC = -1;

// Application strings.
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;    // 57344
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;  // 57345, "Ready"

// File commands.
inline constexpr UINT ID_FILE_NEW = 0xE100;      // 57600
inline constexpr UINT ID_FILE_OPEN = 0xE101;     // 57601
inline constexpr UINT ID_FILE_CLOSE = 0xE102;    // 57602
inline constexpr UINT ID_FILE_SAVE = 0xE103;     // 57603
inline constexpr UINT ID_FILE_SAVE_AS = 0xE104;  // 57604
inline constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;   // 57616
inline constexpr UINT ID_FILE_MRU_FILE16 = 0xE11F;  // 57631

// Edit commands.
inline constexpr UINT ID_EDIT_CLEAR = 0xE120;       // 57632
inline constexpr UINT ID_EDIT_CLEAR_ALL = 0xE121;   // 57633
inline constexpr UINT ID_EDIT_COPY = 0xE122;        // 57634
inline constexpr UINT ID_EDIT_CUT = 0xE123;         // 57635
inline constexpr UINT ID_EDIT_FIND = 0xE124;        // 57636
inline constexpr UINT ID_EDIT_PASTE = 0xE125;       // 57637
inline constexpr UINT ID_EDIT_REPEAT = 0xE128;      // 57640
inline constexpr UINT ID_EDIT_REPLACE = 0xE129;     // 57641
inline constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;  // 57642
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;        // 57643
inline constexpr UINT ID_EDIT_REDO = 0xE12C;        // 57644

// Window and application commands.
inline constexpr UINT ID_WINDOW_SPLIT = 0xE135;  // 57653
inline constexpr UINT ID_APP_ABOUT = 0xE140;     // 57664
inline constexpr UINT ID_APP_EXIT = 0xE141;      // 57665
inline constexpr UINT ID_NEXT_PANE = 0xE150;     // 57680
inline constexpr UINT ID_PREV_PANE = 0xE151;     // 57681

// Status bar key-state indicators (their names are strings; the program shows none of them).
inline constexpr UINT ID_INDICATOR_EXT = 0xE700;   // 59136
inline constexpr UINT ID_INDICATOR_CAPS = 0xE701;  // 59137
inline constexpr UINT ID_INDICATOR_NUM = 0xE702;   // 59138
inline constexpr UINT ID_INDICATOR_SCRL = 0xE703;  // 59139
inline constexpr UINT ID_INDICATOR_OVR = 0xE704;   // 59140
inline constexpr UINT ID_INDICATOR_REC = 0xE705;   // 59141

// Bar toggles; each shares its number with the bar it shows and hides.
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800;     // 59392
inline constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;  // 59393

// Child window ids of a frame.
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;      // 59392
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;   // 59393
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;   // 59648, the view

// Prompts of the system-menu commands.
inline constexpr UINT AFX_IDS_SCSIZE = 0xEF00;        // 61184
inline constexpr UINT AFX_IDS_SCMOVE = 0xEF01;        // 61185
inline constexpr UINT AFX_IDS_SCMINIMIZE = 0xEF02;    // 61186
inline constexpr UINT AFX_IDS_SCMAXIMIZE = 0xEF03;    // 61187
inline constexpr UINT AFX_IDS_SCNEXTWINDOW = 0xEF04;  // 61188
inline constexpr UINT AFX_IDS_SCPREVWINDOW = 0xEF05;  // 61189
inline constexpr UINT AFX_IDS_SCCLOSE = 0xEF06;       // 61190
inline constexpr UINT AFX_IDS_SCRESTORE = 0xEF12;     // 61202
inline constexpr UINT AFX_IDS_SCTASKLIST = 0xEF13;    // 61203
