// mendo-mkicon: writes the program's icon (resource 128) for the desktop, so the picture on the
// desktop is the one the window and the About box show:
//
//   mendo-mkicon OUTPUT.xpm          the picture as it is, as XPM
//   mendo-mkicon SIZE OUTPUT.png     the picture SIZE pixels square, as PNG
//
// A PNG is drawn as the toolbar pictures are on a dense screen: each pixel of the picture becomes
// a block of whole pixels (nearest neighbour), never a blend, so every size keeps the picture's
// own colours and hard edges. It is stored with the picture's palette, its blank colour
// transparent.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "res/resource.h"
#include "res/winres.h"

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

struct XpmHeader {
    int cx = 0, cy = 0, nColors = 0, nCharsPerPixel = 0;
};

bool ReadHeader(const char* pszHeader, XpmHeader* pHeader)
{
    return std::sscanf(pszHeader, "%d %d %d %d", &pHeader->cx, &pHeader->cy, &pHeader->nColors,
                       &pHeader->nCharsPerPixel) == 4 &&
           pHeader->cx > 0 && pHeader->cy > 0 && pHeader->nColors > 0 && pHeader->nColors <= 256 &&
           pHeader->nCharsPerPixel == 1;
}

int WriteXpm(const IconResource& icon, const XpmHeader& header, const char* pszOutput)
{
    std::FILE* pFile = std::fopen(pszOutput, "w");
    if (!pFile) {
        std::perror(pszOutput);
        return 1;
    }
    const int nLines = 1 + header.nColors + header.cy;
    std::fprintf(pFile, "/* XPM */\nstatic char *mendora[] = {\n");
    for (int i = 0; i < nLines; ++i)
        std::fprintf(pFile, "%s%s\n", Quoted(icon.xpm[i]).c_str(), i + 1 < nLines ? "," : "");
    std::fprintf(pFile, "};\n");
    return std::fclose(pFile) == 0 ? 0 : 1;
}

// The picture's colours as a palette: the character of each, its RGB, and whether it is blank.
struct Palette {
    std::vector<char> chars;
    std::vector<std::uint8_t> rgb;  // three bytes a colour
    std::vector<std::uint8_t> alpha;  // one byte a colour
};

bool ReadPalette(const IconResource& icon, const XpmHeader& header, Palette* pPalette)
{
    for (int i = 0; i < header.nColors; ++i) {
        const char* pszLine = icon.xpm[1 + i];
        char szValue[32] = {};
        if (std::strlen(pszLine) < 5 || std::sscanf(pszLine + 1, " c %31s", szValue) != 1)
            return false;
        unsigned nRgb = 0;
        const bool bNone = std::strcmp(szValue, "None") == 0;
        if (!bNone && (szValue[0] != '#' || std::strlen(szValue) != 7 || std::sscanf(szValue + 1, "%6x", &nRgb) != 1))
            return false;
        pPalette->chars.push_back(pszLine[0]);
        pPalette->rgb.insert(pPalette->rgb.end(), {std::uint8_t(nRgb >> 16), std::uint8_t(nRgb >> 8), std::uint8_t(nRgb)});
        pPalette->alpha.push_back(bNone ? 0 : 255);
    }
    return true;
}

void PutU32(std::vector<std::uint8_t>* pOut, std::uint32_t n)
{
    pOut->insert(pOut->end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
}

void PutChunk(std::vector<std::uint8_t>* pOut, const char* pszType, const std::vector<std::uint8_t>& data)
{
    PutU32(pOut, std::uint32_t(data.size()));
    const std::size_t nStart = pOut->size();
    pOut->insert(pOut->end(), pszType, pszType + 4);
    pOut->insert(pOut->end(), data.begin(), data.end());
    PutU32(pOut, std::uint32_t(crc32(0, pOut->data() + nStart, uInt(pOut->size() - nStart))));
}

int WritePng(const IconResource& icon, const XpmHeader& header, int nSize, const char* pszOutput)
{
    Palette palette;
    if (!ReadPalette(icon, header, &palette)) {
        std::fprintf(stderr, "mendo-mkicon: the icon's colours cannot be read\n");
        return 1;
    }
    // Each row: filter byte 0, then one palette index a pixel.
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(nSize) * std::size_t(nSize + 1));
    for (int y = 0; y < nSize; ++y) {
        raw.push_back(0);
        const char* pszRow = icon.xpm[1 + header.nColors + y * header.cy / nSize];
        if (int(std::strlen(pszRow)) != header.cx)
            return std::fprintf(stderr, "mendo-mkicon: a row of the icon is not %d wide\n", header.cx), 1;
        for (int x = 0; x < nSize; ++x) {
            const char c = pszRow[x * header.cx / nSize];
            std::size_t nIndex = 0;
            while (nIndex < palette.chars.size() && palette.chars[nIndex] != c)
                ++nIndex;
            if (nIndex == palette.chars.size())
                return std::fprintf(stderr, "mendo-mkicon: the icon uses a colour '%c' it does not name\n", c), 1;
            raw.push_back(std::uint8_t(nIndex));
        }
    }
    uLongf nPacked = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(nPacked);
    if (compress2(packed.data(), &nPacked, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return std::fprintf(stderr, "mendo-mkicon: the picture cannot be compressed\n"), 1;
    packed.resize(nPacked);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    PutU32(&ihdr, std::uint32_t(nSize));
    PutU32(&ihdr, std::uint32_t(nSize));
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, adaptive filters, no interlace
    PutChunk(&png, "IHDR", ihdr);
    PutChunk(&png, "PLTE", palette.rgb);
    PutChunk(&png, "tRNS", palette.alpha);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", {});

    std::FILE* pFile = std::fopen(pszOutput, "wb");
    if (!pFile) {
        std::perror(pszOutput);
        return 1;
    }
    const bool bWritten = std::fwrite(png.data(), 1, png.size(), pFile) == png.size();
    return std::fclose(pFile) == 0 && bWritten ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mendo-mkicon OUTPUT.xpm | mendo-mkicon SIZE OUTPUT.png\n");
        return 2;
    }
    const IconResource* pIcon = FindIconResource(IDR_MAINFRAME);
    XpmHeader header;
    if (!pIcon || !pIcon->xpm || !ReadHeader(pIcon->xpm[0], &header)) {
        std::fprintf(stderr, "mendo-mkicon: the program has no icon %u\n", IDR_MAINFRAME);
        return 1;
    }
    if (argc == 2)
        return WriteXpm(*pIcon, header, argv[1]);
    const int nSize = std::atoi(argv[1]);
    if (nSize < 1 || nSize > 1024) {
        std::fprintf(stderr, "mendo-mkicon: the size must be 1 to 1024 pixels, not '%s'\n", argv[1]);
        return 2;
    }
    return WritePng(*pIcon, header, nSize, argv[2]);
}
