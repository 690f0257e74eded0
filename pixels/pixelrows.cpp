#include "pixels/pixelrows.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define MENDO_PIXELROWS_X86 1
#include <immintrin.h>
#else
#define MENDO_PIXELROWS_X86 0
#endif

namespace pixels {
namespace {

static_assert(std::endian::native == std::endian::little, "a pixel's bytes are its value's, lowest first");

constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

void Store(std::uint8_t* pDst, std::size_t i, std::uint32_t v) { std::memcpy(pDst + 4 * i, &v, sizeof v); }

void Bgr24Plain(const std::uint8_t* pSrc, std::uint8_t* pDst, std::size_t nCount, std::uint32_t nFourth)
{
    std::size_t i = 0;
    // A four-byte load takes one byte of the next pixel, which the fourth byte replaces; the last
    // pixel is read by bytes so that nothing past the row is touched.
    for (; i + 1 < nCount; ++i, pSrc += 3) {
        std::uint32_t v;
        std::memcpy(&v, pSrc, sizeof v);
        Store(pDst, i, (v & kRgbMask) | nFourth);
    }
    for (; i < nCount; ++i, pSrc += 3)
        Store(pDst, i, nFourth | (std::uint32_t(pSrc[2]) << 16) | (std::uint32_t(pSrc[1]) << 8) | std::uint32_t(pSrc[0]));
}

#if MENDO_PIXELROWS_X86

// Spreads four 3-byte pixels (the low 12 bytes) over four 4-byte lanes, the fourth byte of each
// zero; the fourth byte wanted is or-ed in afterwards.
#define MENDO_SPREAD_BGR -1, 11, 10, 9, -1, 8, 7, 6, -1, 5, 4, 3, -1, 2, 1, 0

// 16 pixels from exactly 48 bytes per step, the rest by the plain loop. SSSE3 is the widest worth
// having: an AVX2 form needs two loads per lane and came out slower.
__attribute__((target("ssse3"))) void Bgr24Ssse3(const std::uint8_t* pSrc, std::uint8_t* pDst, std::size_t nCount,
                                                 std::uint32_t nFourth)
{
    const __m128i spread = _mm_set_epi8(MENDO_SPREAD_BGR);
    const __m128i fourth = _mm_set1_epi32(int(nFourth));
    std::size_t i = 0;
    for (; i + 16 <= nCount; i += 16, pSrc += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 32));
        const __m128i p0 = v0;
        const __m128i p1 = _mm_alignr_epi8(v1, v0, 12);
        const __m128i p2 = _mm_alignr_epi8(v2, v1, 8);
        const __m128i p3 = _mm_srli_si128(v2, 4);
        auto* pOut = reinterpret_cast<__m128i*>(pDst + 4 * i);
        _mm_storeu_si128(pOut, _mm_or_si128(_mm_shuffle_epi8(p0, spread), fourth));
        _mm_storeu_si128(pOut + 1, _mm_or_si128(_mm_shuffle_epi8(p1, spread), fourth));
        _mm_storeu_si128(pOut + 2, _mm_or_si128(_mm_shuffle_epi8(p2, spread), fourth));
        _mm_storeu_si128(pOut + 3, _mm_or_si128(_mm_shuffle_epi8(p3, spread), fourth));
    }
    Bgr24Plain(pSrc, pDst + 4 * i, nCount - i, nFourth);
}

#undef MENDO_SPREAD_BGR

#endif

using Bgr24Fn = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, std::uint32_t);

Bgr24Fn Bgr24For(machine::Isa isa)
{
#if MENDO_PIXELROWS_X86
    if (isa == machine::Isa::kSsse3 || isa == machine::Isa::kAvx2)
        return &Bgr24Ssse3;
#else
    (void)isa;
#endif
    return &Bgr24Plain;
}

Bgr24Fn ChooseBgr24()
{
    return Bgr24For(machine::Runs(machine::Isa::kSsse3) ? machine::Isa::kSsse3 : machine::Isa::kPlain);
}

} // namespace

void Bgr24To32(const std::uint8_t* pSrc, void* pDst, std::size_t nCount, std::uint32_t nFourth)
{
    static const Bgr24Fn fn = ChooseBgr24();
    fn(pSrc, static_cast<std::uint8_t*>(pDst), nCount, nFourth);
}

void Bgrx32ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    for (std::size_t i = 0; i < nCount; ++i, pSrc += 4) {
        std::uint32_t v;
        std::memcpy(&v, pSrc, sizeof v);
        pDst[i] = v | kOpaque;
    }
}

namespace detail {

void Bgr24To32(machine::Isa isa, const std::uint8_t* pSrc, void* pDst, std::size_t nCount, std::uint32_t nFourth)
{
    Bgr24For(isa)(pSrc, static_cast<std::uint8_t*>(pDst), nCount, nFourth);
}

} // namespace detail

} // namespace pixels
