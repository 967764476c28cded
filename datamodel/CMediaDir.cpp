/*
 * Manages a folder tree in which sub-directories and files sit in two owning lists. AddEntry picks
 * the list from the entry's content type and sets its parent; searches, removal and validity
 * checks look through these lists and recurse into those elements that really are CMediaDir
 * objects. Copying empties the target and clones each entry into the matching list. Packing writes
 * a count and indexed prefixes for each list, and unpacking reads the same keys, makes each
 * object, adds it and then lets it unpack itself.
 */
#include "datamodel/CMediaDir.h"

#include "datamodel/MediaPackage.h"

#include <new>
#include <utility>

using namespace sundrix::media;

namespace {

// The class name plays no part here: every packed sub-directory becomes a CMediaDir, or null when
// memory runs out.
CMediaDir* makePlainDir(const CxString&)
{
    return new (std::nothrow) CMediaDir(0);
}

CMediaFile* makePlainFile(const CxString& className)
{
    // Messages share the folder form but are not media files.
    if (className == u"CTlMmsMessage")
        return nullptr;
    return new (std::nothrow) CMediaFile(1, 0);
}

// The sub-directory list may also hold a leaf whose content type carries the
// directory bit; only real folders are walked into.
const CMediaDir* asDir(void* data)
{
    return dynamic_cast<const CMediaDir*>(static_cast<CMediaFile*>(data));
}

// Deletes and unlinks every element of list, head first.
void deleteAll(CxPtrList& list)
{
    while (!list.IsEmpty())
        delete static_cast<CMediaFile*>(list.RemoveHead());
}

} // namespace

CMediaDir::CMediaDir(DWORD permission)
    : CMediaFile(kDirectoryBit, permission)
{ }

// Starts as an empty folder with permission 0; copyTree then brings in the base members and the
// entries.
CMediaDir::CMediaDir(const CMediaDir& other)
    : CMediaFile(kDirectoryBit, 0)
{
    copyTree(other);
}

CMediaDir& CMediaDir::operator=(const CMediaDir& other)
{
    copyTree(other);
    return *this;
}

CMediaDir::~CMediaDir()
{
    // In a destructor the virtual call runs this class's Reset, not an override in a derived
    // folder.
    Reset();
}

void CMediaDir::copyTree(const CMediaDir& other)
{
    // Must come before Reset, which would otherwise delete the very entries about to be copied.
    if (this == &other)
        return;
    Reset();
    CMediaFile::operator=(other);
    // Each clone goes to the list its original is in, whatever its content
    // type says now.
    const std::pair<const CxPtrList*, CxPtrList*> lists[]
        = {{&other.m_subDirs, &m_subDirs}, {&other.m_files, &m_files}};
    for (const auto& [source, target] : lists) {
        for (POSITION pos = source->GetHeadPosition(); pos;) {
            const auto* item = static_cast<const CMediaFile*>(source->GetNext(pos));
            // A clone that cannot be made is left out.
            if (CMediaFile* copy = item->Clone()) {
                copy->SetParent(this);
                target->AddTail(copy);
            }
        }
    }
}

CMediaDir* CMediaDir::Clone() const
{
    // Null stands for a failed allocation. A nested folder answers the same way, so copyTree can
    // drop that one branch and go on with its siblings.
    try {
        return new CMediaDir(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CMediaDir::Reset()
{
    deleteAll(m_subDirs);
    deleteAll(m_files);
}

int CMediaDir::AddEntry(CMediaFile* entry)
{
    if (!entry)
        return 0;
    entry->SetParent(this);
    // The list is chosen once, from the content type at this moment; a later change of type does
    // not move the entry.
    if (entry->IsDir())
        m_subDirs.AddTail(entry);
    else
        m_files.AddTail(entry);
    return 1;
}

int CMediaDir::RemoveEntry(CMediaFile* entry)
{
    if (!entry)
        return 0;
    // The entry is dereferenced only after a list is found to hold the pointer. If its type no
    // longer fits that list, it stays linked and the result is 0.
    if (POSITION pos = m_subDirs.Find(entry)) {
        if (!entry->IsDir())
            return 0;
        m_subDirs.RemoveAt(pos);
        return 1;
    }
    if (POSITION pos = m_files.Find(entry)) {
        if (entry->IsDir())
            return 0;
        m_files.RemoveAt(pos);
        return 1;
    }
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        auto* dir = const_cast<CMediaDir*>(asDir(m_subDirs.GetNext(pos)));
        if (dir && dir->RemoveEntry(entry))
            return 1;
    }
    return 0;
}

int CMediaDir::DeleteEntry(CMediaFile* entry)
{
    // An entry that RemoveEntry did not unlink is not deleted, so a 0 result leaves it alive.
    if (!RemoveEntry(entry))
        return 0;
    delete entry;
    return 1;
}

// Applies the same test as RemoveEntry without changing anything: the pointer must be in a list
// somewhere in the tree, and its type must fit that list.
int CMediaDir::IsValidEntry(CMediaFile* entry) const
{
    if (!entry)
        return 0;
    if (m_subDirs.Find(entry))
        return entry->IsDir() ? 1 : 0;
    if (m_files.Find(entry))
        return entry->IsDir() ? 0 : 1;
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        const CMediaDir* dir = asDir(m_subDirs.GetNext(pos));
        if (dir && dir->IsValidEntry(entry))
            return 1;
    }
    return 0;
}

CMediaFile* CMediaDir::FindEntry(Matcher matcher, const void* context, DWORD value) const
{
    if (!matcher)
        return nullptr;
    // The folder tests itself first, then its files, then its sub-directories. The recursive call
    // tests each sub-directory in turn, so the loop below does not call matcher itself.
    if (matcher(*this, context, value))
        return const_cast<CMediaDir*>(this);
    for (POSITION pos = m_files.GetHeadPosition(); pos;) {
        auto* item = static_cast<CMediaFile*>(m_files.GetNext(pos));
        if (matcher(*item, context, value))
            return item;
    }
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        const CMediaDir* dir = asDir(m_subDirs.GetNext(pos));
        if (CMediaFile* found = dir ? dir->FindEntry(matcher, context, value) : nullptr)
            return found;
    }
    return nullptr;
}

int CMediaDir::FindEntry(const CMediaFile* entry, int recursive) const
{
    void* data = const_cast<CMediaFile*>(entry);
    if (!recursive)
        return m_files.Find(data) || m_subDirs.Find(data) ? 1 : 0;
    if (m_files.Find(data))
        return 1;
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        const CMediaDir* dir = asDir(m_subDirs.GetNext(pos));
        if (dir && dir->FindEntry(entry, 1))
            return 1;
    }
    return 0;
}

CMediaFile* CMediaDir::FindEntry(const char16_t* handle, const char16_t* handsetName, int inSubDirs) const
{
    // inSubDirs selects which list is compared at every depth; the recursion below goes through
    // the sub-directories in both cases. With both texts null, the first element of the chosen
    // list matches.
    const CxPtrList& where = inSubDirs ? m_subDirs : m_files;
    for (POSITION pos = where.GetHeadPosition(); pos;) {
        auto* item = static_cast<CMediaFile*>(where.GetNext(pos));
        if ((!handle || item->m_szID == handle) && (!handsetName || item->m_szHandsetName == handsetName))
            return item;
    }
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        const CMediaDir* dir = asDir(m_subDirs.GetNext(pos));
        if (CMediaFile* found = dir ? dir->FindEntry(handle, handsetName, inSubDirs) : nullptr)
            return found;
    }
    return nullptr;
}

int CMediaDir::GetLinearSubDirList(CxPtrList& out) const
{
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        if (const CMediaDir* dir = asDir(m_subDirs.GetNext(pos)))
            out.AddTail(const_cast<CMediaDir*>(dir));
    }
    // Direct folders are listed before any branch is entered, and each branch is then finished in
    // turn: with A and B here, A1 below A, X below A1 and B1 below B, the order is A, B, A1, X,
    // B1. The list out is not cleared, so the returned count includes what it already held.
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos;) {
        if (const CMediaDir* dir = asDir(m_subDirs.GetNext(pos)))
            dir->GetLinearSubDirList(out);
    }
    return out.GetCount();
}

int CMediaDir::_HandleMatcher(const CMediaFile& entry, const void* context, DWORD)
{
    // context must point to a CxString; null matches nothing.
    return context && entry.GetHandle() == *static_cast<const CxString*>(context) ? 1 : 0;
}

bool CMediaDir::packEntries(const CxString& prefix, CPackageBlk& package) const
{
    bool ok = package.Add(prefix + u"Dir.Count", m_subDirs.GetCount());
    int i = 0;
    for (POSITION pos = m_subDirs.GetHeadPosition(); pos; ++i) {
        const auto* dir = static_cast<const CMediaFile*>(m_subDirs.GetNext(pos));
        // The call stands left of && so that the remaining entries are still written after a
        // failure, while ok stays false. With prefix "P:" the first sub-directory packs under
        // "P:Dir[0]:".
        ok = dir->PackData(indexedPrefix(prefix, u"Dir[%d]:", i), package, false) && ok;
    }
    ok = package.Add(prefix + u"File.Count", m_files.GetCount()) && ok;
    i = 0;
    for (POSITION pos = m_files.GetHeadPosition(); pos; ++i) {
        const auto* file = static_cast<const CMediaFile*>(m_files.GetNext(pos));
        ok = file->PackData(indexedPrefix(prefix, u"File[%d]:", i), package, false) && ok;
    }
    return ok;
}

bool CMediaDir::unpackEntries(
    const CxString& prefix, CUnpackageBlk& package, CxString& className, const EntryMakers& makers)
{
    TreeUnpackLevel level(package);
    int count = 0;
    readInt(package, prefix + u"Dir.Count", count);
    for (int i = 0; i < count; ++i) {
        const CxString sub = indexedPrefix(prefix, u"Dir[%d]:", i);
        // Stops the sub-directories only; the files below are still read, and level.complete()
        // gives the result.
        if (!level.mayNest() || !level.takeEntry(sub))
            break;
        readText(package, sub + u"ClassID", className);
        // Added before it unpacks: a content type without the directory bit
        // does not move it to the file list.
        CMediaDir* dir = makers.dir(className);
        if (!dir)
            continue;
        AddEntry(dir);
        dir->UnpackData(sub, package, false);
    }
    // Cleared so that the directory count cannot carry over when no file count is read.
    count = 0;
    readInt(package, prefix + u"File.Count", count);
    for (int i = 0; i < count; ++i) {
        const CxString sub = indexedPrefix(prefix, u"File[%d]:", i);
        if (!level.takeEntry(sub))
            break;
        readText(package, sub + u"ClassID", className);
        CMediaFile* file = makers.file(className);
        // A class that the maker refuses, such as CTlMmsMessage in makePlainFile, skips one entry,
        // and the index still moves on to the next prefix.
        if (!file)
            continue;
        AddEntry(file);
        file->UnpackData(sub, package, false);
    }
    return level.complete();
}

bool CMediaDir::PackData(CxString prefix, CPackageBlk& package, bool flag) const
{
    bool ok = package.Add(prefix + u"ClassID", u"CMediaDir");
    ok = CMediaFile::PackData(prefix, package, flag) && ok;
    return packEntries(prefix, package) && ok;
}

bool CMediaDir::UnpackData(CxString prefix, CUnpackageBlk& package, bool flag)
{
    CxString className;
    readText(package, prefix + u"ClassID", className);
    // The folder's own values are read before its entries; the result returned comes from the
    // entries alone.
    CMediaFile::UnpackData(prefix, package, flag);
    return unpackEntries(prefix, package, className, {makePlainDir, makePlainFile});
}
