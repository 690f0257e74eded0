#include "platform/win32/msgbox.h"

#include <cstdio>
#include <utility>

namespace {
int DefaultSink(HWND, const char* pszText, const char*, UINT uType)
{
    std::fprintf(stderr, "%s\n", pszText ? pszText : "");
    std::fflush(stderr);
    return (uType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

win32::MessageBoxSink& Sink()
{
    static win32::MessageBoxSink s_sink = DefaultSink;
    return s_sink;
}
} // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    return Sink()(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "", uType);
}

namespace win32 {
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    if (!sink)
        sink = DefaultSink;
    return std::exchange(Sink(), std::move(sink));
}
} // namespace win32
