// The application module: the video state, in its declaration order.
#include "app/mendo.h"

int g_nCurFrame = 0;
int g_nFrameCount = 0;
BOOL g_bVideoLoaded = 0;
int g_nFrameWidth = 0;
int g_nFrameHeight = 0;
int g_nPlayDelay = 0;
int g_nFilter = 0;
CString g_strVideoName;
CString g_strSaveName;
int g_nSkipFactor = 1;
