// The pictures' records in the application record store (one per picture of
// an album: key, album, meta texts, time and a search text), the folder
// listing the views and the records share, and the small name helpers of the
// views' sorting. Host UI thread, except ListFolderFiles and the name
// helpers, which any thread may call.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/store/ShelfStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mediashelf {

inline constexpr char16_t kPhotoKeySeparator[] = u"@qorv@";

// "<album folder>@qorv@<name>", trimmed and lower-cased.
MEDIASHELF_EXPORT std::u16string PhotoRecordKey(const CFunItemInfo& node, const std::u16string& name);
// The name without its extension and the two meta texts, trimmed and
// lower-cased.
MEDIASHELF_EXPORT std::u16string PhotoSearchText(
    const std::u16string& name, const std::u16string& meta1, const std::u16string& meta2);

// Stores the record of the picture name of node's album; false when the
// record store refused it.
MEDIASHELF_EXPORT bool SetPhotoRecord(const CFunItemInfo& node, const std::u16string& name, const std::u16string& meta1,
    const std::u16string& meta2, std::int64_t time);
// Deletes the record of name, or with an empty name the record of every
// picture (filter) in the node's data folder. The last deletion's result.
MEDIASHELF_EXPORT bool DeletePhotoRecords(
    const StoreLayout& layout, const CFunItemInfo& node, const std::u16string& name, const std::u16string& filter);
// The full paths of the pictures whose records hold text, in albums of the
// tree below root (album: that album's folder text only; empty: all). A
// record whose album is no longer in the tree, or whose name is not a single
// file name, is left out. False when the search could not run.
MEDIASHELF_EXPORT bool SearchPhotoRecords(const StoreLayout& layout, const CFunItemInfo& root,
    const std::u16string& text, const std::u16string& album, std::vector<std::u16string>& out);

// The regular files of folder matching filter ("*.*", "*.jpg", or patterns
// joined by ";", extensions matched without case), names in ascending order;
// with fullPaths each is folder + "/" + name.
MEDIASHELF_EXPORT void ListFolderFiles(
    const std::u16string& folder, const std::u16string& filter, std::vector<std::u16string>& out, bool fullPaths);

// Whether name matches filter as ListFolderFiles matches it.
MEDIASHELF_EXPORT bool MatchesFilter(const std::u16string& name, const std::u16string& filter);

// "name.ext" <-> "name" U+0001 "ext", so that a sort orders names before
// extensions; a name without extension comes back without a dot.
MEDIASHELF_EXPORT void SplitFileExtensions(std::vector<std::u16string>& names);
MEDIASHELF_EXPORT void JoinFileExtensions(std::vector<std::u16string>& names);

} // namespace mediashelf
