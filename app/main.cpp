// The process entry point: --version answers from the version resource without starting the
// window system; everything else is the framework's start-up of theApp.
#include <cstdio>
#include <cstring>

#include "platform/framework/app.h"
#include "platform/win32/winres.h"

namespace {

bool AsksForVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

void PrintVersion()
{
    const VersionResource& version = GetVersionResource();
    std::printf("%s %s\n%s\n", version.pszFileDescription, version.pszProductVersion, version.pszLegalCopyright);
}

} // namespace

int main(int argc, char** argv)
{
    if (AsksForVersion(argc, argv)) {
        PrintVersion();
        return 0;
    }
    return AfxWinMain(argc, argv);
}
