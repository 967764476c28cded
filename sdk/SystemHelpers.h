// Process-level helpers: the library's random generator, file mapping, the
// running program's folder and name, and message boxes (shown through the
// compat hook, which the GUI layer replaces; without it a box is logged to
// the standard error stream and answered with its default button).
// Any thread; GetRandom and SetRandomSeed share one seed per process.
#pragma once

#include "basaltu_export.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"

#include "sdk/CxStringFwd.h"

// Access bits of MapFileToMemory.
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kGenericWrite = 0x40000000;

BASALTU_EXPORT void SetRandomSeed(DWORD seed);
// seed = (seed × 1103515245 + 12345) mod 2^31, returned.
BASALTU_EXPORT LONG GetRandom();

// With kGenericWrite: open or create for reading and writing; else an
// existing file read-only. *size 0 (or a null size) maps the whole file and
// writes its size back; a write view larger than the file extends it.
// Null on any failure. The descriptor form leaves the caller's descriptor open.
BASALTU_EXPORT void* MapFileToMemory(const char16_t* path, DWORD access, DWORD* size);
BASALTU_EXPORT void* MapFileToMemory(int fd, DWORD access, DWORD* size);
BASALTU_EXPORT int UnmapFileFromMemory(void* view);

// The running program's folder (no trailing separator) or file name, cut to
// size - 1 units; the full length is returned. Separators are "/".
BASALTU_EXPORT int GetCurrentExecPath(char16_t* buffer, int size);
BASALTU_EXPORT int GetCurrentExecFileName(char16_t* buffer, int size);
BASALTU_EXPORT int GetCurrentExecPath(CxString& path);
BASALTU_EXPORT int GetCurrentExecFileName(CxString& name);

// A system-modal warning box captioned with the program's file name; the
// message is formatted as CxString::Format does, cut to 262 units.
BASALTU_EXPORT int MessageBoxFmt(UINT type, const char16_t* format, ...);
// seconds 0: an ordinary box. Otherwise the box ends by itself with 0 after
// that many seconds; with countdown its caption shows the seconds remaining.
BASALTU_EXPORT int MessageBoxTime(
    DWORD owner, const char16_t* text, const char16_t* caption, UINT type, UINT seconds, bool countdown);

// Width in pixels of text in the window's font (the screen's for a null
// window), measured by the GUI layer's handler (compat/win/TextWidthHook.h);
// without one, estimated from the characters. 0 for a null or empty text.
BASALTU_EXPORT int GetTextWidthPixel(const char16_t* text, HWND window);
