// The instruction sets this processor runs, for the code that has a build of its own for the
// wider ones: each such place chooses, once, the widest of its builds that Runs says yes to and
// calls it through a pointer. The builds of one function give the same bytes.
#pragma once

namespace machine {

// On x86-64 each is a superset of the one before; elsewhere only kPlain runs.
enum class Isa { kPlain, kSse2, kSsse3, kAvx2 };

// Whether this processor runs code built for isa (kPlain: always).
bool Runs(Isa isa);

} // namespace machine
