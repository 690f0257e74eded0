#include "codecs/librarylog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "codecs/ffmpeg.h"

namespace avifile {
namespace {

// The log's lines as they come together: libav* hands a line over in pieces at times (a message
// without its newline, then the rest), and from any of a codec's threads.
struct LogLines {
    std::mutex mutex;
    std::string strPrefix;
    std::string strLine;    // the pieces of the line not yet ended
    int nPrintPrefix = 1;   // av_log_format_line2's note of whether a new line starts
};

// Never destroyed: a codec's thread may still log while the process exits.
LogLines& Lines()
{
    static LogLines* s_pLines = new LogLines;
    return *s_pLines;
}

void WriteLibraryLog(void* pContext, int nLevel, const char* pszFormat, va_list args)
{
    if (nLevel > av_log_get_level())
        return;
    LogLines& lines = Lines();
    const std::lock_guard<std::mutex> lock(lines.mutex);
    char szPiece[1024];
    va_list argsCopy;
    va_copy(argsCopy, args);
    const int nLength = av_log_format_line2(pContext, nLevel, pszFormat, argsCopy, szPiece, sizeof(szPiece),
                                            &lines.nPrintPrefix);
    va_end(argsCopy);
    if (nLength < 0)
        return;
    lines.strLine += szPiece;
    // A piece longer than the buffer loses its end, and with it the newline that ends its line.
    if (std::size_t(nLength) >= sizeof(szPiece) && lines.nPrintPrefix && lines.strLine.back() != '\n')
        lines.strLine += '\n';
    for (std::size_t nEnd; (nEnd = lines.strLine.find('\n')) != std::string::npos;) {
        const std::string strWhole = lines.strPrefix + lines.strLine.substr(0, nEnd + 1);
        std::fwrite(strWhole.data(), 1, strWhole.size(), stderr);
        lines.strLine.erase(0, nEnd + 1);
    }
}

} // namespace

void SetLibraryLog(LibraryLog level, const char* pszPrefix)
{
    static std::once_flag s_once;
    std::call_once(s_once, [&] {
        if (level == LibraryLog::Quiet) {
            av_log_set_level(AV_LOG_QUIET);
            return;
        }
        Lines().strPrefix = pszPrefix ? pszPrefix : "";
        av_log_set_callback(&WriteLibraryLog);
        av_log_set_level(AV_LOG_WARNING);
    });
}

} // namespace avifile
