// The Windows data types and structures the program is written in.
// Field layouts that files depend on are facts of the formats; the sizes are checked below.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

// The first character goes in the lowest byte, so in little-endian memory the code reads in order:
// 'R', 'I', 'F', 'F' gives 0x46464952. The BYTE casts keep a negative char from sign-extending
// over the other bytes.
constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
inline constexpr DWORD mmioFOURCC(char a, char b, char c, char d) { return MAKEFOURCC(a, b, c, d); }

#pragma pack(push, 1)
// Packed to one byte so that the fields lie at their file offsets without padding.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive for rows stored bottom-up, negative for top-down.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, where the size follows from the dimensions and bit depth.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 means the full palette of the bit depth, such as 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};

// Blue comes first here, whereas a COLORREF has red in its lowest byte.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // First entry of a table that runs on past the struct: with 256 colours the header and table
    // take 40 + 256 * 4 = 1064 bytes, not sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes on disk");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes on disk");

using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPBITMAPINFO = BITMAPINFO*;

// By GDI convention right and bottom lie just outside the rectangle, so its width is right - left.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
static_assert(sizeof(RECT) == 16, "RECT is four LONGs");

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// Stores the edges as given, without putting them in order; FALSE means pRect was null.
inline BOOL SetRect(LPRECT pRect, int left, int top, int right, int bottom)
{
    if (!pRect)
        return FALSE;
    pRect->left = left;
    pRect->top = top;
    pRect->right = right;
    pRect->bottom = bottom;
    return TRUE;
}

using COLORREF = DWORD;
// RGB(1, 2, 3) is 0x00030201; the top byte stays 0.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

// A window handle. The framework owns what it points at; code without a display passes NULL.
struct HWND__;
using HWND = HWND__*;
using HRESULT = LONG;
using ULONG = DWORD;
