// Placeholder until the writing side lands: creating a file is refused.
#include "platform/avifile/objects.h"
namespace avifile {
HRESULT OpenForWrite(PAVIFILE*, const char*) { return AVIERR_UNSUPPORTED; }
} // namespace avifile
