// Records every program of the suite shares through the shared state: the
// progress record of long transfers, the phone capability record, the
// agent's description and the connection capability. Byte layouts are fixed
// (offsets checked below) because other processes read them. Plain values.
#pragma once

#include "commonry_export.h"

#include <cstddef>
#include <cstdint>

// Progress of a long transfer; the cancel byte is written by other processes.
// The engine counts the items of a long read or update session in the words
// from 260 (totals, then counts: items written, items deleted) and tells in
// nCurMemory which store it counts (-1 none; 1 the handset or the calendar).
struct COMMUNICATION_INFO_DATA
{
    char16_t szItemName[128]; // 0
    std::int32_t reserved0; // 256
    std::int32_t nItemTotal; // 260
    std::int32_t nDeleteTotal; // 264
    std::int32_t nItemCount; // 268
    std::int32_t nDeleteCount; // 272
    std::uint8_t bCancel; // 276
    std::uint8_t reserved1[3];
    std::int32_t nCurMemory; // 280
    std::uint8_t bSending; // 284: 1 sending, 0 receiving
    std::uint8_t bLargePayload; // 285
    std::uint8_t reserved2[2];
    std::uint32_t nTotalBytes; // 288: 10 + payload length
    std::uint32_t nDoneBytes; // 292
};
static_assert(sizeof(COMMUNICATION_INFO_DATA) == 296);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nItemTotal) == 260);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nDeleteTotal) == 264);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nItemCount) == 268);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nDeleteCount) == 272);
static_assert(offsetof(COMMUNICATION_INFO_DATA, bCancel) == 276);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nCurMemory) == 280);
static_assert(offsetof(COMMUNICATION_INFO_DATA, bSending) == 284);
static_assert(offsetof(COMMUNICATION_INFO_DATA, bLargePayload) == 285);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nTotalBytes) == 288);
static_assert(offsetof(COMMUNICATION_INFO_DATA, nDoneBytes) == 292);

// The agent's description as the capability record takes it.
struct AGENT_INFO
{
    std::uint32_t dwSize; // 0
    char16_t szBrand[100]; // 4
    char16_t szManufacturer[101]; // 204
    char16_t szModel[101]; // 406
    char16_t szDeviceId[101]; // 608
    char16_t szSysVersion[101]; // 810
    std::uint32_t nVersionNumber; // 1012
    char16_t szAgentVersion[102]; // 1016
    std::uint32_t nVersionCode; // 1220
    std::uint32_t reserved; // 1224
    std::uint32_t nNumber2; // 1228
};
static_assert(offsetof(AGENT_INFO, szManufacturer) == 204);
static_assert(offsetof(AGENT_INFO, szModel) == 406);
static_assert(offsetof(AGENT_INFO, szDeviceId) == 608);
static_assert(offsetof(AGENT_INFO, szSysVersion) == 810);
static_assert(offsetof(AGENT_INFO, nVersionNumber) == 1012);
static_assert(offsetof(AGENT_INFO, szAgentVersion) == 1016);
static_assert(offsetof(AGENT_INFO, nVersionCode) == 1220);
static_assert(offsetof(AGENT_INFO, nNumber2) == 1228);

// Entries of the phone's capability tables. Words are named as the modules
// count them, from 1.
struct IMG_CAP_INFO
{
    std::uint32_t nKind; // 1
    std::uint32_t dwOptions; // 2
    std::uint32_t nDepth; // 3
    std::uint32_t dwFormats; // 4
    std::uint32_t nMaxConvertSize; // 5: largest converted upload
    std::uint32_t nMaxFileSize; // 6: largest file upload, 0 none
    std::uint32_t dwFunctions; // 7
    std::uint32_t nDataType; // 8: 1 raw pixels
    std::uint32_t reserved1[3]; // 9
    std::int32_t nTextNumber; // 12: names the kind; negative: not shown
    std::uint32_t nWidth; // 13
    std::uint32_t nHeight; // 14
    std::uint32_t reserved2[2]; // 15
    std::uint32_t dwNameSelect[2]; // 17, 18
    char16_t szName[32];
};
static_assert(sizeof(IMG_CAP_INFO) == 136);

struct VIDEO_CAP_INFO
{
    std::uint32_t nKind; // 1
    std::uint32_t dwOptions; // 2
    std::uint32_t dwFunctions; // 3
    std::uint32_t dwFormats; // 4
    std::uint32_t nMaxFileSize; // 5
    std::uint32_t reserved1[7]; // 6
    std::int32_t nTextNumber; // 13
    std::uint32_t nWidth; // 14
    std::uint32_t nHeight; // 15
    std::uint32_t reserved2; // 16
    char16_t szName[32];
};
static_assert(sizeof(VIDEO_CAP_INFO) == 128);

// Melody (ring tone and music) kinds.
struct xMDY_CAP_INFO
{
    std::uint32_t nKind;
    std::uint32_t dwFormats; // 0x2000 MP3
    std::uint32_t dwEffects;
    std::uint32_t nMaxFileSize;
    std::int32_t nTextNumber;
    std::uint32_t reserved[3];
    char16_t szName[32];
};
static_assert(sizeof(xMDY_CAP_INFO) == 96);

// The file manager's rules.
struct FMGR_CAP_INFO
{
    std::uint32_t bTypeSizeLimits; // 0
    std::uint32_t bTypeNameLimits; // 1
    std::uint32_t reserved1; // 2
    std::uint32_t nSameNamePolicy; // 3: 0, 4, 8 refuse; 1 keep both; 2 replace
    std::uint32_t bJarWithJad; // 4
    std::uint32_t reserved2; // 5
    std::uint32_t dwWarningMask; // 6
    std::uint32_t reserved3; // 7
};
static_assert(offsetof(FMGR_CAP_INFO, dwWarningMask) == 24);

// One file type: "NULL" ends a table, "*" is any type.
struct FMGR_FILETYPE_CAP
{
    char16_t szExtName[6];
    std::uint32_t dwMaxULsize;
    std::uint32_t nFileNameCLen;
    std::uint32_t nFileNameWLen;
};
static_assert(sizeof(FMGR_FILETYPE_CAP) == 24);

// The file-transfer block's part of the record.
struct FL_CAP_INFO
{
    std::uint32_t dwFlags;
    std::uint32_t nMaxFileSize;
    std::uint32_t reserved[2];
};

struct FL_PL_CAP_INFO
{
    std::uint32_t nMaxPLItem;
    std::uint32_t nMaxDragItem;
    std::uint32_t nMaxRegisterToPL;
    char16_t szRegisterType[64];
    std::uint32_t dwDevice;
    std::uint32_t dwCompareRule;
    std::uint32_t nMaxPLNameCLen;
    std::uint32_t nMaxPLNameWLen;
    std::uint32_t dwRemainMemSizeToWarning;
};

struct CAL_CAP_INFO
{
    std::uint32_t nKind; // 1: 3 appointments
    std::uint32_t dwFlags; // 2
    std::uint32_t nMaxEntries; // 3
    std::uint32_t reserved1[2]; // 4
    std::uint32_t dwFieldMask; // 6
    std::uint32_t reserved2[2]; // 7
};

// The phone's capability record (880 bytes). Its tables (images, melodies,
// videos, file types, playlists, calendar kinds) are too large for it: they
// live beside it in the shared state, and the getters read them there, so
// they answer for g_cap whichever copy of the record they are called on. A
// missing, short or damaged table reads as "no capability".
struct ME_CAPABILITY
{
    std::uint32_t dwCapFlags; // 0: bit 3 offers phone-book synchronisation
    char16_t szModel[64]; // 4
    char16_t szModelName[64]; // 132
    char16_t szDeviceId[20]; // 260
    char16_t szReserved1[20]; // 300
    char16_t szSysVersion[48]; // 340
    char16_t szVendor[32]; // 436
    std::uint32_t dwFeatureFlags; // 500: bit 29 letter case of phone characters, bit 11 no name order
    std::uint32_t reserved6; // 504
    // 508: 0x10 the engine counts a calendar update in the progress record
    // and the update cannot be stopped midway; 0x100 the phone's calendar
    // is replaced whole rather than paired.
    std::uint32_t dwSyncFlags;
    std::uint32_t nBatterySupport; // 512
    std::uint32_t nSignalSupport; // 516
    std::uint32_t nAgentVersionNumber; // 520
    std::uint32_t nAgentVersionCode; // 524
    std::uint32_t reserved2[4]; // 528
    std::uint32_t nLimits[9]; // 544: contacts capacity first; 564 message segments
    std::uint32_t reserved3; // 580
    char16_t szValidPhoneChars[64]; // 584
    std::uint32_t reserved4[23]; // 712
    // 804: 0x01 moves, 0x02 copies, 0x08 total and 0x10 free space can be
    // asked, 0x10000 refresh after upload, 0x40000 restart note, 0x80000 one
    // bracket per upload, 0x1000000 and 0x2000000 host commands.
    std::uint32_t dwFmgrFlags;
    std::uint32_t nMaxFileSize; // 808
    std::uint32_t nMaxFileNameCLen; // 812
    std::uint32_t nMaxFileNameWLen; // 816: 0 wide names refused
    std::uint32_t nMaxPathLen; // 820
    std::uint32_t reserved5[14]; // 824

    COMMONRY_EXPORT void SetAgentInfo(const AGENT_INFO& info);

    COMMONRY_EXPORT int GetImgCapCount() const;
    COMMONRY_EXPORT bool GetImgCapByIndex(int index, IMG_CAP_INFO* out) const;
    // The entry of a kind id: its index, -1 when the phone lacks the kind.
    COMMONRY_EXPORT int GetImgCap(std::uint32_t kind, IMG_CAP_INFO* out) const;
    // False for a kind the phone lacks. Function bits are dwFunctions; the
    // set-as bits (wallpaper 0x10, startup logo 0x08, ...) are dwOptions.
    COMMONRY_EXPORT bool IsImgCapFunEnable(std::uint32_t kind, std::uint32_t bit) const;
    COMMONRY_EXPORT bool IsImgCapSetLogoEnable(std::uint32_t kind, std::uint32_t bit) const;
    // True when the kind can be set as any logo.
    COMMONRY_EXPORT bool IsImgCapSupportLogoFun(std::uint32_t kind) const;
    // The descriptor's function-button bits the image kinds switch on:
    // 0x00800000 for a kind with format bit 0x10000000, 0x00001000 for one
    // with option bit 0x04000000.
    COMMONRY_EXPORT std::uint32_t GetImgCapButtons() const;
    COMMONRY_EXPORT int GetMdyCapCount() const;
    COMMONRY_EXPORT bool GetMdyCapByIndex(int index, xMDY_CAP_INFO* out) const;
    COMMONRY_EXPORT int GetMdyCap(std::uint32_t kind, xMDY_CAP_INFO* out) const;
    static std::uint32_t GetSupportFmt(const xMDY_CAP_INFO& info) { return info.dwFormats; }
    static std::uint32_t GetSpecEffCap(const xMDY_CAP_INFO& info) { return info.dwEffects; }
    COMMONRY_EXPORT int GetVideoCapCount() const;
    COMMONRY_EXPORT bool GetVideoCapByIndex(int index, VIDEO_CAP_INFO* out) const;
    COMMONRY_EXPORT int GetVideoCap(std::uint32_t kind, VIDEO_CAP_INFO* out) const;
    COMMONRY_EXPORT bool IsVideoCapFunEnable(std::uint32_t kind, std::uint32_t bit) const;

    COMMONRY_EXPORT bool GetFLCap(FL_CAP_INFO* out) const;
    COMMONRY_EXPORT int GetFLFileTypeCount() const;
    COMMONRY_EXPORT bool GetFLFileTypeAttr(int index, FMGR_FILETYPE_CAP* out) const;
    COMMONRY_EXPORT int GetFLPLCapCount() const;
    COMMONRY_EXPORT bool GetFLPLCapInfo(int index, FL_PL_CAP_INFO* out) const;

    COMMONRY_EXPORT bool GetFmgrCap(FMGR_CAP_INFO* out) const;
    COMMONRY_EXPORT int GetFmgrFileAttrCount() const;
    COMMONRY_EXPORT bool GetFmgrFileAttr(int index, FMGR_FILETYPE_CAP* out) const;

    COMMONRY_EXPORT bool GetCalCapByType(std::uint32_t kind, CAL_CAP_INFO* out) const;
};
static_assert(sizeof(ME_CAPABILITY) == 880);
static_assert(offsetof(ME_CAPABILITY, szModelName) == 132);
static_assert(offsetof(ME_CAPABILITY, szDeviceId) == 260);
static_assert(offsetof(ME_CAPABILITY, szSysVersion) == 340);
static_assert(offsetof(ME_CAPABILITY, szVendor) == 436);
static_assert(offsetof(ME_CAPABILITY, dwFeatureFlags) == 500);
static_assert(offsetof(ME_CAPABILITY, dwSyncFlags) == 508);
static_assert(offsetof(ME_CAPABILITY, nBatterySupport) == 512);
static_assert(offsetof(ME_CAPABILITY, nSignalSupport) == 516);
static_assert(offsetof(ME_CAPABILITY, nLimits) == 544);
static_assert(offsetof(ME_CAPABILITY, szValidPhoneChars) == 584);
static_assert(offsetof(ME_CAPABILITY, dwFmgrFlags) == 804);
static_assert(offsetof(ME_CAPABILITY, nMaxPathLen) == 820);

// The two templates every process composes contact names with: the SIM
// one from byte 0 (at most 39 characters) and the handset one from byte 80.
// The launcher panel sets them.
struct NAMEORDER_INFO
{
    char16_t sim[40];
    char16_t handset[40];
};
static_assert(offsetof(NAMEORDER_INFO, handset) == 80);

struct CONN_CAP_INFO
{
    std::uint32_t dwWords[2]; // 0: supported links; 1: the link in use
};
