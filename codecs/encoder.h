// The lossless encoders a written stream may use instead of uncompressed frames: FFV1 and
// Ut Video, over libavcodec.
//
// An encoder takes 24-bit bottom-up DIB pictures of one size and gives the samples of the stream:
// one per picture, in order, each with its key-frame flag, some pictures late (the codec works on
// a thread of its own while the caller makes the next picture), until Flush gives the rest. The
// samples go to the sink on the caller's thread, in the calls it makes; a failure of the codec
// is reported by the next call. The decoded samples are the pictures given, bit for bit. The
// codec's threads come from the processors the process may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/windef.h"

namespace avifile {

class PictureEncoder {
public:
    // Called with each sample as it comes out; false stops the encoding (the write failed).
    using SampleSink = std::function<bool(const BYTE* pData, DWORD cb, bool bKey)>;

    // True when fccHandler names one of the encoders.
    static bool Offers(DWORD fccHandler);
    // The memory the encoder named by fccHandler cannot do without for pictures of nWidth x
    // nHeight, with one thread; 0 for no encoder.
    static std::uint64_t LeastMemory(DWORD fccHandler, LONG nWidth, LONG nHeight);
    // An encoder for pictures of the format bih (24 bits, uncompressed); null when it cannot be
    // set up, with the reason given to SetFailure.
    static std::unique_ptr<PictureEncoder> Open(DWORD fccHandler, const BITMAPINFOHEADER& bih);
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    // The stream's format: the compressed header and, after it, the codec's own data.
    const std::vector<BYTE>& Format() const { return m_format; }
    // Takes the picture at pBits (rows as the format lays them out) for encoding, and gives
    // fnSink the samples made since the last call.
    bool Encode(const BYTE* pBits, const SampleSink& fnSink);
    // Gives the samples still inside the encoder.
    bool Flush(const SampleSink& fnSink);

private:
    struct Impl;
    explicit PictureEncoder(std::unique_ptr<Impl> pImpl);

    std::unique_ptr<Impl> m_pImpl;
    std::vector<BYTE> m_format;
};

// The slices FFV1 cuts a picture of nWidth x nHeight into, by its row's slice rule in the codec
// table (codectable.h); 0 for a picture too small for four, which is coded whole (version 1).
int Ffv1Slices(int nWidth, int nHeight);

} // namespace avifile
