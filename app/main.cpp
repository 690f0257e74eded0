// The process entry point: --help and --version answer without starting the window system, and
// without a display to start it on the program says so; everything else is the framework's
// start-up of theApp.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/framework/app.h"
#include "res/winres.h"

namespace {

const char kUsage[] =
    "Usage: mendo [FILE]\n"
    "       mendo --help | --version\n"
    "\n"
    "Opens the Mendora window: an AVI video frame by frame beside the same frame through a\n"
    "filter. Videos are opened with File > Open and saved through the filter with File > Save;\n"
    "a FILE named here must exist and be readable, but no video is loaded from it. A FILE\n"
    "that cannot be opened is reported and the program does not start.\n"
    "\n"
    "  --help           print this text\n"
    "  --version        print the version\n"
    "\n"
    "Qt's own options, such as -display DISPLAY and -platform NAME, are also taken.\n"
    "\n"
    "Exit status: 0 when the window is closed, 1 when the program could not start (no display,\n"
    "a display that cannot be opened, or a FILE that cannot be opened).\n";

bool HasArgument(int argc, char** argv, const char* pszWanted)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], pszWanted) == 0)
            return true;
    return false;
}

void PrintVersion()
{
    const VersionResource& version = GetVersionResource();
    std::printf("%s %s\n%s\n", version.pszFileDescription, version.pszProductVersion, version.pszLegalCopyright);
}

// The text printed has arrived (not lost on a full disk or a closed pipe): 0, else 1 and why.
int Delivered()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "mendo: the output cannot be written: %s\n", std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
        std::signal(SIGPIPE, SIG_IGN);
        std::fputs(kUsage, stdout);
        return Delivered();
    }
    if (HasArgument(argc, argv, "--version")) {
        std::signal(SIGPIPE, SIG_IGN);
        PrintVersion();
        return Delivered();
    }
    if (!AfxHasDisplay(argc, argv)) {
        std::fputs("mendo: no display (set DISPLAY, or use mendo-batch without one)\n", stderr);
        return 1;
    }
    AfxSetDisplayFailure([](const char* pszDisplay) {
        std::fprintf(stderr, "mendo: cannot open the display %s (set DISPLAY, or use mendo-batch without one)\n",
                     pszDisplay);
    });
    return AfxWinMain(argc, argv);
}
