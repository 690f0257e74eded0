// MessageBoxA and the replaceable sink behind it.
//
// The AVI reader and writer report failures with an ownerless message box, and they run both in
// the program and in mendo-batch. So every box goes through one sink: the framework installs a
// Qt message box, mendo-batch keeps the default (the text on standard error), and tests install
// a recorder.
//
// A failure's box can carry a reason beside its text: the text stays exactly what it always was
// (it names the step that failed, and callers look for it), the reason says in plain words what
// was wrong. The Qt box shows it as its secondary text, standard error after ": " on the text's
// own line.
#pragma once

#include <functional>

#include "platform/win32/windef.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONHAND = MB_ICONERROR;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONMASK = 0x000000F0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
// A box with a reason under its text; an empty or null reason is a plain MessageBoxA.
int MessageBoxReasonA(HWND hWnd, LPCSTR lpText, LPCSTR lpReason, LPCSTR lpCaption, UINT uType);

namespace win32 {
using MessageBoxSink = std::function<int(HWND hWnd, const char* pszText, const char* pszCaption, UINT uType)>;
// Installs a sink and returns the one it replaces. An empty sink restores the default, which
// writes the text on standard error and answers as a user who accepts (IDOK, or IDYES).
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);
// While a sink runs: the reason of the box it is asked to show, "" for a box without one.
const char* MessageBoxReason();
} // namespace win32
