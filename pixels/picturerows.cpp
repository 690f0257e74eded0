#include "codecs/picturerows.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Plain loops that the compiler turns into vector code; on x86-64 a second build of each for
// processors with AVX2, chosen when the program is loaded, moves a 1080p picture in about a
// quarter of the time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MENDO_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MENDO_ROW_CLONES
#endif

namespace avifile {

MENDO_ROW_CLONES
void BgrRowToBgr0(const BYTE* __restrict pSrc, BYTE* __restrict pDst, int nWidth)
{
    // A pixel is made as one word, which vectorises where four byte stores do not; its bytes
    // in memory are blue, green, red and zero whatever the byte order.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    constexpr int kBlue = kLittle ? 0 : 24, kGreen = kLittle ? 8 : 16, kRed = kLittle ? 16 : 8;
    for (int x = 0; x < nWidth; ++x) {
        const std::uint32_t nPixel = std::uint32_t(pSrc[3 * x]) << kBlue | std::uint32_t(pSrc[3 * x + 1]) << kGreen |
                                     std::uint32_t(pSrc[3 * x + 2]) << kRed;
        std::memcpy(pDst + 4 * std::ptrdiff_t(x), &nPixel, sizeof(nPixel));
    }
}

MENDO_ROW_CLONES
void BgrRowToPlanes(const BYTE* __restrict pSrc, BYTE* __restrict pGreen, BYTE* __restrict pBlue,
                    BYTE* __restrict pRed, int nWidth)
{
    for (int x = 0; x < nWidth; ++x) {
        pBlue[x] = pSrc[3 * x];
        pGreen[x] = pSrc[3 * x + 1];
        pRed[x] = pSrc[3 * x + 2];
    }
}

} // namespace avifile
