// Path texts: split, join and check file and folder names. No state; any
// thread.
//
// Separators: callers write Windows-shaped paths ("C:\dir\f.txt",
// "\\server\share\f") as well as Linux paths ("/home/u/f.txt"), so every
// helper splits at both "\" and "/". Where a helper adds a separator it uses
// the one the text already has (the first found); a text without any gets
// "\" when it has a drive part ("C:") and "/" otherwise. A leading "/" is the
// Linux root and counts as a rooted path, like a drive root. Functions that
// touch the filesystem turn every "\" into "/" first (see FolderHelpers.h).
#pragma once

#include "basaltu_export.h"
#include "sdk/CxString.h"

BASALTU_EXPORT bool IsPathSeparator(char16_t c);

// After the last separator; the whole text when there is none.
BASALTU_EXPORT CxString GetFileName(const char16_t* path);
// GetFileName without its last "." and what follows.
BASALTU_EXPORT CxString GetFileNameOnly(const char16_t* path);
// After the last "." of the whole text (folders included); empty when none.
BASALTU_EXPORT CxString GetFileType(const char16_t* path);
// The first two units when the first ":" stands at index 1; else empty.
BASALTU_EXPORT CxString GetFileDrive(const char16_t* path);
// The folder part. With drive: a drive-root file gives "C:\", a one-level
// relative path "dir\", a bare name "", a file in "/" gives "/". Without
// drive: the same with the drive cut off, "\" (or "/") when nothing is left.
BASALTU_EXPORT CxString GetFilePath(const char16_t* path, bool withDrive = true);

// Trims spaces and trailing separators. A drive path ("C:" gets "\"), a
// network path ("\\server" gets "\") or an absolute Linux path gives 1;
// anything else is left as it came and gives 0.
BASALTU_EXPORT int TransToPathFormat(CxString& folder);
// folder and name joined with one separator; an empty folder gives name
// unchanged, a folder that is not a drive, network or absolute path gives "".
BASALTU_EXPORT CxString ToFullPathName(const char16_t* folder, const char16_t* name);

// A usable file name: not empty, a name part before its extension, none of
// \ : / * ? " < > |, no control characters, and not "..".
BASALTU_EXPORT int CheckFileNameOnly(const char16_t* name);
// Every component of a rooted path passes CheckFileNameOnly.
BASALTU_EXPORT int CheckFilePathName(const char16_t* path);
