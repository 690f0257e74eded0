// Reads of a mapped file that survive the file shrinking underneath.
//
// When another program truncates a file while it is mapped, touching a page past the new end
// raises SIGBUS, which would kill the process. The guard handles that signal for the mappings it
// watches: the page that vanished is replaced by a page of zeros, the read goes on, and the range
// is marked damaged, so that whoever read it can tell its bytes were not the file's and refuse
// them. A SIGBUS anywhere else goes to the handler that was there before (or kills as usual).
#pragma once

#include <cstdint>

namespace avifile {

class ShrinkGuard {
public:
    // Watches [pBegin, pBegin + nSize) for its life; Watching() is false when every watch place
    // is taken (then a shrinking file still kills the process, as without the guard).
    ShrinkGuard(const std::uint8_t* pBegin, std::uint64_t nSize);
    ~ShrinkGuard();
    ShrinkGuard(const ShrinkGuard&) = delete;
    ShrinkGuard& operator=(const ShrinkGuard&) = delete;

    bool Watching() const { return m_nSlot >= 0; }
    // True when a page the range [nOffset, nOffset + nLength) reaches into, or any page before
    // it, has vanished: the bytes read there may be zeros instead of the file's. (Everything
    // from the first vanished page on counts, since a file shrinks from its end.)
    bool Damaged(std::uint64_t nOffset, std::uint64_t nLength) const;

private:
    int m_nSlot = -1;
};

} // namespace avifile
