// Command ids and resource numbers of Mendora. The framework's standard ids come from afxres.h.
#pragma once

#include "platform/win32/afxres.h"

// Resource sets.
inline constexpr UINT IDR_MAINFRAME = 128;     // menu, accelerators, standard toolbar, icon, template string
inline constexpr UINT IDI_MENDODOC = 129;      // the document icon
inline constexpr UINT IDR_VIDEOTOOLBAR = 135;  // video toolbar
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_FRAMERATE = 139;

// Controls.
inline constexpr UINT IDC_FRAME_SLIDER = 200;  // child window id of the main frame's slider
inline constexpr int IDC_PLAY_DELAY = 1005;    // edits of the frame rate dialog
inline constexpr int IDC_SKIP_FACTOR = 1006;

// Commands of the program's own.
inline constexpr UINT ID_EDIT_PLAY = 32771;
inline constexpr UINT ID_EDIT_STOP = 32772;
inline constexpr UINT ID_EDIT_NEXT = 32773;
inline constexpr UINT ID_EDIT_PREVIOUS = 32774;
inline constexpr UINT ID_VIDEO_PLAY = 32775;
inline constexpr UINT ID_VIDEO_STOP = 32776;
inline constexpr UINT ID_VIDEO_PREVIOUS = 32777;
inline constexpr UINT ID_VIDEO_NEXT = 32778;
inline constexpr UINT ID_VIDEO_REPEAT = 32779;
inline constexpr UINT ID_VIEW_VIDEOTOOLBAR = 32780;
inline constexpr UINT ID_FILTERS_GRAYSCALE = 32782;
inline constexpr UINT ID_FILTERS_INVERT = 32783;
inline constexpr UINT ID_FILTERS_DILATION = 32788;
inline constexpr UINT ID_FILTERS_EROSION = 32789;
inline constexpr UINT ID_FILTERS_MEDIAN = 32790;
inline constexpr UINT ID_VIDEO_FRAMERATE = 32791;
