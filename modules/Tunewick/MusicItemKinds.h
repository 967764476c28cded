// The music module's sidebar and list kinds and the flags of its sidebar
// nodes, with the texts its nodes share.
#pragma once

#include "compat/win/WinTypes.h"

namespace tunewick {

enum MUSIC_ITEM_TYPE : int {
    MIT_LIBRARY = 0x1,
    MIT_RECENTLY_ADDED = 0x2,
    MIT_RECENTLY_LISTENED = 0x4,
    MIT_MOST_LISTENED = 0x8,
    MIT_RINGTONE = 0x10,
    MIT_ALBUM_GRID = 0x100,
    MIT_ALBUM = 0x200,
    MIT_FOLDER = 0x400,
    MIT_PLAYLIST = 0x800,
    MIT_HANDSET = 0x1000,
    MIT_HANDSET_FOLDER = 0x4000,
    MIT_SEARCH = 0x8000,
    MIT_ITUNES = 0x10000,
    MIT_ITUNES_PLAYLIST = 0x20000,
    MIT_WMP = 0x40000,
    MIT_WMP_PLAYLIST = 0x80000,
    MIT_PROVIDER = 0x01000000,
    MIT_CUTTER = 0x10000000,
};

// Provider i (0 to 3) has its own kind.
constexpr int providerKind(int index)
{
    return (index + 1) << 24;
}
constexpr bool isHandsetKind(int kind)
{
    return (kind & 0x5000) != 0;
}

constexpr DWORD FIF_SYSTEM = 0x01;
constexpr DWORD FIF_RENAME = 0x02;
constexpr DWORD FIF_DRAG = 0x04;
constexpr DWORD FIF_DROP_NODE = 0x08;
constexpr DWORD FIF_DROP_FILES = 0x10;
constexpr DWORD FIF_DUP_NAMES = 0x40;

// "*.mp3;*.m4a;..." from the module's extension table.
inline constexpr char16_t kMusicFilter[] = u"*.mp3;*.m4a;*.mid;*.midi;*.3gp;*.ogg;*.wav;*.aac;*.mp4;*.wma";
// Characters a playlist or folder name may not hold, and its length limit.
inline constexpr char16_t kForbiddenNameChars[] = u"\\:/*?\"<>|";
constexpr int kNameLimit = 35;

} // namespace tunewick
