/*
 * Sends message boxes through one replaceable sink shared by the process. The sink's signature has
 * no place for a reason, so MessageBoxReasonA leaves it in a thread-local pointer that the sink
 * reads through MessageBoxReason while it runs.
 */
#include "platform/win32/msgbox.h"

#include <cstdio>
#include <utility>

namespace {
// Borrowed, not copied: the caller's reason text must live until the sink returns.
thread_local const char* t_pszReason = "";

int DefaultSink(HWND, const char* pszText, const char*, UINT uType)
{
    if (*t_pszReason)
        std::fprintf(stderr, "%s: %s\n", pszText ? pszText : "", t_pszReason);
    else
        std::fprintf(stderr, "%s\n", pszText ? pszText : "");
    std::fflush(stderr);
    return (uType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

win32::MessageBoxSink& Sink()
{
    // Built on first use, so a box shown during static initialisation still finds a sink.
    static win32::MessageBoxSink s_sink = DefaultSink;
    return s_sink;
}
} // namespace

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    return MessageBoxReasonA(hWnd, lpText, nullptr, lpCaption, uType);
}

int MessageBoxReasonA(HWND hWnd, LPCSTR lpText, LPCSTR lpReason, LPCSTR lpCaption, UINT uType)
{
    // A box's modal loop can run code that shows another box: each sees its own reason.
    struct ReasonScope {
        // Put back by the destructor, so the outer reason returns even if the sink throws.
        const char* pszOuter;
        ~ReasonScope() { t_pszReason = pszOuter; }
    } scope{std::exchange(t_pszReason, lpReason ? lpReason : "")};
    return Sink()(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "", uType);
}

namespace win32 {
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    if (!sink)
        sink = DefaultSink;
    return std::exchange(Sink(), std::move(sink));
}

const char* MessageBoxReason() { return t_pszReason; }
} // namespace win32
