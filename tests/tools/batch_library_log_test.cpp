// FFmpeg's own log: nothing of it reaches standard error unless -v asks for it, and then each of
// its lines comes after the program's "mendo-batch: ". What is written is the same either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

ProcessResult RunBatch(std::vector<std::string> args)
{
    args.insert(args.begin(), {MENDO_BATCH_PATH, "-y"});
    return RunProcess(args);
}

std::vector<std::string> Lines(const std::string& strText)
{
    std::vector<std::string> lines;
    std::istringstream stream(strText);
    for (std::string strLine; std::getline(stream, strLine);)
        lines.push_back(strLine);
    return lines;
}

// A line of the library names the codec's context as it does: "[ffv1 @ 0x55d0c3a0]".
bool FromTheLibrary(const std::string& strLine, const std::string& strCodec)
{
    return strLine.find("[" + strCodec + " @ 0x") != std::string::npos;
}

std::uint32_t Dword(const std::vector<std::uint8_t>& bytes, std::size_t n)
{
    return std::uint32_t(bytes[n]) | std::uint32_t(bytes[n + 1]) << 8 | std::uint32_t(bytes[n + 2]) << 16 |
           std::uint32_t(bytes[n + 3]) << 24;
}

// Flips bytes inside the second video sample of the first 'movi' list, where the decoder finds
// them wrong and says so. False when the file has no such sample.
bool Damage(const std::string& strFile)
{
    std::vector<std::uint8_t> bytes = ReadFile(strFile);
    const auto isId = [&](std::size_t n, const char* pszId) { return std::memcmp(&bytes[n], pszId, 4) == 0; };
    int nVideo = 0;
    // The chunks of the RIFF body, and those of a LIST 'movi' when one comes.
    for (std::size_t n = 12; n + 12 <= bytes.size();) {
        const std::size_t nSize = Dword(bytes, n + 4);
        if (isId(n, "LIST") && isId(n + 8, "movi")) {
            n += 12;
            continue;
        }
        if (isId(n, "00dc") && ++nVideo == 2 && nSize >= 64 && n + 8 + nSize <= bytes.size()) {
            for (std::size_t i = n + 8 + nSize / 2; i < n + 8 + nSize / 2 + 8; ++i)
                bytes[i] ^= 0xff;
            WriteFile(strFile, bytes);
            return true;
        }
        n += 8 + nSize + (nSize & 1);
    }
    return false;
}

TEST(BatchLibraryLog, ComesOnlyWhenAskedForAfterTheProgramsName)
{
    TempDir dir;
    const std::string strRaw = dir.File("raw.avi");
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(strRaw.c_str(), MakeFrames(96, 64, 4)).bOk);
    }
    // Damaged files of two decoders: FFV1 (its slices carry a checksum) as mendo-batch writes
    // it, and MJPEG (a broken entropy code) as FFmpeg writes it; and sound ones, of which the
    // libraries have nothing to say, -v or not.
    struct Input {
        std::string strCodec;
        bool bDamaged;
        std::vector<std::string> make;
    };
    const std::vector<std::string> makeFfv1 = {MENDO_BATCH_PATH, "-q", "--codec", "ffv1", strRaw};
    const std::vector<std::string> makeMjpeg = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                                "testsrc=size=96x64:rate=25", "-frames:v", "4", "-c:v", "mjpeg"};
    std::vector<Input> inputs;
    for (const bool bDamaged : {true, false}) {
        const std::string strName = bDamaged ? "damaged" : "sound";
        inputs.push_back({"ffv1", bDamaged, makeFfv1});
        inputs.back().make.push_back(dir.File(strName + "-ffv1.avi"));
        if (HaveProgram("ffmpeg")) {
            inputs.push_back({"mjpeg", bDamaged, makeMjpeg});
            inputs.back().make.push_back(dir.File(strName + "-mjpeg.avi"));
        }
    }
    const struct Case {
        std::vector<std::string> options;
        bool bLibraryLines;
    } cases[] = {
        {{}, false},
        {{"-v"}, true},
        {{"--verbose"}, true},
        {{"-q"}, false},
        {{"--filter", "median", "-v"}, true},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.make.back());
        const ProcessResult made = RunProcess(input.make);
        ASSERT_EQ(made.nStatus, 0) << made.strErr;
        const std::string strInput = input.make.back();
        if (input.bDamaged) {
            ASSERT_TRUE(Damage(strInput));
        }
        std::vector<std::uint8_t> plain, median;  // the output of the first run of each filter
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.options));
            const std::string strOutput = dir.File("out.avi");
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {strInput, strOutput});
            const ProcessResult result = RunBatch(args);
            EXPECT_EQ(result.nStatus, 0) << result.strErr;
            std::size_t nLibraryLines = 0;
            for (const std::string& strLine : Lines(result.strErr)) {
                EXPECT_EQ(strLine.rfind("mendo-batch: ", 0), 0u) << strLine;
                if (FromTheLibrary(strLine, input.strCodec))
                    ++nLibraryLines;
            }
            const bool bLibraryLines = c.bLibraryLines && input.bDamaged;
            if (bLibraryLines)
                EXPECT_GE(nLibraryLines, 1u) << result.strErr;
            else
                EXPECT_EQ(nLibraryLines, 0u) << result.strErr;
            EXPECT_EQ(result.strErr.find(" @ 0x") != std::string::npos, bLibraryLines) << result.strErr;
            // What is written does not depend on what is said.
            std::vector<std::uint8_t>& first = c.options.size() > 1 ? median : plain;
            const std::vector<std::uint8_t> written = ReadFile(strOutput);
            ASSERT_FALSE(written.empty());
            if (first.empty())
                first = written;
            else
                EXPECT_TRUE(written == first) << "the output differs from the first run's";
        }
    }
}

} // namespace
