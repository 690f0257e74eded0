// AVX2 kernels, chosen at run time on CPUs that have AVX2. Only the functions marked with
// MENDO_KERNEL_TARGET use AVX2, so nothing this file shares with others (inline functions of the
// standard library) is ever compiled for it.
#include <immintrin.h>

#include <array>

#define MENDO_KERNEL_TARGET __attribute__((target("avx2")))
#include "filters/rowkernels_impl.h"

namespace filters {
namespace {

// Gray works on groups of 16 pixels (48 bytes), one group per 128-bit lane: the byte shuffle
// moves bytes only within a lane.
constexpr std::size_t kGroupPixels = 16;
constexpr std::size_t kGroupBytes = kPixelBytes * kGroupPixels;
constexpr std::size_t kLaneBytes = 16;
constexpr BYTE kShuffleZero = 0x80;

// A shuffle control for both lanes.
using ShuffleMask = std::array<BYTE, 2 * kLaneBytes>;

// Gathers, from the 16 bytes at nBase of a group, the byte pairs (3k + nOffset, 3k + nOffset + 1)
// of the 8 pixels k = nFirst .. nFirst + 7, and zero wherever a pair byte lies outside them.
constexpr ShuffleMask PairMask(int nFirst, int nOffset, int nBase)
{
    ShuffleMask mask{};
    for (int i = 0; i < int(kLaneBytes); ++i) {
        const int nLocal = 3 * (nFirst + i / 2) + nOffset + i % 2 - nBase;
        const BYTE nControl = nLocal >= 0 && nLocal < int(kLaneBytes) ? BYTE(nLocal) : kShuffleZero;
        mask[std::size_t(i)] = nControl;
        mask[std::size_t(i) + kLaneBytes] = nControl;
    }
    return mask;
}

// Spreads the 16 gray values of a group over the 16 bytes at nBase: byte b takes value b / 3.
constexpr ShuffleMask SpreadMask(int nBase)
{
    ShuffleMask mask{};
    for (int i = 0; i < int(kLaneBytes); ++i) {
        mask[std::size_t(i)] = BYTE((nBase + i) / 3);
        mask[std::size_t(i) + kLaneBytes] = BYTE((nBase + i) / 3);
    }
    return mask;
}

// Blue-green pairs (offset 0) and green-red pairs (offset 1) of pixels 0-7 and 8-15, each from
// the two lane-sized pieces of the group it spans.
constexpr ShuffleMask kBlueGreenLow[2] = {PairMask(0, 0, 0), PairMask(0, 0, 16)};
constexpr ShuffleMask kBlueGreenHigh[2] = {PairMask(8, 0, 16), PairMask(8, 0, 32)};
constexpr ShuffleMask kGreenRedLow[2] = {PairMask(0, 1, 0), PairMask(0, 1, 16)};
constexpr ShuffleMask kGreenRedHigh[2] = {PairMask(8, 1, 16), PairMask(8, 1, 32)};
constexpr ShuffleMask kSpread[3] = {SpreadMask(0), SpreadMask(16), SpreadMask(32)};

// The green weight is split over the two pairs so that each pair's weights add up to 128: the
// unsigned-by-signed byte multiply-add then never saturates (255 * 128 = 32640), and the sum of
// both pairs plus the rounding (at most 65408) fits an unsigned 16-bit lane.
constexpr unsigned kGreenInBlueGreen = 128 - kGrayBlue;
constexpr unsigned kGreenInGreenRed = kGrayGreen - kGreenInBlueGreen;
static_assert(kGreenInGreenRed + kGrayRed == 128);
constexpr short kBlueGreenWeights = short(kGrayBlue | kGreenInBlueGreen << 8);
constexpr short kGreenRedWeights = short(kGreenInGreenRed | kGrayRed << 8);

MENDO_KERNEL_TARGET inline __m256i LoadMask(const ShuffleMask& mask)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask.data()));
}

// Lane 0 from p, lane 1 from the next group.
MENDO_KERNEL_TARGET inline __m256i LoadLanes(const BYTE* p)
{
    const __m128i vLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i vHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kGroupBytes));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(vLow), vHigh, 1);
}

MENDO_KERNEL_TARGET inline void StoreLanes(BYTE* p, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + kGroupBytes), _mm256_extracti128_si256(v, 1));
}

MENDO_KERNEL_TARGET inline __m256i Gather(__m256i vA, __m256i vB, const ShuffleMask* pMasks)
{
    return _mm256_or_si256(_mm256_shuffle_epi8(vA, LoadMask(pMasks[0])), _mm256_shuffle_epi8(vB, LoadMask(pMasks[1])));
}

// (blue-green products + green-red products + 128) / 256 of 8 pixels per lane.
MENDO_KERNEL_TARGET inline __m256i WeighPairs(__m256i vBlueGreen, __m256i vGreenRed)
{
    const __m256i vSum = _mm256_add_epi16(_mm256_maddubs_epi16(vBlueGreen, _mm256_set1_epi16(kBlueGreenWeights)),
                                          _mm256_maddubs_epi16(vGreenRed, _mm256_set1_epi16(kGreenRedWeights)));
    return _mm256_srli_epi16(_mm256_add_epi16(vSum, _mm256_set1_epi16(128)), 8);
}

// The gray of two groups (32 pixels, 96 bytes) at q, spread over three pairs of lanes.
struct SGrayBlock {
    __m256i v0, v1, v2;
};
constexpr std::size_t kBlockPixels = 2 * kGroupPixels;

MENDO_KERNEL_TARGET inline SGrayBlock GrayBlock(const BYTE* q)
{
    const __m256i v0 = LoadLanes(q);
    const __m256i v1 = LoadLanes(q + kLaneBytes);
    const __m256i v2 = LoadLanes(q + 2 * kLaneBytes);
    const __m256i vLow = WeighPairs(Gather(v0, v1, kBlueGreenLow), Gather(v0, v1, kGreenRedLow));
    const __m256i vHigh = WeighPairs(Gather(v1, v2, kBlueGreenHigh), Gather(v1, v2, kGreenRedHigh));
    const __m256i vGray = _mm256_packus_epi16(vLow, vHigh);
    return {_mm256_shuffle_epi8(vGray, LoadMask(kSpread[0])), _mm256_shuffle_epi8(vGray, LoadMask(kSpread[1])),
            _mm256_shuffle_epi8(vGray, LoadMask(kSpread[2]))};
}

MENDO_KERNEL_TARGET inline void StoreGrayBlock(BYTE* q, const SGrayBlock& block)
{
    StoreLanes(q, block.v0);
    StoreLanes(q + kLaneBytes, block.v1);
    StoreLanes(q + 2 * kLaneBytes, block.v2);
}

// In place: the first and last block are converted before anything is written and stored last,
// so that the blocks between can start at a 16-byte boundary and the span needs no scalar tail.
MENDO_KERNEL_TARGET std::size_t GraySpanAvx2(BYTE* p, std::size_t nPixels)
{
    if (nPixels < kBlockPixels)
        return 0;
    BYTE* pLast = p + kPixelBytes * (nPixels - kBlockPixels);
    const SGrayBlock head = GrayBlock(p);
    const SGrayBlock tail = GrayBlock(pLast);
    // 3 and 16 are coprime, so one of the first 16 pixels starts on a 16-byte boundary.
    std::size_t k = 0;
    while ((reinterpret_cast<std::uintptr_t>(p) + kPixelBytes * k) % kLaneBytes != 0)
        ++k;
    for (; k + kBlockPixels <= nPixels; k += kBlockPixels)
        StoreGrayBlock(p + kPixelBytes * k, GrayBlock(p + kPixelBytes * k));
    StoreGrayBlock(p, head);
    StoreGrayBlock(pLast, tail);
    return nPixels;
}

struct CVecAvx2 {
    using T = __m256i;
    static constexpr std::size_t kWidth = 32;
    MENDO_KERNEL_TARGET static T Load(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    MENDO_KERNEL_TARGET static void Store(BYTE* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    MENDO_KERNEL_TARGET static T Min(T a, T b) { return _mm256_min_epu8(a, b); }
    MENDO_KERNEL_TARGET static T Max(T a, T b) { return _mm256_max_epu8(a, b); }
    MENDO_KERNEL_TARGET static T Not(T a) { return _mm256_xor_si256(a, _mm256_set1_epi8(-1)); }
    MENDO_KERNEL_TARGET static std::size_t GraySpan(BYTE* p, std::size_t nPixels) { return GraySpanAvx2(p, nPixels); }
};

} // namespace

const SKernels& Avx2Kernels()
{
    static constexpr SKernels kKernels = MakeKernels<CVecAvx2>("avx2");
    return kKernels;
}

} // namespace filters
