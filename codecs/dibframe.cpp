/*
 * Lays out a packed DIB in one block that is kept until a frame needs more room; the header is
 * written last, because its place depends on the row start and nExtra.
 */
#include "codecs/dibframe.h"

#include <cstring>
#include <new>

#include "codecs/readlimits.h"
#include "system/failure.h"

namespace avifile {
namespace {
constexpr std::size_t kRowAlignment = 64;
// Room in front of the rows for the header and up to 256 colours.
constexpr std::size_t kHeadRoom = (sizeof(BITMAPINFOHEADER) + 4 * kMaxColors + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
} // namespace

bool DibFrame::Layout(int nWidth, int nHeight, int nBitCount, DWORD nCompression, int nExtra, int nColorsUsed)
{
    // A refusal here or at the byte limit leaves the previous layout untouched.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxFrameDimension || nHeight > kMaxFrameDimension ||
        nExtra < 0 || nExtra > kMaxColors)
        return false;
    // For example, 5 pixels at 24 bits are 120 bits, giving a stride of 16 bytes.
    const std::size_t nStride = StrideFor(nWidth, nBitCount);
    const std::size_t nImage = nStride * std::size_t(nHeight);
    if (nImage > kMaxFrameBytes)
        return false;
    // The last term covers rounding the base up, which can skip 63 bytes.
    const std::size_t nNeeded = kHeadRoom + nImage + kRowAlignment;
    if (nNeeded > m_nCapacity) {
        // The old block goes first, so the two are never held together; if the allocation fails,
        // the frame is left Empty().
        m_storage.reset();
        m_pBits = nullptr;
        // Zeroed once: the row padding is never written again and must not carry stale bytes.
        m_storage.reset(new (std::nothrow) std::uint8_t[nNeeded]());
        if (!m_storage) {
            m_nCapacity = 0;
            SetNoMemory();
            return false;
        }
        m_nCapacity = nNeeded;
    }
    auto nBase = reinterpret_cast<std::uintptr_t>(m_storage.get());
    auto nAligned = (nBase + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    m_pBits = reinterpret_cast<std::uint8_t*>(nAligned) + kHeadRoom;
    m_nStride = nStride;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nExtra = nExtra;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = nWidth;
    header.biHeight = nHeight;
    header.biPlanes = 1;
    header.biBitCount = WORD(nBitCount);
    header.biCompression = nCompression;
    header.biSizeImage = DWORD(nImage);
    header.biClrUsed = DWORD(nColorsUsed);
    // Packed() counts back from m_pBits by m_nExtra, so both must be set by now.
    std::memcpy(Packed(), &header, sizeof(header));
    return true;
}

} // namespace avifile
