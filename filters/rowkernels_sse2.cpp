// SSE2 kernels: the x86-64 baseline, so every 64-bit x86 CPU runs them. SSE2 has no byte
// shuffle, so gray stays on the plain loop here.
#include <emmintrin.h>

#define MENDO_KERNEL_TARGET
#include "filters/rowkernels_impl.h"

namespace filters {
namespace {

struct CVecSse2 {
    using T = __m128i;
    static constexpr std::size_t kWidth = 16;
    static T Load(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(BYTE* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Min(T a, T b) { return _mm_min_epu8(a, b); }
    static T Max(T a, T b) { return _mm_max_epu8(a, b); }
    static T Not(T a) { return _mm_xor_si128(a, _mm_set1_epi8(-1)); }
    static std::size_t GraySpan(BYTE*, std::size_t) { return 0; }
};

} // namespace

const SKernels& Sse2Kernels()
{
    static constexpr SKernels kKernels = MakeKernels<CVecSse2>("sse2");
    return kKernels;
}

} // namespace filters
