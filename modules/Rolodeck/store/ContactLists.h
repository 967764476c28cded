// The document's lists: doubly linked, holding their elements by value, so a
// node stays put while other nodes come and go (pending changes point at
// nodes). Insertion order is the order of display, export and storage.
#pragma once

#include "datamodel/CAccount.h"
#include "datamodel/CGroup.h"
#include "datamodel/CPersonalInfo.h"

#include <list>

namespace rolodeck {

using ContactList = std::list<CPersonalInfo>;
using AccountList = std::list<Pim::CAccount>;
using GroupList = std::list<Pim::CGroup>;

// Flag words of a contact as the module uses them.
constexpr DWORD kFlagClean = 0;
constexpr DWORD kFlagChanged = 0x01;
constexpr DWORD kFlagPhoto = 0x40;
constexpr DWORD kFlagChangedPhoto = 0x41;
constexpr DWORD kFlagDeleted = 32;
constexpr DWORD kNoHandle = 0xFFFFFFFF;
constexpr CINFO_TYPE kPhotoField = 0xFE50;

} // namespace rolodeck
