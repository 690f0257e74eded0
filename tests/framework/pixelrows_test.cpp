// The row converters: every instruction set the CPU runs gives the plain code's pixels, at every
// length around the vector steps and from every source alignment, with the fourth byte opaque (the
// screen) or zero (BGR0, the encoders'), and reads nothing past the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixels/pixelrows.h"

namespace {

using machine::Isa;

std::uint32_t Expected24(const std::uint8_t* p, std::uint32_t nFourth)
{
    return nFourth | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

TEST(PixelRows, Bgr24GivesRgb32ForEveryLengthAndAlignment)
{
    std::mt19937 rng(3);
    constexpr std::size_t kMaxPixels = 70;  // past four 16-pixel steps, so every tail length occurs
    for (const Isa isa : {Isa::kPlain, Isa::kSsse3})
    for (const std::uint32_t nFourth : {pixels::kOpaque, pixels::kZeroFourth}) {
        if (!machine::Runs(isa))
            continue;
        for (std::size_t nOffset = 0; nOffset < 4; ++nOffset) {
            for (std::size_t n = 0; n <= kMaxPixels; ++n) {
                // Exactly the row, so that a read past its end falls outside the allocation and
                // AddressSanitizer reports it.
                std::vector<std::uint8_t> src(nOffset + 3 * n);
                for (auto& b : src)
                    b = std::uint8_t(rng());
                std::vector<std::uint32_t> dst(n + 2, 0x12345678u);
                pixels::detail::Bgr24To32(isa, src.data() + nOffset, dst.data() + 1, n, nFourth);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(dst[i + 1], Expected24(src.data() + nOffset + 3 * i, nFourth))
                        << "isa " << int(isa) << ", fourth byte " << (nFourth >> 24) << ", " << n << " pixels, offset "
                        << nOffset << ", pixel " << i;
                EXPECT_EQ(dst[0], 0x12345678u) << "written before the row";
                EXPECT_EQ(dst[n + 1], 0x12345678u) << "written past the row";
            }
        }
    }
}

TEST(PixelRows, Bgrx32DropsTheUnusedByte)
{
    const std::vector<std::uint8_t> src{1, 2, 3, 0x55, 0xFE, 0x80, 0x00, 0xFF, 9, 8, 7, 0};
    std::vector<std::uint32_t> dst(3);
    pixels::Bgrx32ToRgb32(src.data(), dst.data(), dst.size());
    EXPECT_EQ(dst[0], 0xFF030201u);
    EXPECT_EQ(dst[1], 0xFF0080FEu);
    EXPECT_EQ(dst[2], 0xFF070809u);
}

} // namespace
