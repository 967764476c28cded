/*
 * Answers two questions about a numbered operation of the phone object: what it is called, and
 * what the base phone replies when a phone kind does not provide it. Both answers come from
 * constant data, the names from an array indexed by slot and the replies from a switch on the same
 * number. The two are kept by hand and do not check each other, so a slot that moves must move in
 * both. No operation is run here; the caller gets the reply as a value.
 */
#include "engine/PhoneSlots.h"

namespace engine {

namespace {

// Names of the phone object's operations by slot; nullptr for a slot that
// only has the base default.
constexpr const char* kSlotNames[kPhoneSlotCount] = {
    "~", // 0
    "Connect", // 1
    "Disconnect", // 2
    nullptr, // 3
    nullptr, // 4
    nullptr, // 5
    nullptr, // 6
    nullptr, // 7
    nullptr, // 8
    "OpenMessageSession", // 9
    "CloseMessageSession", // 10
    "ReadFirstMessage", // 11
    "ReadNextMessage", // 12
    "SendShortMessage", // 13
    "SaveMessage", // 14
    "DeleteMessage", // 15
    "SetMessageReadState", // 16
    "GetSmsMemoryStatus", // 17
    "ClaimSmsSlot", // 18
    "ReadPbEntry", // 19
    "WritePbEntry", // 20
    "GetPbMemoryStatus", // 21
    "OpenPbSession", // 22
    "ClosePbSession", // 23
    "ReadFirstContact", // 24
    "ReadNextContact", // 25
    "AddContact", // 26
    "ModifyContact", // 27
    "DeleteContact", // 28
    nullptr, // 29
    "ReadAccounts", // 30
    "ReadGroups", // 31
    "GetSignal", // 32
    "GetBattery", // 33
    "GetCapability", // 34
    "GetOperatorName", // 35
    nullptr, // 36
    "OpenCalendarSession", // 37
    "CloseCalendarSession", // 38
    "ReadFirstCalendarEvent", // 39
    "ReadNextCalendarEvent", // 40
    "AddCalendarEvent", // 41
    "ModifyCalendarEvent", // 42
    "DeleteCalendarEvent", // 43
    "ReadCalendarAccounts", // 44
    "ReadCalendars", // 45
    nullptr, // 46
    nullptr, // 47
    "BeginMelodyList", // 48
    "EndMelodyList", // 49
    "GetFirstMelody", // 50
    "GetNextMelody", // 51
    nullptr, // 52
    nullptr, // 53
    nullptr, // 54
    nullptr, // 55
    nullptr, // 56
    nullptr, // 57
    nullptr, // 58
    nullptr, // 59
    nullptr, // 60
    nullptr, // 61
    nullptr, // 62
    nullptr, // 63
    nullptr, // 64
    "BeginPictureList", // 65
    "EndPictureList", // 66
    "GetFirstPicture", // 67
    "GetNextPicture", // 68
    "GetPicture", // 69
    "AddPicture", // 70
    "ModifyPicture", // 71
    "RemovePicture", // 72
    nullptr, // 73
    nullptr, // 74
    nullptr, // 75
    "SetPictureFolder", // 76
    nullptr, // 77
    nullptr, // 78
    nullptr, // 79
    nullptr, // 80
    nullptr, // 81
    "BeginVideoList", // 82
    "EndVideoList", // 83
    "GetFirstVideo", // 84
    "GetNextVideo", // 85
    "GetVideo", // 86
    "AddVideo", // 87
    "ModifyVideo", // 88
    "RemoveVideo", // 89
    nullptr, // 90
    nullptr, // 91
    nullptr, // 92
    "SetVideoFolder", // 93
    nullptr, // 94
    nullptr, // 95
    nullptr, // 96
    "BeginFileTransfer", // 97
    "EndFileTransfer", // 98
    "GetFtPhoneObject", // 99
    "PutFtPhoneObject", // 100
    "RemoveFtObject", // 101
    "RenameFtObject", // 102
    nullptr, // 103
    nullptr, // 104
    "GetFtSpace", // 105
    "GetFtFreeSpace", // 106
    nullptr, // 107
    nullptr, // 108
    nullptr, // 109
    nullptr, // 110
    "GetFtMediaPath", // 111
    nullptr, // 112
    nullptr, // 113
    nullptr, // 114
    nullptr, // 115
    nullptr, // 116
    nullptr, // 117
    "BeginFileManager", // 118
    "EndFileManager", // 119
    "GetFileObject", // 120
    "PutFileObject", // 121
    "RemoveFileObject", // 122
    "RenameFileObject", // 123
    nullptr, // 124
    nullptr, // 125
    "GetTotalSpace", // 126
    "GetFreeSpace", // 127
    nullptr, // 128
    nullptr, // 129
    nullptr, // 130
    nullptr, // 131
    "GetFileCache", // 132
    nullptr, // 133
    "OpenAppSession", // 134
    "ReadAppHandles", // 135
    "ReadAppProperty", // 136
    "ReadAppIcon", // 137
    "ReadAppPackage", // 138
    "InstallApp", // 139
    "UninstallApp", // 140
    "CloseAppSession", // 141
    "SetMessageSignature", // 142
    "SetMessageTexts", // 143
    "BeginMusicSession", // 144
    "GetMusicFolder", // 145
    "GetSongData", // 146
    "AddSong", // 147
    "AddPlaylist", // 148
    nullptr, // 149
    "ModifyPlaylist", // 150
    "RenamePlaylist", // 151
    "RemoveSong", // 152
    "SetSongAsRingtone", // 153
    "EndMusicSession", // 154
    "ReadAllBookmarks", // 155
    "UpdateAllBookmarks", // 156
    "GetDeviceStats", // 157
    "ProbeNameLengths", // 158
    nullptr, // 159
    nullptr, // 160
    nullptr, // 161
    nullptr, // 162
    nullptr, // 163
    nullptr, // 164
    "LoadMediaPage", // 165
    "OnMediaPageRemoved", // 166
    "BuildPicturePages", // 167
    "BuildMelodyPages", // 168
    "BuildExtraMediaPage", // 169
    "BuildVideoPages", // 170
    "BuildFileRoot", // 171
    "DiscoverAgent", // 172
    "OpenLink", // 173
    "RefreshAfterConnect", // 174
    "ReadDeviceInfo", // 175
    "ReadDeviceInfoAll", // 176
    "ReadContact", // 177
    "ReadContactList", // 178
    "ParseContact", // 179
    "BuildContactData", // 180
    "PutContactElement", // 181
    "ParseTlvElements", // 182
    "IsSupportedContactType", // 183
    "ParseAccounts", // 184
    "ParseGroups", // 185
    "ParseCalendarList", // 186
    "ReadCalendarEvent", // 187
    "ParseCalendarEvent", // 188
    "BuildCalendarEvent", // 189
    "ParseAppHandles", // 190
    "ParseAppProperty", // 191
    "ParseMessageRecord", // 192
    "BuildMessageRecord", // 193
    "ListPhoneFolder", // 194
    "OpenPhoneFile", // 195
    "ReadPhoneFile", // 196
    "WritePhoneFile", // 197
    "UploadPackageFile", // 198
    "MakePhoneFolder", // 199
    "DeletePhonePath", // 200
    "QueryPhoneStorage", // 201
    "BuildFileObjects", // 202
    "ParseStorageInfo", // 203
    "ParseFolderListing", // 204
    "CheckPhoneSpace", // 205
    "ListMediaFolders", // 206
    "ParseMediaFolders", // 207
    "ListMediaFiles", // 208
    "ParseMediaFiles", // 209
    "ParseMediaFileRecord", // 210
    "UploadMediaFile", // 211
    "DeleteMediaFile", // 212
    "BuildMusicRoot", // 213
    nullptr, // 214
    nullptr, // 215
    "ListPlaylists", // 216
    "ParsePlaylists", // 217
    "ListSongs", // 218
    "ParseSongs", // 219
    "ParseSongRecord", // 220
    "UploadSong", // 221
    "CreatePlaylist", // 222
    "AddSongToPlaylist", // 223
    "ClearPlaylist", // 224
    "FindVideoTarget", // 225
    "FindPictureTarget", // 226
    "IsMediaEntry", // 227
    "FindMediaFileByName", // 228
    "ReadMediaFolderPath", // 229
    "ReadStorageStats", // 230
    "ReadAppSizes", // 231
    "FetchBookmarkFile", // 232
};

} // namespace

// The position in the array is the slot number; the numbers at the line ends are only comments, so
// an entry added or dropped in the middle shifts each later name to a wrong slot. kPhoneSlotCount
// fixes the array's size: an entry too many does not compile, while one too few leaves slot 232 as
// nullptr without a complaint. For example, slot 32 gives "GetSignal" and slot 36 gives nullptr.
const char* PhoneSlotName(int slot)
{
    // The range test comes first, so -1 and 233 give nullptr and the array is not read outside 0
    // to 232. A caller cannot tell such a number from a slot without a name, and must expect
    // nullptr before it prints the result.
    return slot >= 0 && slot < kPhoneSlotCount ? kSlotNames[slot] : nullptr;
}

// The reply holds a result, whether a last error belongs to it, and that error. There is no range
// test: numbers from 172 on, and those outside the table, get the default reply. A slot may have
// both a name and a case of its own here, as 144 has, so a name from PhoneSlotName does not tell
// which branch is taken.
SlotDefault BaseSlotDefault(int slot)
{
    switch (slot) {
    case 4: // takes a text and accepts it
    case 133: // session closers that have nothing to close
    case 144:
    case 154:
        // Result 1 with the flag true: the reply carries 0 as its last error, unlike the next
        // group, whose 0 carries nothing.
        return {1, true, 0};
    case 29:
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
        // The last error is no part of this reply: with the flag false the 0 is filler, not a
        // value to store.
        return {0, false, 0};
    case 32: // signal and battery: "unknown"
    case 33:
        // -1 instead of the default 0 keeps an unknown level apart from a real reading of 0.
        return {-1, true, kErrNotSupported};
    default:
        // A slot needs a case above only when its reply differs from this one: result 0 with
        // kErrNotSupported as the last error.
        return {0, true, kErrNotSupported};
    }
}

} // namespace engine
