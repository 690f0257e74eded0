// The pictures behind the toolbar and icon resources.
#pragma once

// Open, Save, About: 48 x 15.
extern const char* const g_xpmMainToolBar[];
// Play, Stop, Previous, Next, Repeat: 80 x 15.
extern const char* const g_xpmVideoToolBar[];
// Icon 128, the application: 32 x 32.
extern const char* const g_xpmMainIcon[];
// Icon 129, the document: 32 x 32.
extern const char* const g_xpmDocIcon[];
