/*
 * Answers from the compiler's built-in processor checks on x86; elsewhere only the plain build
 * runs.
 */
#include "system/instructionsets.h"

namespace machine {

bool Runs(Isa isa)
{
#if defined(__x86_64__) || defined(__i386__)
    // Needed before the checks below if static constructors call this.
    __builtin_cpu_init();
    switch (isa) {
    case Isa::kPlain: return true;
    case Isa::kSse2: return __builtin_cpu_supports("sse2");
    case Isa::kSsse3: return __builtin_cpu_supports("ssse3");
    case Isa::kAvx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return isa == Isa::kPlain;
#endif
}

} // namespace machine
