// Writes the seed inputs of the fuzz target: small AVIs of every layout the reader knows, made
// with the tests' RIFF builder. Usage: avi_reader_seeds <folder>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "tests/avifile/avibuilder.h"

using namespace testavi;

namespace {

AviDescription Frames(BITMAPINFOHEADER bih, int nFrames, int nBitCount)
{
    AviDescription desc;
    desc.bih = bih;
    for (int i = 0; i < nFrames; ++i)
        desc.frames.push_back(Pattern(bih.biWidth, bih.biHeight < 0 ? -bih.biHeight : bih.biHeight, nBitCount, i));
    return desc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string strDir = std::string(argv[1]) + "/";
    int nWritten = 0;
    auto putBytes = [&](const char* pszName, const Bytes& bytes) {
        nWritten += WriteFile(strDir + pszName + ".avi", bytes) ? 1 : 0;
    };
    auto put = [&](const char* pszName, const AviDescription& desc) { putBytes(pszName, BuildAvi(desc)); };
    put("bgr24", Frames(RgbHeader(5, 3, 24), 3, 24));
    put("bgr24-topdown", Frames(RgbHeader(3, -2, 24), 2, 24));
    AviDescription palette = Frames(RgbHeader(4, 2, 8), 2, 8);
    palette.colors = GrayColors(256);
    put("pal8", palette);
    AviDescription mono = Frames(RgbHeader(9, 2, 1), 2, 1);
    mono.colors = GrayColors(2);
    put("mono", mono);
    put("bgra", Frames(RgbHeader(2, 2, 32), 2, 32));
    AviDescription fields = Frames(RgbHeader(3, 2, 16, BI_BITFIELDS), 2, 16);
    fields.colors.resize(3);
    put("bitfields", fields);
    AviDescription noIndex = Frames(RgbHeader(3, 2, 24), 3, 24);
    noIndex.index = Index::kNone;
    noIndex.bRecLists = true;
    noIndex.nAudioChunks = 4;
    noIndex.nAudioChunkBytes = 8;
    put("rec-noindex", noIndex);
    AviDescription absolute = Frames(RgbHeader(3, 2, 24), 3, 24);
    absolute.index = Index::kAbsolute;
    absolute.frames[1].clear();
    put("absolute-dropped", absolute);
    AviDescription odml = Frames(RgbHeader(3, 2, 24), 5, 24);
    odml.index = Index::kOpenDml;
    odml.nFramesPerRiff = 2;
    odml.nAudioChunks = 6;
    odml.nAudioChunkBytes = 4;
    put("opendml", odml);
    // Cut inside its last RIFF, before that RIFF's index: the scan of what is left.
    const Bytes odmlBytes = BuildAvi(odml);
    putBytes("opendml-cut", Bytes(odmlBytes.begin(), odmlBytes.end() - 40));
    // Odd samples without their pad bytes and no index.
    AviDescription unpadded;
    unpadded.bih = RgbHeader(3, 3, 8);
    unpadded.colors = GrayColors(256);
    unpadded.index = Index::kNone;
    unpadded.bUnpadded = true;
    unpadded.nAudioChunks = 3;
    unpadded.nAudioChunkBytes = 5;
    for (int i = 0; i < 3; ++i)
        unpadded.frames.push_back(Bytes(9, std::uint8_t(40 * i)));
    put("unpadded", unpadded);
    AviDescription yuv;
    yuv.bih = RgbHeader(4, 2, 16, MAKEFOURCC('Y', 'U', 'Y', '2'));
    yuv.frames = {Bytes(16, 100), Bytes(16, 200)};
    put("yuy2", yuv);
    yuv.bih = RgbHeader(4, 2, 12, MAKEFOURCC('Y', 'V', '1', '2'));
    yuv.frames = {Bytes(12, 100), Bytes(12, 200)};
    put("yv12", yuv);
    // 8-bit RLE with a palette change before its second frame, through the index and by a scan.
    AviDescription rle;
    rle.bih = RgbHeader(4, 2, 8, BI_RLE8);
    rle.colors = GrayColors(256);
    rle.frames = {Bytes{4, 1, 0, 0, 4, 2, 0, 1}, Bytes{4, 2, 0, 0, 4, 1, 0, 1}, Bytes{0, 0, 0, 1}};
    rle.paletteChanges = {{1, Bytes{1, 2, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0}}, {2, Bytes{0, 0, 0, 0, 9, 9, 9, 0}}};
    put("rle8-palette-change", rle);
    rle.index = Index::kNone;
    put("rle8-palette-change-noindex", rle);
    rle.index = Index::kOpenDml;
    rle.nFramesPerRiff = 2;
    put("rle8-palette-change-opendml", rle);
    // DV type 1: one 'iavs' stream of DV frames (a 625-line frame header, the rest cut short).
    AviDescription dv;
    dv.bih = RgbHeader(720, 576, 24, MAKEFOURCC('d', 'v', 's', 'd'));
    dv.fccHandler = MAKEFOURCC('d', 'v', 's', 'd');
    Bytes dvFrame(96, 0);
    dvFrame[0] = 0x1F;
    dvFrame[1] = 0x07;
    dvFrame[3] = 0x80;
    dv.frames = {dvFrame, dvFrame};
    Bytes dvBytes = BuildAvi(dv);
    const char aVids[] = {'v', 'i', 'd', 's'};
    auto itVids = std::search(dvBytes.begin(), dvBytes.end(), std::begin(aVids), std::end(aVids));
    if (itVids != dvBytes.end())
        std::copy_n("iavs", 4, itVids);
    putBytes("dv-type1", dvBytes);
    std::printf("%d seeds in %s\n", nWritten, argv[1]);
    return nWritten > 0 ? 0 : 1;
}
