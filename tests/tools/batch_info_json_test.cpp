// mendo-batch --info --json read back as JSON: one object, its fields of the right types, and
// the codec and rate as ffprobe reports them for the same files, and the name --codec gives the
// streams our codecs write, whoever wrote them.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <gtest/gtest.h>

#include "tests/writer/save_steps.h"
#include "tests/writer/writer_support.h"

using namespace writertest;

namespace {

// Checks with EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value. On bad JSON the failure is recorded and an empty object comes back, so the caller's
// lookups then yield undefined values instead of crashing.
QJsonObject ParseObject(const std::string& strJson)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(strJson), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << strJson;
    EXPECT_TRUE(doc.isObject()) << strJson;
    return doc.object();
}

// ffprobe's view of the first video stream.
QJsonObject ProbeStream(const std::string& strFile)
{
    // "v:0" limits the report to one stream, so element 0 of "streams" is the video stream even if
    // the file holds others. With no such stream, at(0) is undefined and the result is an empty
    // object.
    const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,codec_tag_string,r_frame_rate,nb_frames", "-of",
                                            "json", strFile});
    EXPECT_EQ(probe.nStatus, 0) << probe.strErr;
    return ParseObject(probe.strOut)["streams"].toArray().at(0).toObject();
}

TEST(MendoBatchInfoJson, OneObjectWithWhatFfprobeSees)
{
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    {
        BoxRecorder boxes;
        ASSERT_TRUE(SaveFrames(dir.File("ours.avi").c_str(), MakeFrames(7, 5, 3)).bOk);
    }
    // dDuration is the frame count over the rate: 3 / 15 = 0.2 for our own file, 10 * 1001 / 30000
    // = about 0.3337 for the NTSC rate. The two utvideo rows differ in pixel format, and only the
    // gbrp one expects an output_codec, so the codec's name alone doesn't decide it.
    const struct Case {
        const char* pszFile;
        const char* pszSourceRate;  // of ffmpeg's test picture; null: our own writer's file
        std::vector<std::string> encode;  // ffmpeg's output options
        int nFrames;
        const char* pszTag;
        const char* pszRate;
        double dDuration;
        const char* pszOutputCodec;  // null: no output_codec, none of our codecs writes the stream
        // Rows that leave this out expect 24; only the bgra row overrides it.
        int nBitCount = 24;
    } cases[] = {
        {"ours.avi", nullptr, {}, 3, "0x00000000", "15/1", 0.2, "raw"},
        {"mjpeg.avi", "30000/1001", {"-c:v", "mjpeg"}, 10, "MJPG", "30000/1001", 10 * 1001 / 30000.0, nullptr},
        {"h264.avi", "25", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 10, "H264", "25/1", 0.4, nullptr},
        {"bgr.avi", "24", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, 10, "0x00000000", "24/1", 10 / 24.0, "raw"},
        {"bgra.avi", "24", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, 10, "0x00000000", "24/1", 10 / 24.0, nullptr, 32},
        {"ffv1.avi", "24", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, 10, "FFV1", "24/1", 10 / 24.0, "ffv1"},
        {"ulrg.avi", "24", {"-c:v", "utvideo", "-pix_fmt", "gbrp"}, 10, "ULRG", "24/1", 10 / 24.0, "utvideo"},
        {"uly0.avi", "24", {"-c:v", "utvideo", "-pix_fmt", "yuv420p"}, 10, "ULY0", "24/1", 10 / 24.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFile);
        const std::string strFile = dir.File(c.pszFile);
        // ours.avi was already written above, so only rows with a source rate run ffmpeg.
        if (c.pszSourceRate) {
            std::vector<std::string> command{"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                             std::string("testsrc=size=32x16:rate=") + c.pszSourceRate,
                                             "-frames:v", "10"};
            // ffmpeg applies options to the file that follows them, so the encoder options must
            // come after the input and before the output name.
            command.insert(command.end(), c.encode.begin(), c.encode.end());
            command.push_back(strFile);
            ASSERT_EQ(RunProcess(command).nStatus, 0);
        }
        const ProcessResult info = RunProcess({MENDO_BATCH_PATH, "--info", "--json", strFile});
        ASSERT_EQ(info.nStatus, 0) << info.strErr;
        // The JSON parser ignores line breaks between tokens, so the one-line form has to be
        // checked on the raw text.
        ASSERT_EQ(std::count(info.strOut.begin(), info.strOut.end(), '\n'), 1) << info.strOut;
        const QJsonObject object = ParseObject(info.strOut);
        // QJsonObject::keys() is sorted, so this list must stay alphabetical; output_codec
        // therefore goes in between height and width. Comparing whole lists also catches an
        // unexpected extra field.
        QStringList keys{"bit_count", "codec_name", "codec_tag", "duration", "fps", "frame_rate", "frames", "height"};
        if (c.pszOutputCodec)
            keys.append("output_codec");
        keys.append("width");
        EXPECT_EQ(object.keys(), keys);
        // A missing field reads as an empty string here; the key comparison above tells it from
        // one that is present but empty.
        EXPECT_EQ(object["output_codec"].toString().toStdString(), c.pszOutputCodec ? c.pszOutputCodec : "");
        // The default of -1 comes back when the value isn't a number, so a count written as a JSON
        // string fails too.
        EXPECT_EQ(object["frames"].toInteger(-1), c.nFrames);
        EXPECT_EQ(object["width"].toInteger(-1), c.pszSourceRate ? 32 : 7);
        EXPECT_EQ(object["height"].toInteger(-1), c.pszSourceRate ? 16 : 5);
        EXPECT_EQ(object["bit_count"].toInteger(-1), c.nBitCount);
        EXPECT_EQ(object["codec_tag"].toString().toStdString(), c.pszTag);
        EXPECT_EQ(object["frame_rate"].toString().toStdString(), c.pszRate);
        EXPECT_NEAR(object["duration"].toDouble(-1), c.dDuration, 1e-6);
        const QStringList rate = object["frame_rate"].toString().split('/');
        // Stops before the indexing below if the rate isn't of the form "30000/1001".
        ASSERT_EQ(rate.size(), 2);
        EXPECT_NEAR(object["fps"].toDouble(-1), rate[0].toDouble() / rate[1].toDouble(), 1e-6);

        const QJsonObject probe = ProbeStream(strFile);
        EXPECT_EQ(object["codec_name"].toString(), probe["codec_name"].toString());
        EXPECT_EQ(object["frame_rate"].toString(), probe["r_frame_rate"].toString());
        // An untagged stream is spelled differently by ffprobe, as "[0][0][0][0]", so only
        // printable tags are compared.
        if (std::string(c.pszTag).rfind("0x", 0) != 0) {
            EXPECT_EQ(object["codec_tag"].toString(), probe["codec_tag_string"].toString());
        }
    }
}

} // namespace
