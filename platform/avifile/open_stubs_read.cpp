// Placeholder until the reading side lands: opening for reading is refused.
#include "platform/avifile/objects.h"
namespace avifile {
HRESULT OpenForRead(PAVIFILE*, const char*) { return AVIERR_UNSUPPORTED; }
} // namespace avifile
