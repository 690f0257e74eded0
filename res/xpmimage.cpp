/*
 * Turns XPM text into a colour table and one colour index per pixel. The header is read first and
 * gives the size and the number of colour lines; these map characters to indexes, through which
 * the pixel rows are then translated. Any mismatch stops the decoding, and the caller gets an
 * empty image.
 */
#include "res/xpmimage.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Far beyond any resource picture; guards the allocations against a mistyped header.
constexpr int kMaxSide = 1024;
// Keeps every index within 0 to 255, so that it fits the BYTE stored per pixel.
constexpr int kMaxColours = 256;

bool ReadInt(std::string_view& sv, int& n)
{
    while (!sv.empty() && sv.front() == ' ')
        sv.remove_prefix(1);
    const auto [pEnd, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), n);
    if (ec != std::errc())
        return false;
    sv.remove_prefix(std::size_t(pEnd - sv.data()));
    return true;
}

bool ReadHeader(const char* pszLine, int& nWidth, int& nHeight, int& nColours)
{
    std::string_view sv(pszLine);
    int nCharsPerPixel = 0;
    if (!ReadInt(sv, nWidth) || !ReadInt(sv, nHeight) || !ReadInt(sv, nColours) || !ReadInt(sv, nCharsPerPixel))
        return false;
    // Text left after the fourth number, even a trailing space, fails the header.
    return sv.empty() && nCharsPerPixel == 1 && nWidth > 0 && nWidth <= kMaxSide && nHeight > 0 &&
           nHeight <= kMaxSide && nColours > 0 && nColours <= kMaxColours;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

bool ReadColour(const char* pszLine, XpmColour& colour)
{
    const std::string_view sv(pszLine);
    // The length check comes first because substr throws when its start lies past the end. The key
    // in sv[0] may itself be a space.
    if (sv.size() < 4 || sv.substr(1, 3) != " c ")
        return false;
    colour.ch = sv[0];
    const std::string_view svSpec = sv.substr(4);
    if (svSpec == "None") {
        colour.bTransparent = true;
        colour.rgb = 0;
        return true;
    }
    if (svSpec.size() != 7 || svSpec[0] != '#')
        return false;
    int arrBytes[3] = {};
    // Pair n sits at 1 + 2n and 2 + 2n, after the #: "#FF8000" gives 255, 128 and 0.
    for (int n = 0; n < 3; ++n) {
        const int nHigh = HexDigit(svSpec[std::size_t(1 + 2 * n)]);
        const int nLow = HexDigit(svSpec[std::size_t(2 + 2 * n)]);
        if (nHigh < 0 || nLow < 0)
            return false;
        arrBytes[n] = nHigh * 16 + nLow;
    }
    colour.bTransparent = false;
    colour.rgb = RGB(BYTE(arrBytes[0]), BYTE(arrBytes[1]), BYTE(arrBytes[2]));
    return true;
}

bool Decode(XpmData xpm, XpmImage& image)
{
    int nColours = 0;
    if (!xpm || !xpm[0] || !ReadHeader(xpm[0], image.nWidth, image.nHeight, nColours))
        return false;
    int arrIndex[256];
    // Filling every byte with 0xFF makes each int -1, the mark of an undefined character.
    std::memset(arrIndex, -1, sizeof arrIndex);
    for (int n = 0; n < nColours; ++n) {
        XpmColour colour{};
        const char* pszLine = xpm[1 + n];
        // The BYTE cast keeps characters above 127 from becoming negative indexes where char is
        // signed. A character defined twice is refused.
        if (!pszLine || !ReadColour(pszLine, colour) || arrIndex[BYTE(colour.ch)] >= 0)
            return false;
        arrIndex[BYTE(colour.ch)] = n;
        image.arrColours.push_back(colour);
    }
    image.arrPixels.reserve(std::size_t(image.nWidth) * std::size_t(image.nHeight));
    for (int y = 0; y < image.nHeight; ++y) {
        const char* pszRow = xpm[1 + nColours + y];
        if (!pszRow || std::strlen(pszRow) != std::size_t(image.nWidth))
            return false;
        for (int x = 0; x < image.nWidth; ++x) {
            const int nIndex = arrIndex[BYTE(pszRow[x])];
            if (nIndex < 0)
                return false;
            image.arrPixels.push_back(BYTE(nIndex));
        }
    }
    return true;
}

} // namespace

bool DecodeXpm(XpmData xpm, XpmImage& image)
{
    // Decode appends to the vectors, so leftovers from an earlier picture must go first.
    image = XpmImage();
    if (Decode(xpm, image))
        return true;
    image = XpmImage();
    return false;
}
