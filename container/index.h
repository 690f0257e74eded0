// Building the sample tables of an AVI's streams.
//
// Sources in order of trust: a stream's OpenDML index (covers every RIFF), the legacy idx1 (first
// RIFF only, so used only when there is no AVIX continuation), and a scan of the movi lists.
#pragma once

#include "container/layout.h"

namespace avifile {

// Fills samples of every stream of *pLayout. Never fails: a stream whose indexes are unusable
// is scanned, and a stream whose data cannot be found is left without samples.
void BuildSampleTables(FileSpan file, AviLayout* pLayout);

} // namespace avifile
