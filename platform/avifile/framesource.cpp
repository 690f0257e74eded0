#include "platform/avifile/framesource.h"

namespace avifile {

std::vector<std::int32_t> ShownSamples(const std::vector<AviSample>& samples)
{
    std::vector<std::int32_t> shown(samples.size());
    std::int32_t nLast = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].nSize > 0)
            nLast = std::int32_t(i);
        shown[i] = nLast;
    }
    return shown;
}

GetFrame* OpenFrameSource(const OpenedAviPtr& file, std::size_t nStream)
{
    const AviStreamLayout& stream = file->layout.streams[nStream];
    VideoFormat format;
    if (!ReadVideoFormat(stream, &format))
        return nullptr;
    if (GetFrame* p = OpenRgbFrames(file, stream, format))
        return p;
    if (GetFrame* p = OpenYuvFrames(file, stream, format))
        return p;
    return OpenCodecFrames(file, stream, format);
}

} // namespace avifile
