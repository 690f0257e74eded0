/*
 * Writes assertion failures and trace text to standard error. AssertFailed ends its line and
 * flushes before aborting, while a trace format must bring its own newline.
 */
#include "platform/win32/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace win32 {

void AssertFailed(const char* pszModule, const char* pszExpr, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "%s: %s (%s:%d)\n", pszModule, pszExpr, pszFile, nLine);
    std::fflush(stderr);
    std::abort();
}

void TraceLine(const char* pszFormat, ...)
{
    std::va_list args;
    va_start(args, pszFormat);
    std::vfprintf(stderr, pszFormat, args);
    va_end(args);
}

} // namespace win32
