// One load of an AVI into a frame list, as Open does, in a process of its own: the program the
// reader benchmark times against the ffmpeg tool. It links only what a load needs, so that the
// figures are the load's and not the start-up of the benchmark's other peers (OpenCV and the
// libraries it brings take a tenth of a second to start).
#include <cstdio>

#include "image/framelist.h"
#include "platform/win32/msgbox.h"
#include "video/avireader.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_once FILE.avi\n");
        return 2;
    }
    win32::SetMessageBoxSink([](HWND, const char* pszText, const char*, UINT) {
        std::fprintf(stderr, "%s\n", pszText);
        return IDOK;
    });
    CFrameList frames;
    CAviReader reader(argv[1]);
    const bool bLoaded = reader.OpenRead() && reader.GetFileInfo() && reader.GetVideoStream() &&
                         reader.ReadFrames(&frames) && !frames.empty();
    return bLoaded ? 0 : 1;
}
