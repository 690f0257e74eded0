// mendo-batch under an address-space cap (prlimit --as, ulimit -v), for every codec: a run either
// finishes with the bytes an uncapped run writes, or fails saying that memory ran out and keeps
// the target as it was; never a decoding error that blames the file, never a crash, never a file
// left beside the target. The read-ahead, the codecs' own threads and the encoders' use less
// where memory is short, the threads share one heap and smaller stacks under the cap, and the
// encoder's buffers are kept from the reader's threads, so a run finishes wherever one decoder
// and the encoder fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer's shadow memory is far beyond any cap here
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

ProcessResult RunBatchCapped(int nMiB, const std::string& strIn, const std::string& strOut,
                             const std::string& strCodec = "raw")
{
    std::vector<std::string> command;
    if (nMiB > 0)
        command = {"prlimit", "--as=" + std::to_string(std::uint64_t(nMiB) << 20), "--"};
    command.insert(command.end(), {MENDO_BATCH_PATH, "-y", "-q", "--codec", strCodec, strIn, strOut});
    return RunProcess(command);
}

std::string Contents(const std::string& strFile)
{
    std::ifstream file(strFile, std::ios::binary | std::ios::ate);
    std::string strBytes(std::size_t(std::max<std::streamoff>(file.tellg(), 0)), '\0');
    file.seekg(0);
    file.read(strBytes.data(), std::streamsize(strBytes.size()));
    return strBytes;
}

TEST(BatchMemory, UnderACapARunFinishesOrSaysMemoryRanOut)
{
    if (kSanitized)
        GTEST_SKIP() << "an address-space cap does not leave room for the sanitizer";
    if (!HaveProgram("ffmpeg") || RunProcess({"prlimit", "--version"}).nStatus != 0)
        GTEST_SKIP() << "ffmpeg or prlimit is not installed";
    struct Clip {
        const char* pszName;
        std::vector<std::string> codec;  // ffmpeg output options
    };
    const Clip clips[] = {
        {"mjpeg", {"-c:v", "mjpeg", "-q:v", "3"}},
        {"h264", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}},
        {"raw", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}},
    };
    const int caps[] = {256, 384, 512, 768, 1024};
    // The cap every codec's run at 1080p was measured to finish under, every time: the output's
    // buffers, the encoder's (FFV1's sample buffer alone is 293 MiB) and one decoder fit in it.
    constexpr int kRoomyMiB = 1024;
    const char* const codecs[] = {"raw", "ffv1", "utvideo"};
    const std::string kOld = "old video\n";
    TempDir dir;
    for (const Clip& clip : clips) {
        const std::string strIn = dir.File(std::string(clip.pszName) + ".avi");
        std::vector<std::string> make = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "testsrc2=size=1920x1080:rate=25", "-frames:v", "6"};
        make.insert(make.end(), clip.codec.begin(), clip.codec.end());
        make.push_back(strIn);
        const ProcessResult made = RunProcess(make);
        if (made.nStatus != 0)
            GTEST_SKIP() << "ffmpeg cannot make " << clip.pszName << ": " << made.strErr;
        for (const char* pszCodec : codecs) {
            SCOPED_TRACE(std::string(clip.pszName) + " to " + pszCodec);
            const std::string strReference = dir.File("free.avi");
            const ProcessResult free = RunBatchCapped(0, strIn, strReference, pszCodec);
            ASSERT_EQ(free.nStatus, 0) << free.strErr;
            const std::string strExpected = Contents(strReference);
            std::remove(strReference.c_str());
            const std::vector<std::string> names = dir.Names();
            for (int nMiB : caps) {
                SCOPED_TRACE(std::to_string(nMiB) + " MiB");
                const std::string strOut = dir.File("capped.avi");
                {
                    std::ofstream(strOut, std::ios::binary) << kOld;
                }
                const ProcessResult capped = RunBatchCapped(nMiB, strIn, strOut, pszCodec);
                if (capped.nStatus == 0) {
                    EXPECT_TRUE(Contents(strOut) == strExpected) << "the capped run wrote other bytes";
                } else {
                    EXPECT_EQ(capped.nStatus, 1) << capped.strErr;
                    EXPECT_NE(capped.strErr.find("memory"), std::string::npos) << capped.strErr;
                    EXPECT_EQ(Contents(strOut), kOld) << "the target was not kept";
                }
                if (nMiB >= kRoomyMiB) {
                    EXPECT_EQ(capped.nStatus, 0) << capped.strErr;
                }
                std::remove(strOut.c_str());
                EXPECT_EQ(dir.Names(), names) << "a file was left beside the target";
            }
        }
    }
}

} // namespace
