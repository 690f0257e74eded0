#include "video/memoryfit.h"

#include "system/memstatus.h"

bool FitsInMemory(std::uint64_t nBytes)
{
    return nBytes <= machine::ReadMemoryHeadroom().Least();
}
