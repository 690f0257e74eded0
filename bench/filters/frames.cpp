/*
 * Builds synthetic 24-bit frames from a seeded generator, so the same size and seed give the same
 * pixels. MakeFrame paints a noisy gradient, then opaque boxes over it, all from one random
 * sequence, so moving one draw changes what follows. MakePool takes its length from PoolFrames,
 * which depends on the machine's cache size.
 */
#include "frames.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace filterbench {
namespace {

// Taken when the cache size is not reported.
constexpr std::size_t kAssumedLastLevelCache = std::size_t(32) << 20;
constexpr std::size_t kPoolPerCache = 4;
constexpr std::size_t kMinPoolFrames = 8;
constexpr int kNoise = 12;
constexpr int kBoxes = 24;

std::size_t LastLevelCache()
{
    const long nL3 = ::sysconf(_SC_LEVEL3_CACHE_SIZE);
    const long nL2 = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
    // sysconf gives -1 or 0 for a level it cannot report, so the larger value is the known one.
    const long nLargest = std::max(nL3, nL2);
    return nLargest > 0 ? std::size_t(nLargest) : kAssumedLastLevelCache;
}

struct CRandom {
    std::uint32_t nState;
    std::uint32_t Next()
    {
        nState = nState * 1664525u + 1013904223u;
        // The low bits of this kind of generator repeat after short periods; the 24 bits kept fit
        // a non-negative int.
        return nState >> 8;
    }
    // n must be positive. MakeFrame passes a quarter of each side, so both sides must be at least
    // 4.
    int Below(int n) { return int(Next() % std::uint32_t(n)); }
};

BYTE Clamp(int v) { return BYTE(std::clamp(v, 0, 255)); }

} // namespace

CDib MakeFrame(int nWidth, int nHeight, unsigned nSeed)
{
    CDib dib;
    dib.Create(DWORD(nWidth), DWORD(nHeight), 24);
    CRandom rng{nSeed * 2654435761u + 1};
    const int nShift = int(nSeed * 37 % 256);
    for (int y = 0; y < nHeight; ++y) {
        BYTE* pRow = dib.GetBits() + std::size_t(y) * dib.GetLineWidth();
        for (int x = 0; x < nWidth; ++x) {
            const int nBlue = x * 255 / nWidth;
            const int nGreen = y * 255 / nHeight;
            const int nRed = (x + y + nShift) % 256;
            // Noise runs from -12 to 12; without the clamp, -5 would wrap to 251.
            pRow[3 * x + 0] = Clamp(nBlue + rng.Below(2 * kNoise + 1) - kNoise);
            pRow[3 * x + 1] = Clamp(nGreen + rng.Below(2 * kNoise + 1) - kNoise);
            pRow[3 * x + 2] = Clamp(nRed + rng.Below(2 * kNoise + 1) - kNoise);
        }
    }
    // Flat boxes with hard edges, as objects in front of the background.
    for (int i = 0; i < kBoxes; ++i) {
        const int nLeft = rng.Below(nWidth), nBottom = rng.Below(nHeight);
        // At width 640 a box is 8 to 167 pixels wide before the cut at the frame's edge.
        const int nRight = std::min(nWidth, nLeft + 8 + rng.Below(nWidth / 4));
        const int nTop = std::min(nHeight, nBottom + 8 + rng.Below(nHeight / 4));
        const BYTE arrColour[3] = {BYTE(rng.Below(256)), BYTE(rng.Below(256)), BYTE(rng.Below(256))};
        for (int y = nBottom; y < nTop; ++y) {
            BYTE* pRow = dib.GetBits() + std::size_t(y) * dib.GetLineWidth();
            for (int x = nLeft; x < nRight; ++x)
                for (int c = 0; c < 3; ++c)
                    pRow[3 * x + c] = arrColour[c];
        }
    }
    return dib;
}

std::size_t LastLevelCacheBytes() { return LastLevelCache(); }

std::size_t PoolFrames(int nWidth, int nHeight)
{
    const std::size_t nFrameBytes = std::size_t(nWidth) * 3 * std::size_t(nHeight);
    // With a 32 MiB cache, 1920x1080 gives 134217728 / 6220800 = 21, plus 1 is 22 frames.
    return std::max(kMinPoolFrames, kPoolPerCache * LastLevelCache() / nFrameBytes + 1);
}

std::vector<CDib> MakePool(int nWidth, int nHeight)
{
    const std::size_t nFrames = PoolFrames(nWidth, nHeight);
    std::vector<CDib> arrPool;
    arrPool.reserve(nFrames);
    for (std::size_t i = 0; i < nFrames; ++i)
        arrPool.push_back(MakeFrame(nWidth, nHeight, unsigned(i + 1)));
    return arrPool;
}

} // namespace filterbench
