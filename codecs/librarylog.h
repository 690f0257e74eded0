// What of libav*'s own log reaches the user: nothing, unless a program asks for it.
#pragma once

namespace avifile {

// Quiet: nothing. Warnings: the libraries' warnings and errors (a damaged frame, a setting an
// encoder refuses), which say what went wrong without their notes on every stream they open.
enum class LibraryLog { Quiet, Warnings };

// Sets, once for the process, what of the libraries' own log goes to standard error, each line
// whole and after pszPrefix (the program's "mendo-batch: "), the library's own "[ffv1 @ 0x...]"
// after it. The first call decides; later ones change nothing. The codecs call it with Quiet
// before anything of the libraries opens (QuietLibraryLog), so a program that wants the log
// asks before its first Open.
void SetLibraryLog(LibraryLog level, const char* pszPrefix);

} // namespace avifile
