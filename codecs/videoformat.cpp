/*
 * Turns a stream's format record into the checked VideoFormat that the frame producers size their
 * pictures and buffers from. Whole-DV streams get a fixed description and skip the record;
 * otherwise the header is read first, its size is checked, and only then are the masks, colour
 * table and codec data located behind it. Failures set a message and return false.
 */
#include "codecs/videoformat.h"

#include <algorithm>
#include <string>

#include "codecs/dibframe.h"
#include "codecs/readlimits.h"
#include "system/failure.h"

namespace avifile {
namespace {
constexpr DWORD kFccH264 = MAKEFOURCC('H', '2', '6', '4');
constexpr DWORD kFccDvsd = MAKEFOURCC('d', 'v', 's', 'd');
constexpr int kDvWidth = 720;
constexpr int kLargestDeliveredBitCount = 32;
constexpr std::uint64_t kMaskBytes = 12;

// Counts 32 bits a pixel whatever the stream's own depth. At 16384x16384 that is 65536 * 16384 =
// 2^30 bytes, exactly the limit, which still passes.
bool SizeInLimits(std::int64_t nWidth, std::int64_t nHeight)
{
    if (nWidth < 1 || nHeight < 1 || nWidth > kMaxFrameDimension || nHeight > kMaxFrameDimension)
        return false;
    return DibFrame::StrideFor(int(nWidth), kLargestDeliveredBitCount) * std::uint64_t(nHeight) <= kMaxFrameBytes;
}
} // namespace

bool ReadVideoFormat(const AviStreamLayout& stream, VideoFormat* pFormat)
{
    *pFormat = VideoFormat{};
    if (stream.nDvHeight > 0) {
        // Whole DV frames: the format record is the DV stream's, the picture is standard DV.
        BITMAPINFOHEADER& bih = pFormat->header;
        bih.biSize = sizeof(bih);
        bih.biWidth = kDvWidth;
        bih.biHeight = stream.nDvHeight;
        bih.biPlanes = 1;
        bih.biBitCount = 24;
        bih.biCompression = kFccDvsd;
        pFormat->nWidth = kDvWidth;
        pFormat->nHeight = stream.nDvHeight;
        pFormat->nFourcc = kFccDvsd;
        return true;
    }
    const FileSpan strf = stream.format;
    BITMAPINFOHEADER& bih = pFormat->header;
    if (!strf.Read(strf.Begin(), &bih)) {
        SetFailure(strf.Empty() ? "the video stream has no format record (strf)"
                                : "the video's format record (strf) is too short");
        return false;
    }
    // Widened to 64 bits before the sign is dropped, since negating -2147483648 would overflow a
    // 32-bit integer.
    const std::int64_t nHeight = bih.biHeight;
    if (!SizeInLimits(bih.biWidth, nHeight < 0 ? -nHeight : nHeight)) {
        SetFailure("the frame size " + std::to_string(bih.biWidth) + "x" + std::to_string(nHeight < 0 ? -nHeight : nHeight) +
                   " is outside what can be read (1 to " + std::to_string(kMaxFrameDimension) +
                   " pixels each way, at most " + std::to_string(kMaxFrameBytes >> 20) + " MiB a frame)");
        return false;
    }
    pFormat->nWidth = bih.biWidth;
    pFormat->nHeight = int(nHeight < 0 ? -nHeight : nHeight);
    pFormat->bTopDown = nHeight < 0;
    pFormat->nFourcc = bih.biCompression;

    // The colour table follows the header as its biSize gives it (and the masks, for bit fields).
    std::uint64_t nTable = strf.Begin() + std::clamp<std::uint64_t>(bih.biSize, sizeof(bih), strf.Size());
    if (bih.biCompression == BI_BITFIELDS) {
        if (!strf.Read(nTable, &pFormat->aMasks)) {
            SetFailure("the video's format record (strf) lacks its colour masks");
            return false;
        }
        nTable += kMaskBytes;
    }
    // Zero means a full table for indexed depths: 4 bits give 16 entries, 8 bits 256.
    std::uint64_t nColors = bih.biClrUsed;
    if (nColors == 0 && bih.biBitCount <= 8)
        nColors = std::uint64_t(1) << bih.biBitCount;
    // The count is also cut to the whole entries present: 100 bytes left hold 25.
    nColors = std::min<std::uint64_t>({nColors, kMaxColors, strf.From(nTable).Size() / sizeof(RGBQUAD)});
    pFormat->colors = strf.Window(nTable, nColors * sizeof(RGBQUAD));

    // Starts right after the 40 bytes whatever biSize says, so it can overlap the masks and
    // colours.
    pFormat->codecData = strf.From(strf.Begin() + sizeof(bih));
    if (pFormat->codecData.Empty() && stream.header.fccHandler != kFccH264)
        pFormat->codecData = stream.codecData;
    return true;
}

} // namespace avifile
