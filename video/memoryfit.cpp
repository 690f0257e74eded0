#include "video/memoryfit.h"

#include "system/memstatus.h"

bool FitsInMemory(std::uint64_t nBytes)
{
    const win32::MemoryHeadroom headroom = win32::ReadMemoryHeadroom();
    for (const auto& nRoom : {headroom.nSystem, headroom.nControlGroup, headroom.nAddressSpace, headroom.nDataSize}) {
        if (nRoom && nBytes > *nRoom)
            return false;
    }
    return true;
}
