// Rows of 24-bit BGR and 32-bit BGRX pixels to 32-bit pixels: the screen's (0xFFRRGGBB, opaque)
// and the encoders' BGR0 (the fourth byte zero). The 24-bit packing is written once, for both,
// with a build for processors with SSSE3 chosen once; every build gives the plain code's pixels.
// A pixel's value is 0xXXRRGGBB; in memory (the program runs little-endian only) that is blue,
// green, red and the fourth byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/instructionsets.h"

namespace pixels {

// The fourth byte of a packed pixel: opaque for the screen, zero for BGR0.
inline constexpr std::uint32_t kOpaque = 0xFF000000u;
inline constexpr std::uint32_t kZeroFourth = 0;

// nCount pixels of 24-bit B, G, R bytes to 32-bit pixels with nFourth (kOpaque or kZeroFourth)
// in the top byte. Reads exactly 3 * nCount bytes; pDst need not be aligned.
void Bgr24To32(const std::uint8_t* pSrc, void* pDst, std::size_t nCount, std::uint32_t nFourth);
// To the screen's opaque pixels.
inline void Bgr24ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount)
{
    Bgr24To32(pSrc, pDst, nCount, kOpaque);
}
// nCount pixels of 32-bit B, G, R, unused bytes to opaque 32-bit pixels (plain code, which the
// compiler vectorises).
void Bgrx32ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount);

namespace detail {
// One build of the 24-bit packing, for tests that compare each build this processor runs with the
// plain one (machine::Runs).
void Bgr24To32(machine::Isa isa, const std::uint8_t* pSrc, void* pDst, std::size_t nCount, std::uint32_t nFourth);
} // namespace detail

} // namespace pixels
