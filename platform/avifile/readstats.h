// How many reading-side objects are alive, so that tests can check that every handle a caller
// opened was released.
#pragma once

#include <atomic>

namespace avifile {

struct ReadObjectCounts {
    int nFiles = 0;
    int nStreams = 0;
    int nDecoders = 0;
};
ReadObjectCounts LiveReadObjects();

namespace detail {
enum class ReadObject { kFile, kStream, kDecoder };
inline std::atomic<int>& LiveCounter(ReadObject kind)
{
    static std::atomic<int> s_anCounts[3];
    return s_anCounts[int(kind)];
}

// A member that counts its owner alive from construction to destruction.
template <ReadObject kKind>
class LiveToken {
public:
    LiveToken() { ++LiveCounter(kKind); }
    ~LiveToken() { --LiveCounter(kKind); }
    LiveToken(const LiveToken&) = delete;
    LiveToken& operator=(const LiveToken&) = delete;
};
} // namespace detail

} // namespace avifile
