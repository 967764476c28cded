/*
 * Keeps one searchable record per picture in the application's record store and lists the picture
 * files of a folder. Writing, deleting and searching meet in the record key, built from the
 * album's folder text and the file name, so the three must go on building it alike. A search goes
 * the other way: the store returns records, their album text is looked up in the node tree, and
 * the node gives the folder for the full path. Listing and filter test share one reading of the
 * filter text.
 */
#include "modules/MediaShelf/store/PhotoRecords.h"

#include "modules/MediaShelf/store/ShelfPaths.h"

#include "compat/commonry/AppDB.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

std::u16string recordText(const CxString& text)
{
    const char16_t* p = text;
    return p ? std::u16string(p) : std::u16string();
}

std::u16string trimmedLower(const std::u16string& text)
{
    return QString::fromStdU16String(text).trimmed().toLower().toStdU16String();
}

std::u16string upperExtension(const std::u16string& name)
{
    // The last dot counts: "a.b.jpg" gives "JPG". A name without a dot gives an empty text.
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return {};
    return QString::fromStdU16String(name.substr(dot + 1)).toUpper().toStdU16String();
}

// The extensions a filter asks for, upper-cased; empty with all set for
// "*", "*.*" or an empty filter.
std::vector<std::u16string> filterExtensions(const std::u16string& filter, bool& all)
{
    std::vector<std::u16string> extensions;
    all = false;
    std::size_t start = 0;
    while (start <= filter.size()) {
        // Without a further ";" the find gives npos and min cuts it to the size, so start ends one
        // past the size and the loop stops. "*.jpg;*.png" (11 characters) is cut at 5 and 11,
        // giving "JPG" and "PNG".
        const auto end = std::min(filter.find(u';', start), filter.size());
        const std::u16string pattern
            = QString::fromStdU16String(filter.substr(start, end - start)).trimmed().toStdU16String();
        const auto dot = pattern.find(u'.');
        if (pattern == u"*" || pattern == u"*.*")
            all = true;
        else if (dot != std::u16string::npos)
            extensions.push_back(
                QString::fromStdU16String(pattern.substr(dot + 1)).trimmed().toUpper().toStdU16String());
        start = end + 1;
    }
    if (filter.empty())
        all = true;
    return extensions;
}

} // namespace

std::u16string PhotoRecordKey(const CFunItemInfo& node, const std::u16string& name)
{
    return trimmedLower(recordText(node.m_strDir) + kPhotoKeySeparator + name);
}

std::u16string PhotoSearchText(const std::u16string& name, const std::u16string& meta1, const std::u16string& meta2)
{
    const auto dot = name.rfind(u'.');
    const std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    // Empty meta texts leave blanks at the end, which the trim takes off. Search texts go through
    // the same trimming and lower-casing, or they would not match.
    return trimmedLower(stem + u" " + meta1 + u" " + meta2);
}

bool SetPhotoRecord(const CFunItemInfo& node, const std::u16string& name, const std::u16string& meta1,
    const std::u16string& meta2, std::int64_t time)
{
    AppDB::PhotoItem item;
    item.key = PhotoRecordKey(node, name);
    item.album = recordText(node.m_strDir);
    // Without meta texts the field stays empty instead of holding a bare separator.
    if (!meta1.empty() || !meta2.empty())
        item.meta = meta1 + kPhotoKeySeparator + meta2;
    // The name is stored in its own case because the key has lost it, and a search builds the file
    // path from it.
    item.name = name;
    item.time = time;
    return GetAppDB()->SetPhotoItem(item, PhotoSearchText(name, meta1, meta2));
}

bool DeletePhotoRecords(
    const StoreLayout& layout, const CFunItemInfo& node, const std::u16string& name, const std::u16string& filter)
{
    AppDB* db = GetAppDB();
    if (!name.empty())
        return db->DeleteItem(PhotoRecordKey(node, name), AppDB::kPhotoKind);
    // The records to delete are found through the files still on disk, so this must run before the
    // data folder is removed. With no matching file the result stays true.
    std::vector<std::u16string> names;
    ListFolderFiles(GetNodeDataPath(layout, &node), filter, names, false);
    bool result = true;
    for (const auto& each : names)
        result = db->DeleteItem(PhotoRecordKey(node, each), AppDB::kPhotoKind);
    return result;
}

bool SearchPhotoRecords(const StoreLayout& layout, const CFunItemInfo& root, const std::u16string& text,
    const std::u16string& album, std::vector<std::u16string>& out)
{
    out.clear();
    std::vector<AppDB::PhotoItem> items;
    if (!GetAppDB()->SearchPhotoItems(trimmedLower(text), album, items))
        return false;
    for (const auto& item : items) {
        const CFunItemInfo* node = FindNodeByDir(root, item.album);
        if (!node)
            continue;
        // Records stored without the name fall back on the key's lower-cased one.
        std::u16string name = item.name;
        if (name.empty()) {
            const auto at = item.key.find(kPhotoKeySeparator);
            if (at != std::u16string::npos)
                name = item.key.substr(at + std::char_traits<char16_t>::length(kPhotoKeySeparator));
        }
        // The name comes from the store and is joined to a folder, so one with a separator or ".."
        // would lead out of the album.
        if (!detail::IsSingleComponent(name))
            continue;
        out.push_back(detail::JoinShelfPath(GetNodeDataPath(layout, node), name));
    }
    return true;
}

void ListFolderFiles(
    const std::u16string& folder, const std::u16string& filter, std::vector<std::u16string>& out, bool fullPaths)
{
    out.clear();
    bool all = false;
    const std::vector<std::u16string> extensions = filterExtensions(filter, all);
    std::error_code ec;
    fs::directory_iterator it(detail::ShelfPath(folder), ec);
    // A folder that cannot be opened sets ec and gives an empty list; an error on the way ends the
    // listing with the names found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::u16string name = compat::utf8ToUtf16(it->path().filename().string());
        if (!all && std::find(extensions.begin(), extensions.end(), upperExtension(name)) == extensions.end())
            continue;
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    if (fullPaths)
        for (auto& name : out)
            name = detail::JoinShelfPath(folder, name);
}

bool MatchesFilter(const std::u16string& name, const std::u16string& filter)
{
    bool all = false;
    const std::vector<std::u16string> extensions = filterExtensions(filter, all);
    return all || std::find(extensions.begin(), extensions.end(), upperExtension(name)) != extensions.end();
}

void SplitFileExtensions(std::vector<std::u16string>& names)
{
    for (auto& name : names) {
        const auto dot = name.rfind(u'.');
        const std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
        const std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
        // U+0001 sorts below the blank and the dot. By code units "a b.jpg" comes before "a.jpg";
        // with the mark, "a" comes before "a b".
        name = stem + u'\x01' + extension;
    }
}

void JoinFileExtensions(std::vector<std::u16string>& names)
{
    for (auto& name : names) {
        const auto mark = name.find(u'\x01');
        // A name that had no extension gets no dot.
        if (mark != std::u16string::npos)
            name = name.substr(0, mark) + (mark + 1 < name.size() ? u"." + name.substr(mark + 1) : u"");
    }
}

} // namespace mediashelf
