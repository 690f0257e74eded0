// The plain kernels: every CPU runs them, and they finish the tails of the vector kernels.
#define MENDO_KERNEL_TARGET
#include "filters/rowkernels_impl.h"

namespace filters {

const SKernels& ScalarKernels()
{
    static constexpr SKernels kKernels = MakeKernels<CByteOps>("scalar");
    return kKernels;
}

} // namespace filters
