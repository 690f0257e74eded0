// mendo-mkicon: writes the program's icon (resource 128) as an XPM file for the desktop entry,
// so the picture on the desktop is the one the window and the About box show.
//
//   mendo-mkicon OUTPUT.xpm
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/winres.h"
#include "res/resource.h"

namespace {

// XPM is C source: quotes and backslashes in a picture line must be escaped.
std::string Quoted(const char* pszLine)
{
    std::string str = "\"";
    for (const char* p = pszLine; *p; ++p) {
        if (*p == '"' || *p == '\\')
            str += '\\';
        str += *p;
    }
    return str + "\"";
}

// The header line says how many colour lines and picture rows follow.
int LineCount(const char* pszHeader)
{
    int cx = 0, cy = 0, nColors = 0, nCharsPerPixel = 0;
    if (std::sscanf(pszHeader, "%d %d %d %d", &cx, &cy, &nColors, &nCharsPerPixel) != 4)
        return -1;
    return 1 + nColors + cy;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mendo-mkicon OUTPUT.xpm\n");
        return 2;
    }
    const IconResource* pIcon = FindIconResource(IDR_MAINFRAME);
    const int nLines = pIcon ? LineCount(pIcon->xpm[0]) : -1;
    if (nLines < 1) {
        std::fprintf(stderr, "mendo-mkicon: the program has no icon %u\n", IDR_MAINFRAME);
        return 1;
    }
    std::FILE* pFile = std::fopen(argv[1], "w");
    if (!pFile) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(pFile, "/* XPM */\nstatic char *mendora[] = {\n");
    for (int i = 0; i < nLines; ++i)
        std::fprintf(pFile, "%s%s\n", Quoted(pIcon->xpm[i]).c_str(), i + 1 < nLines ? "," : "");
    std::fprintf(pFile, "};\n");
    return std::fclose(pFile) == 0 ? 0 : 1;
}
