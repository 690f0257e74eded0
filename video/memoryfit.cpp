/*
 * Compares a load's byte need with the system's smallest headroom and words the refusal; an
 * unknown headroom travels as an empty optional and refuses nothing.
 */
#include "video/memoryfit.h"

#include <cstdio>

#include "system/memstatus.h"

std::optional<std::uint64_t> AvailableMemory()
{
    const std::uint64_t nLeast = machine::ReadMemoryHeadroom().Least();
    // UINT64_MAX is taken as no limit known, so it becomes empty and is never compared or printed
    // as an amount.
    return nLeast == UINT64_MAX ? std::nullopt : std::optional<std::uint64_t>(nLeast);
}

bool NeedFits(const MemoryNeed& need, std::optional<std::uint64_t> nAvailable)
{
    // An exact fit passes.
    return !nAvailable || need.Total() <= *nAvailable;
}

bool FitsInMemory(std::uint64_t nBytes) { return NeedFits({nBytes, 0}, AvailableMemory()); }

std::string MemoryText(std::uint64_t nBytes)
{
    constexpr double kMiB = 1024.0 * 1024.0;
    const double dMiB = double(nBytes) / kMiB;
    char szText[32];
    // The unit is chosen before rounding, so 1023.9 MiB prints as "1024 MiB", not "1.0 GiB".
    if (dMiB >= 1024.0)
        std::snprintf(szText, sizeof(szText), "%.1f GiB", dMiB / 1024.0);
    else
        std::snprintf(szText, sizeof(szText), "%.0f MiB", dMiB);
    return szText;
}

std::string ShortOfMemory(const char* pszWhat, const MemoryNeed& need, std::optional<std::uint64_t> nAvailable)
{
    std::string strReason = std::string(pszWhat) + " needs " + MemoryText(need.Total()) + " of memory";
    if (need.nDecoding)
        strReason += " (" + MemoryText(need.nFrames) + " for its frames, " + MemoryText(need.nDecoding) +
                     " to decode them)";
    strReason += nAvailable ? ", more than the " + MemoryText(*nAvailable) + " available" : ", more than is available";
    return strReason;
}
