// The application object and the video state: the process-wide facts about the loaded video and
// the playback settings. Every module reads and writes the state by name, on the one
// user-interface thread.
#pragma once

#include "platform/framework/afxwin.h"
#include "platform/win32/cstring.h"
#include "platform/win32/windef.h"

class CMendoApp : public CWinApp {
public:
    CMendoApp();
    ~CMendoApp() override;

    BOOL InitInstance() override;

    afx_msg void OnAppAbout();

    DECLARE_MESSAGE_MAP()
};

extern CMendoApp theApp;

extern int g_nCurFrame;        // 0-based index of the frame shown
extern int g_nFrameCount;      // frames in the view's list; 0 while no video is loaded
extern BOOL g_bVideoLoaded;    // 1 while a video is loaded, else 0
extern int g_nFrameWidth;      // pixels
extern int g_nFrameHeight;     // pixels
extern int g_nPlayDelay;       // milliseconds after each frame during playback, 0..10000
extern int g_nFilter;          // selected filter code, 0..5
extern CString g_strVideoName; // the opened file's name without its folder
extern CString g_strSaveName;  // the saved file's name without its folder
extern int g_nSkipFactor;      // frames playback advances per step, 1..10
