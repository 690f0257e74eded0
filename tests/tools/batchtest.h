// What the tests of mendo-batch share: running the program as a user runs it, and reading back
// with our own reader what it wrote. The test targets define MENDO_BATCH_PATH.
#pragma once

#include <string>
#include <vector>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"
#include "video/avireader.h"

namespace batchtest {

// mendo-batch with args, standard input strStdin (none when empty).
inline writertest::ProcessResult RunBatch(const std::vector<std::string>& args, const std::string& strStdin = {})
{
    std::vector<std::string> command{MENDO_BATCH_PATH};
    command.insert(command.end(), args.begin(), args.end());
    return writertest::RunProcess(command, strStdin);
}

// The frames our reader decodes from strFile; empty when it cannot.
inline CFrameList DecodedFrames(const std::string& strFile)
{
    writertest::BoxRecorder boxes;
    CFrameList frames;
    CAviReader reader(strFile.c_str());
    if (!reader.OpenRead() || !reader.GetFileInfo() || !reader.GetVideoStream() || !reader.ReadFrames(&frames))
        frames.clear();
    return frames;
}

} // namespace batchtest
