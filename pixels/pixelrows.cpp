#include "platform/framework/pixelrows.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define MENDO_PIXELROWS_X86 1
#include <immintrin.h>
#else
#define MENDO_PIXELROWS_X86 0
#endif

namespace framework {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t Pixel24(const std::uint8_t* p)
{
    return kOpaque | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[0]);
}

void Bgr24Plain(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A four-byte load takes one byte of the next pixel, which the opaque alpha covers; the
        // last pixel is read by bytes so that nothing past the row is touched.
        for (; i + 1 < nCount; ++i, pSrc += 3) {
            std::uint32_t v;
            std::memcpy(&v, pSrc, sizeof v);
            pDst[i] = v | kOpaque;
        }
    }
    for (; i < nCount; ++i, pSrc += 3)
        pDst[i] = Pixel24(pSrc);
}

#if MENDO_PIXELROWS_X86

// Spreads four 3-byte pixels (the low 12 bytes) over four 4-byte lanes; the opaque alpha is
// or-ed in afterwards.
#define MENDO_SPREAD_BGR -1, 11, 10, 9, -1, 8, 7, 6, -1, 5, 4, 3, -1, 2, 1, 0

// 16 pixels from exactly 48 bytes per step, the rest by the plain loop.
__attribute__((target("ssse3"))) void Bgr24Ssse3(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    const __m128i spread = _mm_set_epi8(MENDO_SPREAD_BGR);
    const __m128i alpha = _mm_set1_epi32(int(kOpaque));
    std::size_t i = 0;
    for (; i + 16 <= nCount; i += 16, pSrc += 48) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSrc + 32));
        const __m128i p0 = v0;
        const __m128i p1 = _mm_alignr_epi8(v1, v0, 12);
        const __m128i p2 = _mm_alignr_epi8(v2, v1, 8);
        const __m128i p3 = _mm_srli_si128(v2, 4);
        auto* pOut = reinterpret_cast<__m128i*>(pDst + i);
        _mm_storeu_si128(pOut, _mm_or_si128(_mm_shuffle_epi8(p0, spread), alpha));
        _mm_storeu_si128(pOut + 1, _mm_or_si128(_mm_shuffle_epi8(p1, spread), alpha));
        _mm_storeu_si128(pOut + 2, _mm_or_si128(_mm_shuffle_epi8(p2, spread), alpha));
        _mm_storeu_si128(pOut + 3, _mm_or_si128(_mm_shuffle_epi8(p3, spread), alpha));
    }
    Bgr24Plain(pSrc, pDst + i, nCount - i);
}

#undef MENDO_SPREAD_BGR

bool CpuHas(pixelrows::Isa isa)
{
    __builtin_cpu_init();
    switch (isa) {
    case pixelrows::Isa::Plain: return true;
    case pixelrows::Isa::Ssse3: return __builtin_cpu_supports("ssse3");
    }
    return false;
}

#else

bool CpuHas(pixelrows::Isa isa) { return isa == pixelrows::Isa::Plain; }

#endif

using Bgr24Fn = void (*)(const std::uint8_t*, std::uint32_t*, std::size_t);

Bgr24Fn Bgr24For(pixelrows::Isa isa)
{
#if MENDO_PIXELROWS_X86
    switch (isa) {
    case pixelrows::Isa::Ssse3: return &Bgr24Ssse3;
    case pixelrows::Isa::Plain: break;
    }
#else
    (void)isa;
#endif
    return &Bgr24Plain;
}

// SSSE3 is the widest worth having: an AVX2 form needs two loads per lane and came out slower.
Bgr24Fn ChooseBgr24() { return Bgr24For(CpuHas(pixelrows::Isa::Ssse3) ? pixelrows::Isa::Ssse3 : pixelrows::Isa::Plain); }

} // namespace

void Bgr24ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    static const Bgr24Fn fn = ChooseBgr24();
    fn(pSrc, pDst, nCount);
}

void Bgrx32ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    for (std::size_t i = 0; i < nCount; ++i, pSrc += 4) {
        std::uint32_t v;
        std::memcpy(&v, pSrc, sizeof v);
        if constexpr (std::endian::native != std::endian::little)
            v = (std::uint32_t(pSrc[2]) << 16) | (std::uint32_t(pSrc[1]) << 8) | std::uint32_t(pSrc[0]);
        pDst[i] = v | kOpaque;
    }
}

namespace pixelrows {

bool Supported(Isa isa) { return CpuHas(isa); }

void Bgr24ToRgb32(Isa isa, const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    Bgr24For(isa)(pSrc, pDst, nCount);
}

} // namespace pixelrows

} // namespace framework
