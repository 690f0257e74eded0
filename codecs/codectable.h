// The codecs a written stream may take, one row each, uncompressed first (the default).
//
// Everything that lists the codecs reads this table: mendo-batch's --codec names, its help and
// its messages, --info's name for a stream one of the rows writes, --join's check of what it takes, the writer's choice of encoder and the encoder's
// settings, and the tests that run every codec. The encoders are libavcodec's, named here as the
// library names them, so that no FFmpeg type is needed to read the table.
//
// A new output codec is a row here (and, when its encoder takes a picture layout not yet listed,
// that layout in pixels/picturerows.h and the encoder's FillPicture), and its line in the manual pages.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/win32/vfwdef.h"
#include "platform/win32/windef.h"

namespace avifile {

// How an encoder takes a frame's rows (24-bit bottom-up BGR): as they are (no encoder), as four
// bytes a pixel with the fourth zero (BGR0), or as green, blue and red planes (GBRP).
enum class PictureLayout { kBgrRows, kBgr0, kGbrPlanes };

// How the encoder's threads share the work: none (no encoder), the slices of each picture, or a
// picture each.
enum class EncoderThreading { kNone, kSlices, kFrames };

// A grid of slices an encoder may cut a picture into: nSlices, nColumns across and nRows down.
struct SSliceGrid {
    int nSlices;
    int nColumns;
    int nRows;
};

struct SCodecInfo {
    const char* pszName;      // mendo-batch's name for it
    DWORD fccHandler;         // the compressor's handler; the stream's compression, but for 'DIB '
    const char* pszTitle;     // what messages and the help call it
    const char* pszHelp;      // what mendo-batch's help says of it
    PictureLayout layout;
    const char* pszEncoder;   // libavcodec's encoder; null: the rows are stored as they are
    EncoderThreading threading;
    int nMostThreads;         // 0: one per processor the process may use
    // The slice rule: the first of these grids, most slices first, that leaves every slice at
    // least nSmallestSlice pixels wide and high. Slices are what the encoder's threads share
    // out, so they come from the picture's size alone, never from the processors: the same video
    // gives the same bytes on any machine. Empty: no slices.
    std::span<const SSliceGrid> sliceGrids;
    int nSmallestSlice;
    int nSlicedLevel;         // the encoder's level (its format version) with slices
    int nPlainLevel;          // and without (a picture too small for any grid); 0: the default
    // The most workers the reader gives its read-ahead (frames that decode apart, as MJPEG's and
    // raw ones) while this encoder takes its frames: an encoder slower than the read-ahead only
    // keeps more of its pictures waiting. 0: as many as the reader would take anyway.
    unsigned nReaderWorkers;
};

// FFV1: FFmpeg 5.1's encoder loses pixels of a slice one pixel wide or high; two each way are
// exact. Its version 3 holds slices and their checksums; version 1 is a picture coded whole.
inline constexpr SSliceGrid kFfv1Grids[] = {{16, 4, 4}, {12, 4, 3}, {9, 3, 3}, {6, 3, 2}, {4, 2, 2}};

inline constexpr SCodecInfo kCodecTable[] = {
    {"raw", comptypeDIB, "uncompressed 24-bit", "uncompressed 24-bit frames (the default)", PictureLayout::kBgrRows,
     nullptr, EncoderThreading::kNone, 0, {}, 0, 0, 0, 0},
    // FFV1's slice threads take every processor and still code fewer frames a second than two
    // workers of the reader decode (about 55 at 1080p on 15 processors, 28 on 4): a worker more
    // only holds a picture and a decoder's buffers (about 9 MB at 1080p) and takes processor time
    // from the slices.
    {"ffv1", comptypeFFV1, "FFV1", "FFV1, lossless", PictureLayout::kBgr0, "ffv1", EncoderThreading::kSlices, 0,
     kFfv1Grids, 2, 3, 1, 2},
    // Ut Video's threads each encode a frame of their own and hold its picture and buffers, about
    // 14 MB at 1080p. Beyond six they no longer make a run faster (at 1080p the caller's reading
    // and writing of each frame is then what it waits for) and only take memory.
    {"utvideo", comptypeULRG, "Ut Video", "Ut Video, lossless", PictureLayout::kGbrPlanes, "utvideo",
     EncoderThreading::kFrames, 6, {}, 0, 0, 0, 0},
};

inline constexpr std::span<const SCodecInfo> CodecTable() { return kCodecTable; }
// The default: frames stored as they are.
inline constexpr const SCodecInfo& RawCodec() { return kCodecTable[0]; }

// The row of a mendo-batch name, or of a handler (a stream's compression); nullptr when none has it.
inline constexpr const SCodecInfo* FindCodecByName(std::string_view name)
{
    for (const SCodecInfo& codec : kCodecTable)
        if (name == codec.pszName)
            return &codec;
    return nullptr;
}

inline constexpr const SCodecInfo* FindCodecByHandler(DWORD fccHandler)
{
    for (const SCodecInfo& codec : kCodecTable)
        if (codec.fccHandler == fccHandler)
            return &codec;
    return nullptr;
}

// The row whose writer makes a stream of this format (its compression and bit count): the
// uncompressed row for 24-bit BI_RGB, a row with an encoder for its handler; nullptr for any
// other format, which none of the rows writes.
inline constexpr const SCodecInfo* FindCodecOfFormat(DWORD nCompression, WORD nBitCount)
{
    if (nCompression == BI_RGB)
        return nBitCount == 24 ? &RawCodec() : nullptr;
    const SCodecInfo* pCodec = FindCodecByHandler(nCompression);
    return pCodec && pCodec->pszEncoder ? pCodec : nullptr;
}

// The slices a codec cuts a picture of nWidth x nHeight into by its slice rule; 0 for a codec
// without slices or a picture too small for any of its grids, which is coded whole.
inline constexpr int SlicesFor(const SCodecInfo& codec, int nWidth, int nHeight)
{
    for (const SSliceGrid& grid : codec.sliceGrids) {
        if (nWidth >= codec.nSmallestSlice * grid.nColumns && nHeight >= codec.nSmallestSlice * grid.nRows)
            return grid.nSlices;
    }
    return 0;
}

// The rows' names or titles as a list: "raw, ffv1 or utvideo" (pszLast " or "), or
// "raw, ffv1, utvideo" (pszLast ", ").
inline std::string CodecList(const char* SCodecInfo::*pField, const char* pszLast)
{
    std::string str;
    for (std::size_t i = 0; i < std::size(kCodecTable); ++i) {
        if (i > 0)
            str += i + 1 == std::size(kCodecTable) ? pszLast : ", ";
        str += kCodecTable[i].*pField;
    }
    return str;
}

namespace detail {
constexpr bool CodecRowsAreDistinct()
{
    if (RawCodec().pszEncoder != nullptr || RawCodec().fccHandler != comptypeDIB)
        return false;
    for (std::size_t i = 0; i < std::size(kCodecTable); ++i) {
        const SCodecInfo& a = kCodecTable[i];
        if ((a.pszEncoder == nullptr) != (a.layout == PictureLayout::kBgrRows) ||
            (a.threading == EncoderThreading::kSlices) == a.sliceGrids.empty())
            return false;
        for (std::size_t j = i + 1; j < std::size(kCodecTable); ++j) {
            const SCodecInfo& b = kCodecTable[j];
            if (a.fccHandler == b.fccHandler || std::string_view(a.pszName) == b.pszName)
                return false;
        }
    }
    return true;
}
} // namespace detail

static_assert(detail::CodecRowsAreDistinct(),
              "every codec has its own name and handler; only the first stores the rows as they are, and only "
              "a codec whose threads share slices has slice counts");

} // namespace avifile
