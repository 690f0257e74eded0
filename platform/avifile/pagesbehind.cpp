#include "platform/avifile/pagesbehind.h"

#include "platform/avifile/framesource.h"

namespace avifile {
namespace {
// Pages go in steps of at least this much: one call per frame of a small compressed stream
// would cost more than the pages it saves.
constexpr std::uint64_t kReleaseStep = std::uint64_t(1) << 20;
} // namespace

PagesBehind::PagesBehind(const OpenedAviPtr& file, std::size_t nStream) : m_file(file)
{
    const std::vector<AviSample>& samples = file->layout.streams[nStream].samples;
    const std::vector<std::int32_t> shown = ShownSamples(samples);
    m_offsets.resize(shown.size(), 0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A frame before the first stored sample reads nothing; it holds nothing back either
        // once a later frame has moved the point forward.
        if (shown[i] >= 0)
            m_offsets[i] = samples[std::size_t(shown[i])].nOffset;
    }
}

void PagesBehind::ReadingFrom(LONG lPos)
{
    if (lPos < 0 || std::size_t(lPos) >= m_offsets.size())
        return;
    const std::uint64_t nUntil = m_offsets[std::size_t(lPos)];
    if (nUntil < m_nReleased + kReleaseStep)
        return;
    m_file->map->Release(m_nReleased, nUntil);
    m_nReleased = nUntil;
}

} // namespace avifile
