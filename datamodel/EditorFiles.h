// The maker's picture and animation editor files (MDF, ANF, XPE, XAN): the
// scrambled 48-byte header of XPE and XAN, and readers that hand out the
// picture or animation bytes a file carries without decoding them. Every
// length in a file is checked against the bytes the file still holds before
// anything is allocated or read. No state; any thread.
#pragma once

#include "sundrix_export.h"

#include "compat/mfc/CArchive.h"
#include "compat/pixmill/PixmillFormats.h"
#include "sdk/CxString.h"

#include <cstdint>
#include <vector>

// 48 bytes, stored scrambled as a whole.
struct EDITOR_FILE_HEAD
{
    char szType[4]; // "XPE" or "XAN"
    DWORD dwVersion;
    char szTool[32];
    DWORD dwDataSize; // bytes of PNG data behind the header
    DWORD dwRandom;
};
static_assert(sizeof(EDITOR_FILE_HEAD) == 48);

inline constexpr DWORD kEditorHeadVersion = 0x10021000;
inline constexpr DWORD kEditorHeadVersionOld = 0x10020000;
inline constexpr DWORD kEditorFileVersion7 = 0x00070000;
inline constexpr DWORD kEditorFileVersion8 = 0x00080000;
inline constexpr char16_t kMdfToolText[] = u"VX-Sketchery (MDF)";
inline constexpr char16_t kAnfToolText[] = u"VX-Motionsmith (ANF)";
inline constexpr char kXpeToolText[] = "QEV-Tintwork (xPE)";
inline constexpr char kXanToolText[] = "QEV-Motionsmith (xAN)";

// dwDataSize of a valid header, else -1. head holds the headLen (0 to 48)
// bytes the caller already read from the archive; the rest is read here.
// The archive's file must be longer than 48 bytes.
SUNDRIX_EXPORT int CheckFormatXPE(CArchive& ar, const BYTE* pHead, int nHeadLen);
SUNDRIX_EXPORT int CheckFormatXAN(CArchive& ar, const BYTE* pHead, int nHeadLen);
// Writes the scrambled header; false, writing nothing, when this process
// cannot have the codec's encoder (a header it could not read back).
SUNDRIX_EXPORT bool SaveHeadFormatXPE(CArchive& ar, DWORD dwDataSize);
SUNDRIX_EXPORT bool SaveHeadFormatXAN(CArchive& ar, DWORD dwDataSize);

// The picture inside an editor file, still encoded: PNG, or a BMP file made
// from the packed bitmap of an MDF of version 7.
struct EditorPicture
{
    std::int32_t format = CXIMAGE_FORMAT_PNG;
    std::vector<std::uint8_t> bytes;
};

// format is the file's code (11 to 14). False for a file that cannot be
// opened, is too short, or has a wrong version, tool text, header or size.
SUNDRIX_EXPORT bool ReadEditorPicture(const char16_t* path, std::int32_t format, EditorPicture& out);
SUNDRIX_EXPORT bool ReadEditorPicture(CFile& file, std::int32_t format, EditorPicture& out);

// The GIF bytes of an ANF or XAN file (told apart by the first word); empty
// when the file holds none. False when the header is rejected or the
// animation runs past the end of the file.
SUNDRIX_EXPORT bool ReadEditorAnimation(CFile& file, std::vector<std::uint8_t>& gif);

// Writes the GIF part of an ANF or XAN file to strDest as it is. TRUE when
// the header was accepted and the animation (when there is one) was written.
SUNDRIX_EXPORT BOOL GIFFileFmAniDataFile(const CxString& strSrc, const CxString& strDest);
