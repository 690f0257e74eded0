// libav*'s own log stays out of the user's way: it is quiet before the first encoder opens, also
// in a process that opens no decoder first (mendo-batch writing from uncompressed frames).
#include <gtest/gtest.h>

#include <cstdlib>

#include "codecs/encoder.h"
#include "platform/avifile/vfw.h"

// libavutil's public call (a declaration only; the library defines it).
extern "C" int av_log_get_level(void);

namespace {

constexpr int kLibraryLogQuiet = -8;  // AV_LOG_QUIET

TEST(EncoderLog, TheLibraryIsQuietOnceAnEncoderOpens)
{
    // A process of its own, in which nothing of the libraries has opened yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (DWORD fccHandler : {comptypeFFV1, comptypeULRG}) {
        EXPECT_EXIT(
            {
                BITMAPINFOHEADER bih{};
                bih.biSize = sizeof(bih);
                bih.biWidth = 4;
                bih.biHeight = 4;
                bih.biPlanes = 1;
                bih.biBitCount = 24;
                bih.biCompression = BI_RGB;
                const bool bOpened = avifile::PictureEncoder::Open(fccHandler, bih) != nullptr;
                std::_Exit(bOpened && av_log_get_level() == kLibraryLogQuiet ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "codec " << fccHandler;
    }
}

} // namespace
