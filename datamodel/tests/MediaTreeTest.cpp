/*
 * Checks the in-memory media tree: which of a folder's two lists an entry joins, how paths are
 * built by following parent pointers, and how searching, removing and copying walk down through
 * sub-folders. Most tests start from the same small Tree and change it, so the order in which
 * entries are added decides the expected results. Folders own their entries, and an entry taken
 * out with RemoveEntry belongs to the caller. The last test covers _MediaPageInfo, whose copies
 * share one tree that a single record owns.
 */
#include "datamodel/CMediaDir.h"
#include "datamodel/MediaPageInfo.h"
#include "datamodel/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mediatest;

namespace {

// Phone (PC name "PC") / Music / a.mp3, with Music also holding Rock / b.mp3
// and Phone holding Video and c.3gp.
struct Tree
{
    // Owns the whole tree. The pointers below only refer into it and dangle once the root, or the
    // entry itself, is deleted.
    std::unique_ptr<CMediaDir> root = std::make_unique<CMediaDir>(3);
    CMediaDir* music;
    CMediaDir* rock;
    CMediaDir* video;
    CMediaFile* a;
    CMediaFile* b;
    CMediaFile* c;

    // The order of these calls is the sibling order that the searches and listings rely on: Music
    // before Video.
    Tree()
    {
        root->m_szName = u"PC";
        root->m_szHandsetName = u"Phone";
        music = add<CMediaDir>(*root, u"Music");
        video = add<CMediaDir>(*root, u"Video");
        c = add<CMediaFile>(*root, u"c.3gp", 2u, 0u);
        a = add<CMediaFile>(*music, u"a.mp3", 1u, 0u);
        rock = add<CMediaDir>(*music, u"Rock");
        b = add<CMediaFile>(*rock, u"b.mp3", 1u, 0u);
    }
};

TEST(MediaTree, PathsFollowTheParents)
{
    Tree t;
    CMediaDir emptyRoot;
    auto* underEmpty = add<CMediaFile>(emptyRoot, u"x.jpg", 1u, 0u);
    CMediaFile orphan(1, 0);
    orphan.m_szHandsetName = u"lonely.mid";

    struct Case
    {
        const char* what;
        const CMediaFile* item;
        // Non-zero builds the path from phone names, zero from PC names. Only the root has two
        // different names, so it alone tells the two apart.
        int handset;
        // Parents are always joined with a backslash; this character is used just once, in front
        // of the item's own name.
        char16_t separator;
        std::u16string full;
        std::u16string path;
    } cases[] = {
        {"file, phone names", t.a, 1, u'/', u"Phone\\Music/a.mp3", u"Phone\\Music"},
        {"file, PC names", t.a, 0, u'/', u"PC\\Music/a.mp3", u"PC\\Music"},
        {"deeper file", t.b, 1, u'/', u"Phone\\Music\\Rock/b.mp3", u"Phone\\Music\\Rock"},
        {"separator only before the own name", t.rock, 1, u'|', u"Phone\\Music|Rock", u"Phone\\Music"},
        {"root", t.root.get(), 1, u'/', u"Phone", u"Phone"},
        {"under a root with an empty name", underEmpty, 1, u'/', u"x.jpg", u"x.jpg"},
        {"no parent", &orphan, 1, u'\\', u"lonely.mid", u"lonely.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(str(c.item->GetFullPathNameW(c.handset, c.separator)), c.full);
        // GetPath leaves out the item's own name, but falls back to it when the parents give
        // nothing, as for the root, the orphan and the file under a nameless root.
        EXPECT_EQ(str(c.item->GetPath(c.handset)), c.path);
    }
}

TEST(MediaTree, EntriesGoToTheListTheirTypeSelects)
{
    Tree t;
    EXPECT_EQ(t.root->GetCount(CMediaDir::kSubDirList), 2);
    EXPECT_EQ(t.root->GetCount(CMediaDir::kFileList), 1);
    EXPECT_EQ(t.root->GetCount(7), 1) << "any other selector is the file list";
    EXPECT_EQ(t.root->GetHead(CMediaDir::kSubDirList), t.music);
    EXPECT_EQ(t.root->GetTail(CMediaDir::kSubDirList), t.video);
    EXPECT_EQ(t.root->GetItem(CMediaDir::kFileList, 0), t.c);
    EXPECT_EQ(t.a->GetParent(), t.music);
    // A null entry is refused with 0 and leaves the lists alone.
    EXPECT_EQ(t.root->AddEntry(nullptr), 0);
}

TEST(MediaTree, RemoveAndValidityFollowTheListAndTheType)
{
    Tree t;
    // A leaf that had the directory bit when added sits in the sub-directory
    // list; once the bit is gone it is no longer a valid entry there.
    auto* moved = new CMediaFile(CMediaFile::kDirectoryBit, 0);
    t.music->AddEntry(moved);
    moved->m_dwContentType = 1;
    // And a folder whose bit was cleared after it was added.
    t.video->m_dwContentType = 0;

    EXPECT_EQ(t.root->IsValidEntry(nullptr), 0);
    EXPECT_EQ(t.root->IsValidEntry(t.b), 1) << "found below";
    // Being in the list is not enough: the content type must still carry the directory bit that
    // put the entry there.
    EXPECT_EQ(t.root->IsValidEntry(moved), 0);
    EXPECT_EQ(t.root->IsValidEntry(t.video), 0);
    CMediaFile stranger(1, 0);
    EXPECT_EQ(t.root->IsValidEntry(&stranger), 0);

    EXPECT_EQ(t.root->RemoveEntry(moved), 0) << "a file in the sub-directory list stays";
    EXPECT_EQ(t.root->RemoveEntry(t.video), 0);
    EXPECT_EQ(t.root->RemoveEntry(nullptr), 0);
    EXPECT_EQ(t.root->RemoveEntry(&stranger), 0);

    // Called on the root although Rock lies in Music, so the search has to go down into
    // sub-folders.
    ASSERT_EQ(t.root->RemoveEntry(t.rock), 1) << "removed from below";
    // Removal does not delete, so the test takes ownership here until the folder is added again.
    std::unique_ptr<CMediaDir> rock(t.rock);
    // The one left is the misfiled leaf, which RemoveEntry refused to take out.
    EXPECT_EQ(t.music->GetCount(CMediaDir::kSubDirList), 1);
    EXPECT_EQ(rock->GetParent(), t.music) << "keeps its old parent until added elsewhere";
    // The file left the tree together with the folder that holds it.
    EXPECT_EQ(t.root->IsValidEntry(t.b), 0);
    // Ownership goes back to the tree with release(), and adding sets the new parent, so the path
    // below no longer contains Music.
    t.root->AddEntry(rock.release());
    EXPECT_EQ(str(t.b->GetFullPathNameW(1, u'/')), u"Phone\\Rock/b.mp3");

    // Unlike RemoveEntry this frees the entry, so t.a must not be used afterwards.
    EXPECT_EQ(t.root->DeleteEntry(t.a), 1);
    EXPECT_EQ(t.music->GetCount(CMediaDir::kFileList), 0);
    // The stranger lives on the stack; deleting an entry that was not found would free memory that
    // never came from new.
    EXPECT_EQ(t.root->DeleteEntry(&stranger), 0);
}

// Matcher for FindEntry: the context comes through unchanged as an untyped pointer and must be a
// 0-terminated char16_t string. It compares the PC name and ignores the last argument.
int nameIs(const CMediaFile& entry, const void* context, DWORD)
{
    return entry.m_szName == static_cast<const char16_t*>(context) ? 1 : 0;
}

TEST(MediaTree, FindByMatcherHandleAndPointer)
{
    Tree t;
    auto* sameHandle = add<CMediaFile>(*t.video, u"b.mp3", 1u, 0u); // a second "b.mp3" handle, later in the walk
    sameHandle->m_szHandsetName = u"other";

    EXPECT_EQ(t.root->FindEntry(CMediaDir::Matcher{}, u"PC", 0), nullptr) << "no matcher";
    EXPECT_EQ(t.root->FindEntry(nameIs, u"PC", 0), t.root.get()) << "the folder itself first";
    EXPECT_EQ(t.root->FindEntry(nameIs, u"Rock", 0), t.rock);
    EXPECT_EQ(t.root->FindEntry(nameIs, u"b.mp3", 0), t.b) << "Music's tree comes before Video's";
    EXPECT_EQ(t.root->FindEntry(nameIs, u"none", 0), nullptr);
    EXPECT_EQ(t.root->FindEntry(CxString(u"b.mp3")), t.b);
    EXPECT_EQ(t.root->FindEntry(CxString(u"B.MP3")), nullptr) << "handles are case-sensitive";

    // Handle and phone name must both match, so the earlier b.mp3 under Music is passed over.
    EXPECT_EQ(t.root->FindEntry(u"b.mp3", u"other", 0), sameHandle);
    EXPECT_EQ(t.root->FindEntry(nullptr, u"a.mp3", 0), t.a);
    EXPECT_EQ(t.root->FindEntry(u"Rock", nullptr, 1), t.rock);
    EXPECT_EQ(t.root->FindEntry(u"Rock", nullptr, 0), nullptr) << "files only";
    // A typed pointer makes both arguments strings, which selects the overload that matches by
    // handle and phone name. The result is c.3gp because the root's own files are tried before
    // those in sub-folders.
    const char16_t* any = nullptr;
    EXPECT_EQ(t.root->FindEntry(any, any, 0), t.c) << "null matches any";

    EXPECT_EQ(t.root->FindEntry(t.music, 0), 1);
    EXPECT_EQ(t.root->FindEntry(t.music, 1), 0) << "folders are not looked for recursively";
    // Without recursion only the root's direct entries count, and b.mp3 lies two folders further
    // down.
    EXPECT_EQ(t.root->FindEntry(t.b, 0), 0);
    EXPECT_EQ(t.root->FindEntry(t.b, 1), 1);
}

TEST(MediaTree, LinearDirectoryListIsBreadthPerLevel)
{
    Tree t;
    // Live is created before Jazz, yet must be listed after it: order follows the parents, and
    // Music comes before Video.
    auto* live = add<CMediaDir>(*t.video, u"Live");
    auto* jazz = add<CMediaDir>(*t.music, u"Jazz");
    CxPtrList out;
    out.AddTail(nullptr); // appended to, not replaced
    // The result is the length of the list after the call, so the null entry already there is
    // counted with the five folders.
    EXPECT_EQ(t.root->GetLinearSubDirList(out), 6);
    const void* expected[] = {nullptr, t.music, t.video, t.rock, jazz, live};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.GetItem(i), expected[i]);
    }
}

TEST(MediaTree, DeepCopyIsIndependentOfItsSource)
{
    auto source = std::make_unique<Tree>();
    source->b->m_nSize = 77;
    CMediaDir copy(*source->root);
    auto clone = std::unique_ptr<CMediaDir>(source->root->Clone());
    CMediaDir assigned;
    add<CMediaFile>(assigned, u"old", 1u, 0u);
    // The file "old" must be gone after this; the check below for exactly one file would fail if
    // it stayed.
    assigned = *source->root;
    assigned = assigned; // self-assignment keeps the tree

    // Destroys the source before any check, so a node still shared with one of the copies would be
    // a use after free.
    source.reset();
    for (const CMediaDir* tree : {&copy, clone.get(), &assigned}) {
        ASSERT_EQ(tree->GetCount(CMediaDir::kSubDirList), 2);
        ASSERT_EQ(tree->GetCount(CMediaDir::kFileList), 1);
        const auto* music = static_cast<const CMediaDir*>(tree->GetHead(CMediaDir::kSubDirList));
        // Children must point to their new folder. A copied parent pointer would still lead into
        // the deleted source.
        EXPECT_EQ(music->GetParent(), tree);
        const CMediaFile* b = tree->FindEntry(CxString(u"b.mp3"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_nSize, 77);
        EXPECT_EQ(str(b->GetFullPathNameW(1, u'/')), u"Phone\\Music\\Rock/b.mp3");
    }
}

TEST(MediaTree, CopyKeepsAMisfiledLeafAsALeaf)
{
    // A leaf whose content type has the directory bit sits in the
    // sub-directory list; copying and searching must not take it for a folder.
    CMediaDir root;
    auto* leaf = new CMediaFile(CMediaFile::kDirectoryBit | 4, 0);
    leaf->SetHandle(u"leaf", 0);
    root.AddEntry(leaf);
    add<CMediaFile>(root, u"f", 1u, 0u);

    CMediaDir copy(root);
    ASSERT_EQ(copy.GetCount(CMediaDir::kSubDirList), 1);
    // The match is the copy's own leaf, compared by address, and not the one in the source.
    EXPECT_EQ(copy.FindEntry(u"leaf", nullptr, 1), copy.GetHead(CMediaDir::kSubDirList));
    EXPECT_EQ(copy.FindEntry(u"nothing", nullptr, 0), nullptr);
    CxPtrList dirs;
    EXPECT_EQ(copy.GetLinearSubDirList(dirs), 0) << "only real folders are listed";
    // The pointer belongs to the source tree, and validity goes by address, not by equal content.
    EXPECT_EQ(copy.IsValidEntry(leaf), 0);
}

TEST(MediaTree, MemoryHandleIsTheObjectsAddress)
{
    CMediaFile file(1, 0);
    EXPECT_EQ(file.IsValidHandle(), 0);
    file.SetMemoryHandle();
    EXPECT_EQ(file.GetMemoryHandle(), &file);
    EXPECT_EQ(file.IsValidHandle(), 1);
    // GetMemoryHandle reads the handle text as a decimal number, so "12" becomes address 12. That
    // pointer is only compared and must not be dereferenced.
    file.SetHandle(u"12", 0);
    EXPECT_EQ(str(file.GetHandle()), u"12");
    EXPECT_EQ(file.GetMemoryHandle(), reinterpret_cast<void*>(12));
}

TEST(MediaTree, LeafCopyAndCloneCarryEveryMember)
{
    Tree t;
    CMediaFile& a = *t.a;
    a.m_sDescription = u"desc";
    a.m_nSize = 5;
    a.m_szUid = u"uid";
    a.m_dwHandsetAttr = 9;
    a.m_pExtData = 0xCAFEF00D;
    a.m_tCreatedTime = 100;
    a.m_tModifyTime = -1;
    std::unique_ptr<CMediaFile> clone(a.Clone());
    CMediaFile assigned(0, 0);
    assigned = a;
    for (const CMediaFile* copy : {clone.get(), &assigned}) {
        EXPECT_EQ(copy->m_dwContentType, 1u);
        EXPECT_EQ(str(copy->m_szID), u"a.mp3");
        EXPECT_EQ(str(copy->m_sDescription), u"desc");
        EXPECT_EQ(copy->m_nSize, 5);
        EXPECT_EQ(str(copy->m_szUid), u"uid");
        EXPECT_EQ(copy->m_dwHandsetAttr, 9u);
        EXPECT_EQ(copy->m_pExtData, 0xCAFEF00Du);
        EXPECT_EQ(copy->m_tCreatedTime, 100);
        EXPECT_EQ(copy->m_tModifyTime, -1);
        // Neither copy is in Music's file list, so that folder will not free them; the pointer
        // serves paths only.
        EXPECT_EQ(copy->GetParent(), t.music) << "the parent pointer is copied too";
        EXPECT_FALSE(copy->IsDir());
    }
}

TEST(MediaPageInfo, OnlyTheCreatingRecordDeletesTheTree)
{
    auto page = std::make_unique<_MediaPageInfo>(8);
    EXPECT_EQ(page->m_nPageId, 8);
    EXPECT_EQ(page->m_pRoot, nullptr);
    // SetRoot makes this record the owner of the tree, while the current folder and the folder
    // list merely point into it.
    page->SetRoot(new CMediaDir());
    add<CMediaDir>(*page->m_pRoot, u"sub");
    page->m_pCurDir = page->m_pRoot;
    page->m_pRoot->GetLinearSubDirList(page->m_dirList);
    page->m_nWalkIndex = 3;

    {
        // Copies the pointers and the walk state but not the ownership, so this record must not
        // outlive the page's tree.
        _MediaPageInfo copy(*page);
        EXPECT_EQ(copy.m_pRoot, page->m_pRoot);
        EXPECT_EQ(copy.m_pCurDir, page->m_pRoot);
        EXPECT_EQ(copy.m_dirList.GetCount(), 1);
        EXPECT_EQ(copy.m_nWalkIndex, 3);
        EXPECT_FALSE(copy.OwnsRoot());
        _MediaPageInfo assigned(1);
        // This record owns a tree of its own first, which tests that assignment frees it before
        // taking over the shared pointer.
        assigned.SetRoot(new CMediaDir()); // freed by the assignment below
        assigned = *page;
        EXPECT_FALSE(assigned.OwnsRoot());
        *page = copy; // the same tree comes back: the owner keeps it
        // Assigning from a non-owner must neither delete the tree, as it is the same one, nor
        // clear the ownership; otherwise it would be freed too early or never.
        EXPECT_TRUE(page->OwnsRoot());
    }
    // The copies are gone; the tree must still be whole (ASan would flag a
    // use after free here).
    EXPECT_EQ(page->m_pRoot->GetCount(CMediaDir::kSubDirList), 1);
}

} // namespace
