// Chooses the kernel table once, from what the CPU can run.
#include <array>

#include "filters/rowkernels.h"
#include "system/instructionsets.h"

namespace filters {
namespace {

#if MENDO_FILTERS_X86
// Slowest first: the plain kernels, then each wider instruction set the CPU has.
struct CAvailable {
    std::array<const SKernels*, 3> arrKernels{};
    std::size_t nCount = 0;
    CAvailable()
    {
        arrKernels[nCount++] = &ScalarKernels();
        arrKernels[nCount++] = &Sse2Kernels();
        if (machine::Runs(machine::Isa::kAvx2))
            arrKernels[nCount++] = &Avx2Kernels();
    }
};
#else
struct CAvailable {
    std::array<const SKernels*, 1> arrKernels{&ScalarKernels()};
    std::size_t nCount = 1;
};
#endif

const CAvailable& Available()
{
    static const CAvailable available;
    return available;
}

} // namespace

std::span<const SKernels* const> AvailableKernels()
{
    const CAvailable& available = Available();
    return {available.arrKernels.data(), available.nCount};
}

const SKernels& ActiveKernels()
{
    static const SKernels& kernels = *AvailableKernels().back();
    return kernels;
}

} // namespace filters
