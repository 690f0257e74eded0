// The common controls: the trackbar (slider) and the toolbar styles the program uses.
#pragma once

#include "platform/framework/winuser.h"

// Makes the common control classes available. The framework's controls need no registration;
// the call is kept so start-up reads as the program was written.
void InitCommonControls();

// Trackbar styles.
inline constexpr DWORD TBS_AUTOTICKS = 0x0001;  // a tick mark for every position of the range
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;

// Toolbar control styles.
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
