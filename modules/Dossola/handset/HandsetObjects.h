// The handset pane's records of the phone's folders and files: each wraps
// the engine's file object as the relay carries it, with the folder it
// belongs to. The pane owns them for its life; lists elsewhere only point.
// Host UI thread.
#pragma once

#include "dossola_export.h"

#include "datamodel/PayloadObjects.h"

#include <optional>
#include <string>
#include <vector>

namespace dossola {

using relay::ME_FMOBJ;

inline constexpr int kObjFile = 1;
inline constexpr int kObjFolder = 2;

// Folder and file permission bits.
inline constexpr std::uint32_t kPermListed = 0x01;
inline constexpr std::uint32_t kPermReceive = 0x02;
inline constexpr std::uint32_t kPermDelete = 0x04;
inline constexpr std::uint32_t kPermRename = 0x08;
inline constexpr std::uint32_t kPermNewFolder = 0x10;

// Storage kinds whose handles are PC paths.
inline constexpr std::uint32_t kModulePcFile = 11;
inline constexpr std::uint32_t kModulePcFolder = 12;

// A file object with the defaults the engine expects of one made here:
// times, name limits and selection limits -1 ("none"), all else empty.
inline ME_FMOBJ NewFmObj()
{
    ME_FMOBJ o;
    o.tDate = 0xFFFFFFFFu;
    o.nMaxFolderNameCLen = o.nMaxFolderNameWLen = 0xFFFFFFFFu;
    o.nMaxULMultiSelObj = o.nMaxDLMultiSelObj = 0xFFFFFFFFu;
    o.tmPlayTime = o.nYear = 0xFFFFFFFFu;
    return o;
}

class CHandSetFile;

class CHandSetFolder
{
public:
    ME_FMOBJ obj = NewFmObj();
    CHandSetFolder* parent = nullptr; // none for the root
    bool listed = false;
    std::vector<CHandSetFile*> files; // not owned
    std::vector<CHandSetFolder*> children; // the folder tree, in display order; not owned
};

class DOSSOLA_EXPORT CHandSetFile
{
public:
    // The attributes and date columns, made from obj when first asked for:
    // a folder of thousands of files is listed long before more than a
    // screenful of its rows is painted.
    const std::u16string& attributeText() const;
    const std::u16string& dateText() const;

    ME_FMOBJ obj = NewFmObj();
    CHandSetFolder* folder = nullptr;
    bool selected = false; // the row's selection in the handset list

private:
    mutable std::optional<std::u16string> m_attributeText;
    mutable std::optional<std::u16string> m_dateText;
};

} // namespace dossola
