// Debug assertions and trace lines.
//
// An assertion names the module it guards and the expression, as "dib: !IsEmpty()"; in a debug
// build a failure reports that line on standard error and aborts. Release builds compile both
// away; callers guarantee what the assertions check.
#pragma once

namespace win32 {
[[noreturn]] void AssertFailed(const char* pszModule, const char* pszExpr, const char* pszFile, int nLine);
void TraceLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
} // namespace win32

#ifndef NDEBUG
#define MENDO_ASSERT(module, expr) \
    ((expr) ? static_cast<void>(0) : ::win32::AssertFailed(module, #expr, __FILE__, __LINE__))
#define TRACE(...) ::win32::TraceLine(__VA_ARGS__)
#else
#define MENDO_ASSERT(module, expr) static_cast<void>(0)
#define TRACE(...) static_cast<void>(0)
#endif
