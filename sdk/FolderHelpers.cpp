/*
 * Lists, creates and removes folder trees addressed by suite path texts, and matches names against
 * wildcards. Most calls resolve a root and a folder to an existing directory, then walk it through
 * listMatching, which returns a sorted snapshot. Trees are exchanged as flat string lists: "!!"
 * steps into the folder named before it and ".." steps back out. GetContent writes that form,
 * MakeDir creates folders from it, and RetrieveFullPathName rebuilds one item's path from it.
 * GetContentEx gives the same kind of tree as linked nodes instead.
 */
#include "sdk/FolderHelpers.h"

#include "compat/win/FileTimes.h"
#include "compat/win/TextCodec.h"
#include "sdk/DriveTable.h"
#include "sdk/PathHelpers.h"
#include "sdk/SystemHelpers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The current directory belongs to the whole process, so code that changes it for a while has to
// hold this lock until it is restored.
CxCSMutex g_csCurrentDirectory;

namespace {

// Deeper trees are left alone rather than risk the stack.
constexpr int kMaxTreeDepth = 4096;
constexpr UINT kMessageBoxOk = 0;

// Paths are built from name, because the copy inside data may have been cut to fit its fixed
// array.
struct Entry
{
    std::u16string name;
    bool folder = false; // a real folder, never a link to one
    CxFindData data;
};

// Turns null into an empty text, so the code after it needs no null checks.
std::u16string text(const char16_t* t)
{
    return t ? std::u16string(t) : std::u16string();
}

std::u16string nameOf(const fs::path& p)
{
    return compat::utf8ToUtf16(p.filename().string());
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

CxFindData findData(const fs::directory_entry& entry, const std::u16string& name)
{
    CxFindData data;
    std::error_code ec;
    fs::file_status link = entry.symlink_status(ec);
    DWORD attributes = 0;
    // The status is that of the link itself. A link to a folder therefore gets no directory flag.
    if (fs::is_symlink(link))
        attributes |= kFileAttributeReparsePoint;
    else if (fs::is_directory(link))
        attributes |= kFileAttributeDirectory;
    if (!name.empty() && name[0] == u'.')
        attributes |= kFileAttributeHidden;
    // Only the owner's write bit decides; group and other permissions are not looked at.
    if ((link.permissions() & fs::perms::owner_write) == fs::perms::none)
        attributes |= kFileAttributeReadOnly;
    data.dwFileAttributes = attributes ? attributes : kFileAttributeNormal;
    if (fs::is_regular_file(link)) {
        auto size = entry.file_size(ec);
        data.nFileSize = ec ? 0 : size;
    }
    if (auto times = compat::fileTimes(entry.path())) {
        data.ftCreationTime = times->created;
        data.ftLastWriteTime = times->modified;
        // The access time is filled with the modification time, not with a real access time.
        data.ftLastAccessTime = times->modified;
    }
    // One element is kept back for the terminator, so a longer name is cut.
    std::size_t n = std::min<std::size_t>(name.size(), std::size(data.cFileName) - 1);
    std::copy_n(name.begin(), n, data.cFileName);
    data.cFileName[n] = 0;
    return data;
}

// The entries of dir that match pattern, sorted by name; links never count as folders.
std::vector<Entry> listMatching(const fs::path& dir, const char16_t* pattern)
{
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // A folder that cannot be opened gives an empty list, and an error midway ends the walk with
    // the entries found so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::u16string name = nameOf(it->path());
        if (!MatchesPattern(name.c_str(), pattern))
            continue;
        Entry e;
        e.name = name;
        std::error_code statusError;
        e.folder = fs::is_directory(it->symlink_status(statusError));
        e.data = findData(*it, name);
        entries.push_back(std::move(e));
    }
    // Compares code units, so "B" comes before "a". The list is complete before callers act on it,
    // which lets them delete entries while looping over it.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

bool folderHasDrive(const std::u16string& t)
{
    // The first colon must be the second character; whether a letter stands before it is not
    // checked.
    return t.size() >= 2 && t.find(u':') == 1;
}

bool startsWithTwoSeparators(const std::u16string& t)
{
    return t.size() >= 2 && IsPathSeparator(t[0]) && IsPathSeparator(t[1]);
}

// The folder that "make root current, then folder" would reach; nullopt when
// it does not exist.
std::optional<fs::path> resolveFolder(const char16_t* rootText, const char16_t* folderText)
{
    std::u16string root = text(rootText), folder = text(folderText);
    fs::path base;
    if (!root.empty()) {
        // An unknown drive in root fails the call here, even when folder would not need root at
        // all.
        base = basalt::toSystemPath(root);
        if (base.empty())
            return std::nullopt;
    }
    fs::path target;
    if (folder.empty() || folder == u"\\" || folder == u"/") {
        target = base.empty() ? fs::path(".") : base;
    } else if (folderHasDrive(folder) || startsWithTwoSeparators(folder)) {
        // A folder with its own drive or share replaces root.
        target = basalt::toSystemPath(folder);
    } else if (IsPathSeparator(folder[0])) {
        // Rooted without a drive: the root of root's drive, or the Linux root.
        target = basalt::toSystemPath(folderHasDrive(root) ? root.substr(0, 2) + folder : folder);
    } else {
        target = (base.empty() ? fs::path(".") : base) / basalt::toSystemPath(folder);
    }
    std::error_code ec;
    // This test follows links, so the starting folder may itself be a link to a folder, unlike the
    // folders met further down.
    if (target.empty() || !fs::is_directory(target, ec))
        return std::nullopt;
    return target;
}

// The texts tell the user that a folder or file could not be removed from the disk, and show its
// bare name without the path.
void reportFailure(bool folder, const std::u16string& name)
{
    if (folder)
        MessageBoxFmt(kMessageBoxOk, u"目錄 %s 無法自硬碟移除.", name.c_str());
    else
        MessageBoxFmt(kMessageBoxOk, u"檔案 %s 無法自硬碟移除.", name.c_str());
}

void removeContent(const fs::path& dir, const char16_t* pattern, int depth)
{
    if (depth > kMaxTreeDepth)
        return;
    // Deleting an entry needs write permission on the folder that holds it, not on the entry.
    compat::makeOwnerWritable(dir);
    for (const Entry& e : listMatching(dir, pattern)) {
        fs::path p = dir / compat::utf16ToUtf8(e.name);
        std::error_code ec;
        // The pattern also filters folders. With "*.tmp" a folder "a" is left alone, while "x.tmp"
        // is entered, loses its matching entries, and is reported if anything else keeps it from
        // being removed.
        if (e.folder)
            removeContent(p, pattern, depth + 1);
        // A link is removed itself, not its target. An entry that has already vanished makes
        // remove return false and is reported too.
        if (!fs::remove(p, ec) || ec)
            reportFailure(e.folder, e.name);
    }
}

void listInto(
    const fs::path& dir, const char16_t* pattern, int flags, int depth, CxStringList& out, CxPtrList* attributes)
{
    if (depth <= 0)
        return;
    for (const Entry& e : listMatching(dir, pattern)) {
        if (e.folder) {
            // Without the folder flag subfolders are not entered either, so their files do not
            // appear.
            if (!(flags & kContentFolders))
                continue;
            out.AddTail(e.name.c_str());
            // The attribute bits are stored as the pointer value itself; they must not be
            // dereferenced or freed.
            if (attributes)
                attributes->AddTail(reinterpret_cast<void*>(static_cast<std::uintptr_t>(e.data.dwFileAttributes)));
            // The subfolder is gathered separately so that an empty one adds its name but no
            // markers. A folder "a" holding "b", followed by a file "c", gives "a", "!!", "b",
            // "..", "c".
            CxStringList sub;
            CxPtrList subAttributes;
            listInto(dir / compat::utf16ToUtf8(e.name), pattern, flags, std::min(depth - 1, kMaxTreeDepth), sub,
                attributes ? &subAttributes : nullptr);
            if (sub.IsEmpty())
                continue;
            out.AddTail(u"!!");
            // Markers get a null entry to keep both lists at the same index.
            if (attributes)
                attributes->AddTail(nullptr);
            out += sub;
            if (attributes)
                *attributes += subAttributes;
            out.AddTail(u"..");
            if (attributes)
                attributes->AddTail(nullptr);
        } else if (flags & kContentFiles) {
            out.AddTail(e.name.c_str());
            if (attributes)
                attributes->AddTail(reinterpret_cast<void*>(static_cast<std::uintptr_t>(e.data.dwFileAttributes)));
        }
    }
}

CxItemNode* buildNodes(const fs::path& dir, const char16_t* pattern, int depth)
{
    if (depth <= 0)
        return nullptr;
    CxItemNode* first = nullptr;
    // Points at the place where the next node has to be hung, first the head and then the last
    // node's m_pNext, so the first node needs no special case.
    CxItemNode** link = &first;
    for (const Entry& e : listMatching(dir, pattern)) {
        auto* node = new CxItemNode;
        node->m_data = e.data;
        // The cap bounds the recursion even when the caller passes a huge depth. A folder that is
        // empty or beyond the depth has a null child.
        if (e.folder)
            node->m_pChild = buildNodes(dir / compat::utf16ToUtf8(e.name), pattern, std::min(depth - 1, kMaxTreeDepth));
        *link = node;
        link = &node->m_pNext;
    }
    return first;
}

void collectFiles(
    const fs::path& dir, const std::u16string& folder, const char16_t* pattern, int depth, CxStringList& out, int level)
{
    // A negative depth does not count down to 0, so it means all levels up to the fixed limit; 1
    // means this folder alone.
    if (depth == 0 || level > kMaxTreeDepth)
        return;
    // Results follow the caller's spelling: "D:/x" continues with "/", a bare "D:" with "\", and a
    // text with neither with "/".
    char16_t sep = u'/';
    std::size_t first = folder.find_first_of(u"\\/");
    if (first != std::u16string::npos)
        sep = folder[first];
    else if (folderHasDrive(folder))
        sep = u'\\';
    std::u16string prefix = folder;
    if (prefix.empty() || !IsPathSeparator(prefix.back()))
        prefix += sep;
    for (const Entry& e : listMatching(dir, pattern))
        if (!e.folder)
            out.AddTail((prefix + e.name).c_str());
    // Folders are listed without the caller's pattern, so "*.txt" also finds files below a folder
    // named "docs". Files of a folder come before those of its subfolders.
    for (const Entry& e : listMatching(dir, u"*.*"))
        if (e.folder)
            collectFiles(dir / compat::utf16ToUtf8(e.name), prefix + e.name, pattern, depth - 1, out, level + 1);
}

} // namespace

const char16_t* CxCSMutex::LockMutex()
{
    m_lock.lock();
    std::error_code ec;
    // Saved only once the lock is held, since m_saved is shared by all users of this object. The
    // returned text belongs to it and changes with a later lock.
    m_saved = compat::utf8ToUtf16(fs::current_path(ec).string()).c_str();
    return m_saved;
}

void CxCSMutex::UnlockMutex()
{
    std::error_code ec;
    // The directory is restored before the lock is released, so the next holder does not save a
    // directory that was only temporary. An empty text means it could not be read, and nothing is
    // restored.
    if (!m_saved.IsEmpty())
        fs::current_path(m_saved.ToUtf8(), ec);
    m_lock.unlock();
}

bool MatchesPattern(const char16_t* nameText, const char16_t* patternText)
{
    std::u16string name = text(nameText), pattern = text(patternText);
    // "*.*" matches names without a dot as well, as an empty or null pattern does.
    if (pattern.empty() || pattern == u"*.*" || pattern == u"*")
        return true;
    std::size_t n = 0, p = 0, star = std::u16string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string::npos) {
            // On a mismatch the latest star takes one more character and matching restarts behind
            // it. For "*.txt" and "a.b.txt" the first dot fails at "b", the star grows to "a.b",
            // and the rest then fits.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end may match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

CxStringList* ConvertPathNameToList(const CxString& path)
{
    auto* list = new CxStringList;
    std::u16string t = text(path);
    std::size_t start = 0;
    while (start <= t.size()) {
        std::size_t end = t.find_first_of(u"\\/", start);
        std::u16string part = t.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        // Leading, doubled and trailing separators make empty parts, which are dropped: "\a\\b/"
        // gives "a", "!!", "b". The caller deletes the list.
        if (!part.empty()) {
            if (!list->IsEmpty())
                list->AddTail(u"!!");
            list->AddTail(part.c_str());
        }
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return list;
}

int MakeDir(const char16_t* root, const char16_t* base, CxStringList* list)
{
    if (!list)
        return 0;
    auto start = resolveFolder(root, base);
    if (!start)
        return 0;
    // current is the folder new items go into; last is the item handled most recently, which "!!"
    // makes current.
    fs::path current = *start, last = *start;
    int result = 0;
    POSITION pos = list->GetHeadPosition();
    while (pos) {
        CxString item = list->GetNext(pos);
        if (item == u"!!") {
            current = last;
        } else if (item == u"..") {
            current = current.parent_path();
            last = current;
        } else {
            fs::path target = current / basalt::toSystemPath(static_cast<const char16_t*>(item));
            std::error_code ec;
            bool check = !GetFileNameOnly(item).IsEmpty();
            if (!check || !fs::exists(fs::symlink_status(target, ec))) {
                // The result is that of the latest creation attempt. With "a" present and "b" new
                // it is 1; when everything already exists it stays 0.
                result = fs::create_directory(target, ec) && !ec ? 1 : 0;
            }
            last = target;
        }
    }
    return result;
}

int MakeDir(const char16_t* root, const char16_t* base, const char16_t* relative)
{
    std::u16string rel = text(relative);
    // A colon would let a part name a drive and leave the base folder.
    if (rel.find(u':') != std::u16string::npos)
        return 0;
    CxStringList* list = ConvertPathNameToList(CxString(rel.c_str()));
    int result = MakeDir(root, base, list);
    delete list;
    return result;
}

int MakeDir(const char16_t* pathText)
{
    std::u16string path = text(pathText);
    if (path.empty())
        return 0;
    if (!GetFileName(path.c_str()).IsEmpty()) {
        fs::path system = basalt::toSystemPath(path);
        std::error_code ec;
        fs::file_status status = fs::symlink_status(system, ec);
        // Not found is the wanted answer here, so that error is let through, while an existing
        // entry or another error ends the call with 0.
        if (system.empty() || fs::exists(status) || (ec && ec != std::errc::no_such_file_or_directory))
            return 0;
    }
    if (folderHasDrive(path)) {
        CxString rest(path.substr(2).c_str());
        // "D:\a\b" becomes root "D:", base "\" and the relative part "\a\b". Paths that start with
        // neither a drive nor "/" are refused below.
        rest.Trim();
        return MakeDir(path.substr(0, 2).c_str(), u"\\", rest);
    }
    if (path[0] == u'/')
        return MakeDir(u"/", u"/", path.substr(1).c_str());
    return 0;
}

int RemoveDir(const char16_t* root, const char16_t* folder, const char16_t* pattern)
{
    auto dir = resolveFolder(root, folder);
    if (!dir)
        return 0;
    std::vector<Entry> entries = listMatching(*dir, pattern);
    // Works on the content only; the folder itself stays. The result tells whether anything
    // matched, not whether it could be removed.
    for (const Entry& e : entries) {
        fs::path p = *dir / compat::utf16ToUtf8(e.name);
        std::error_code ec;
        if (e.folder)
            removeContent(p, pattern, 1);
        fs::remove(p, ec); // failures at the top level are silent
    }
    return entries.empty() ? 0 : 1;
}

CxStringList* GetContent(const char16_t* root, const char16_t* folderText, const char16_t* pattern, int flags,
    int depth, CxPtrList* attributes)
{
    if (!root)
        return nullptr;
    // Cleared before the folder is checked, so a missing folder does not leave old attributes
    // behind.
    if (attributes)
        attributes->RemoveAll();
    std::u16string folder = text(folderText);
    if (folder.size() >= 3 && folder.compare(0, 3, u"\\\\\\") == 0)
        return nullptr;
    auto dir = resolveFolder(root, folderText);
    if (!dir)
        return nullptr;
    // An existing folder without matches gives an empty list, whereas null means it could not be
    // resolved. The caller owns the list.
    auto* list = new CxStringList;
    listInto(*dir, pattern, flags, depth, *list, attributes);
    return list;
}

CxItemNode* GetContentEx(const char16_t* root, const char16_t* folder, const char16_t* pattern, int depth)
{
    if (!root)
        return nullptr;
    auto dir = resolveFolder(root, folder);
    // Null stands for a missing folder as well as for one without matches. A returned tree is
    // released with FreeNodes.
    return dir ? buildNodes(*dir, pattern, depth) : nullptr;
}

void FreeNodes(CxItemNode* node)
{
    while (node) {
        // Recursion follows children and the loop follows siblings, so stack use grows with depth,
        // not with the number of entries. The next pointer is read before its node is deleted.
        FreeNodes(node->m_pChild);
        CxItemNode* next = node->m_pNext;
        delete node;
        node = next;
    }
}

void GetAllSubDirFileContent(const CxString& folder, const CxString& pattern, int depth, CxStringList& out)
{
    fs::path dir = basalt::toSystemPath(static_cast<const char16_t*>(folder));
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec))
        return;
    // Results are appended; what out already holds is kept.
    collectFiles(dir, text(folder), pattern, depth, out, 0);
}

std::int64_t GetFileModificationTime(const char16_t* path)
{
    fs::path file = basalt::toSystemPath(text(path));
    auto times = file.empty() ? std::nullopt : compat::fileTimes(file);
    // Zero also stands for an unknown drive or a file whose times cannot be read.
    return times ? times->modified : 0;
}

std::int64_t GetFileCreationTime(const char16_t* path)
{
    fs::path file = basalt::toSystemPath(text(path));
    auto times = file.empty() ? std::nullopt : compat::fileTimes(file);
    return times ? times->created : 0;
}

CxString RetrieveFullPathName(const char16_t* rootText, const char16_t* pathText, CxStringList* list, int index)
{
    const std::u16string root = text(rootText), path = text(pathText);
    // The index counts markers too, matching the positions in the list; pointing at a marker is
    // refused further down.
    if (root.empty() || !list || index < 0 || index >= list->GetCount())
        return CxString();
    char16_t sep = folderHasDrive(root) ? u'\\' : u'/';
    if (std::size_t first = root.find_first_of(u"\\/"); first != std::u16string::npos)
        sep = root[first];

    // The folder is path under root even when path begins with a separator,
    // so the folder checked is the folder named in the result.
    std::u16string folder = root;
    // Dropped because a separator is added again at the end. Root "/" becomes empty here, which is
    // why the check below puts "/" back.
    if (IsPathSeparator(folder.back()))
        folder.pop_back();
    if (!path.empty() && path != u"\\" && path != u"/") {
        if (!IsPathSeparator(path.front()))
            folder += sep;
        folder += path;
        if (IsPathSeparator(folder.back()))
            folder.pop_back();
    }
    if (!resolveFolder(folder.empty() ? u"/" : folder.c_str(), u""))
        return CxString();

    std::vector<std::u16string> items;
    for (POSITION at = list->GetHeadPosition(); at;)
        items.emplace_back(static_cast<const char16_t*>(list->GetNext(at)));
    if (items[index] == u"!!" || items[index] == u"..")
        return CxString();
    std::u16string tail = items[index];
    int closed = 0;
    // Walks back to find the enclosing folders. In "a", "!!", "b", "!!", "c", "..", "d" the ".."
    // cancels the second "!!", so "b" is passed over and "d" becomes "a\d" under a root that uses
    // "\".
    for (int i = index - 1; i >= 0; --i) {
        if (items[i] == u"..") {
            ++closed;
        } else if (items[i] == u"!!") {
            if (closed > 0) {
                --closed;
            } else if (i > 0 && items[i - 1] != u"!!" && items[i - 1] != u"..") {
                tail = items[i - 1] + sep + tail;
                --i;
            } else {
                return CxString(); // a descent without a folder before it
            }
        }
    }
    // Only the folder was checked on disk; the item itself need not exist.
    return CxString((folder + sep + tail).c_str());
}

std::int64_t SystmTimeToLoalTime(const SYSTEMTIME& utc)
{
    namespace cal = std::chrono;
    // Month and day fields past 255 do not fit the calendar types.
    if (utc.wMonth > 12 || utc.wDay > 31)
        return 0;
    const cal::year_month_day date{cal::year(utc.wYear), cal::month(utc.wMonth), cal::day(utc.wDay)};
    // date.ok() rejects days such as 30 February and a month or day of 0.
    if (utc.wYear < 1601 || utc.wYear > 30827 || !date.ok() || utc.wHour > 23 || utc.wMinute > 59 || utc.wSecond > 59
        || utc.wMilliseconds > 999)
        return 0;
    // Counts days from 1970-01-01 and applies no time zone: 1970-01-02 00:01:00 gives 86460.
    // Earlier dates are negative, and milliseconds are dropped.
    const std::int64_t days = cal::sys_days(date).time_since_epoch().count();
    return days * 86400 + utc.wHour * 3600 + utc.wMinute * 60 + utc.wSecond;
}
