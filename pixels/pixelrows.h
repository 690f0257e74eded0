// Row converters from the DIB pixel formats that dominate painting to the surface's 32-bit
// pixels (0xFFRRGGBB): 24-bit BGR and 32-bit BGRX. The 24-bit one picks, once, the widest
// instruction set the CPU runs; every variant gives the same pixels as the plain one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace framework {

// nCount pixels of 24-bit B, G, R bytes to opaque 32-bit pixels. Reads exactly 3 * nCount bytes.
void Bgr24ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount);
// nCount pixels of 32-bit B, G, R, unused bytes to opaque 32-bit pixels (plain code, which the
// compiler vectorises).
void Bgrx32ToRgb32(const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount);

namespace pixelrows {
// The variants this CPU runs, slowest first, for tests that compare each with the plain one.
enum class Isa { Plain, Ssse3 };
bool Supported(Isa isa);
void Bgr24ToRgb32(Isa isa, const std::uint8_t* pSrc, std::uint32_t* pDst, std::size_t nCount);
} // namespace pixelrows

} // namespace framework
