// Why a call of the AVI file services failed, in plain words for the user.
//
// The calls keep their results (an HRESULT, a null handle or frame); the reason beside them is
// what a person needs to act on: "not an AVI file (it starts with ftyp, an MP4 file)", "the video
// is compressed with the codec 'XYZ1', which this build cannot decode". It never names the file,
// which the caller knows better (as the user gave it). Kept per thread, as errno is.
#pragma once

#include <string>

#include "platform/win32/windef.h"

namespace avifile {

// Each public call starts by clearing the reason; the place that finds the fault sets it. A
// second SetFailure adds nothing: the first fault found is the one the user is told about.
void ClearFailure();
void SetFailure(std::string strReason);
bool HasFailure();
const std::string& Failure();

// The reason for memory that could not be had (a decoder's buffers, a frame, a thread), and
// whether it is the reason this thread has: a reader can then try again with less at once.
inline constexpr const char* kNoMemoryReason = "not enough memory";
void SetNoMemory();
bool FailedForMemory();

// The reason for a save that was not to replace anything and found its target's name taken by a
// file made meanwhile, and whether it is the reason this thread has.
inline constexpr const char* kNameTakenReason = "it appeared while the output was being written; not overwritten";
bool FailedForTakenName();

// A FourCC as a user can type it back: 'MJPG' when printable, else its value in hex.
std::string FourccText(DWORD nFourcc);
// errno as a short phrase, for reading a file ("there is no such file", "permission to read it
// is denied") and for writing one ("its folder does not exist", "the disk is full").
std::string ErrnoText(int nErrno);
std::string WriteErrnoText(int nErrno);

// A file's name as messages print it, so that a newline or an escape sequence in it reaches no
// terminal and no box as such: unchanged when it holds only letters, digits, non-ASCII text and
// "%+,-./:=@_"; else in single quotes, a quote in it as '\'', and each control byte or byte of no
// UTF-8 character written out as $'\n' or $'\033' between the quoted parts, as GNU ls shows
// names: 'miss'$'\n''ing.avi'. bAlways quotes a plain name too ('clip.avi').
std::string QuotedName(const std::string& strName, bool bAlways = false);

} // namespace avifile
