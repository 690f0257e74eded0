// The version resource: what --version and the About box report.
#include "res/winres.h"

namespace {

#ifdef NDEBUG
constexpr DWORD kFileFlags = 0;
#else
constexpr DWORD kFileFlags = VS_FF_DEBUG;
#endif

constexpr VersionResource g_version = {
    {1, 0, 0, 1},
    {1, 0, 0, 1},
    kFileFlags,
    VOS__WINDOWS32,
    VFT_APP,
    "The Mendora authors",
    "Mendora",
    "1.0.0.1",
    "Mendo.exe",
    "Copyright (C) the Mendora authors",
    "Mendo.exe",
    "Mendora frame-by-frame video filter",
    "1.0.0.1",
};

} // namespace

const VersionResource& GetVersionResource() { return g_version; }
