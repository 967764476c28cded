/*
 * Checks how CMediaFile and CMediaDir write themselves into a CPackageBlk and read themselves back
 * through a CUnpackageBlk. Each value is stored under a key made of the caller's prefix, "Dir[i]:"
 * or "File[i]:" for each level, and the member name. The first tests fix key order and round trips
 * of a sample tree; the later ones feed hand-written, cut or exaggerated packages to show that
 * reading stays bounded by the package size and by a nesting limit. A true result from UnpackData
 * means that no such limit cut the tree short.
 */
#include "datamodel/CMediaDir.h"
#include "datamodel/tests/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mediatest;

namespace {

// The fewest bytes a package spends on one entry: its shortest possible item
// under "Dir[0]:", with a 6-unit key and a 1-byte value.
constexpr DWORD kSmallestEntry = 10 + 2 * (7 + 6) + 1;

// The order matters: the tests compare these keys with the written items position by position. A
// member added to the packed format needs its key here, and its value in the leaf test.
const std::u16string kBaseKeys[]
    = {u"m_dwContentType", u"m_szID", u"m_szName", u"m_sDescription", u"m_nSize", u"m_dwPermission", u"m_szUid",
        u"m_dwHandsetAttr", u"m_szHandsetName", u"m_pExtData", u"m_tCreatedTime", u"m_tModifyTime"};

// Gives the members distinct, mostly non-default values, so that one that is lost or swapped with
// another shows up in a comparison. The seed makes entries differ from each other.
void fill(CMediaFile& f, const char16_t* name, int seed)
{
    f.SetHandle(name, 0);
    f.m_szName = name;
    f.m_sDescription = u"about";
    f.m_nSize = 1000 + seed;
    f.m_dwPermission = 3;
    f.m_szUid = u"uid";
    // The top bit is set so that a value above the signed 32-bit range is covered too; seed 1
    // gives 0x80000001.
    f.m_dwHandsetAttr = 0x80000000u + static_cast<DWORD>(seed);
    // Differs from the PC name by its prefix, so a path built from the wrong name is noticed.
    f.m_szHandsetName = CxString(u"h_") + name;
    f.m_pExtData = 0xDEADBEEF;
    f.m_tCreatedTime = 86400 * seed;
    f.m_tModifyTime = -1;
}

// Compares the twelve packed members and leaves out the parent, which is not written to a package.
void expectSameLeaf(const CMediaFile& a, const CMediaFile& b)
{
    EXPECT_EQ(a.m_dwContentType, b.m_dwContentType);
    EXPECT_EQ(str(a.m_szID), str(b.m_szID));
    EXPECT_EQ(str(a.m_szName), str(b.m_szName));
    EXPECT_EQ(str(a.m_sDescription), str(b.m_sDescription));
    EXPECT_EQ(a.m_nSize, b.m_nSize);
    EXPECT_EQ(a.m_dwPermission, b.m_dwPermission);
    EXPECT_EQ(str(a.m_szUid), str(b.m_szUid));
    EXPECT_EQ(a.m_dwHandsetAttr, b.m_dwHandsetAttr);
    EXPECT_EQ(str(a.m_szHandsetName), str(b.m_szHandsetName));
    EXPECT_EQ(a.m_pExtData, b.m_pExtData);
    EXPECT_EQ(a.m_tCreatedTime, b.m_tCreatedTime);
    EXPECT_EQ(a.m_tModifyTime, b.m_tModifyTime);
}

// Walks both trees in step, so entries must match in order as well as in content. The casts
// require that every entry in a sub-directory list really is a CMediaDir; do not use this on a
// tree with a leaf filed there.
void expectSameTree(const CMediaDir& a, const CMediaDir& b)
{
    expectSameLeaf(a, b);
    // A failed ASSERT leaves only this call, which is enough to keep the loops below from indexing
    // past the end of the shorter list.
    ASSERT_EQ(a.GetCount(CMediaDir::kSubDirList), b.GetCount(CMediaDir::kSubDirList));
    ASSERT_EQ(a.GetCount(CMediaDir::kFileList), b.GetCount(CMediaDir::kFileList));
    for (int i = 0; i < a.GetCount(CMediaDir::kSubDirList); ++i) {
        const auto* subB = static_cast<const CMediaDir*>(b.GetItem(CMediaDir::kSubDirList, i));
        // The parent pointer has to lead to the rebuilt folder, not to anything in the source
        // tree.
        EXPECT_EQ(subB->GetParent(), &b);
        expectSameTree(*static_cast<const CMediaDir*>(a.GetItem(CMediaDir::kSubDirList, i)), *subB);
    }
    for (int i = 0; i < a.GetCount(CMediaDir::kFileList); ++i)
        expectSameLeaf(*a.GetItem(CMediaDir::kFileList, i), *b.GetItem(CMediaDir::kFileList, i));
}

// Root with two files and one sub-directory holding one file.
std::unique_ptr<CMediaDir> sampleTree()
{
    // fill later sets the permission to 3 for every entry, so the constructor's second argument
    // does not show in the packed data.
    auto root = std::make_unique<CMediaDir>(3);
    fill(*root, u"Phone", 0);
    auto* sub = new CMediaDir(1);
    fill(*sub, u"Music", 1);
    root->AddEntry(sub);
    for (int i = 0; i < 2; ++i) {
        auto* file = new CMediaFile(2, 7);
        fill(*file, i ? u"b.jpg" : u"a.jpg", 2 + i);
        root->AddEntry(file);
    }
    auto* deep = new CMediaFile(1, 0);
    fill(*deep, u"c.mp3", 9);
    sub->AddEntry(deep);
    return root;
}

// The reader is given the package's own buffer, so a caller keeps the package alive for as long as
// it uses the reader. The const_cast is there only because the constructor takes a non-const
// pointer.
CUnpackageBlk readerOf(const CPackageBlk& package)
{
    return CUnpackageBlk(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
}

TEST(MediaPackage, LeafWritesItsKeysInOrder)
{
    CMediaFile file(2, 7);
    fill(file, u"a.jpg", 1);
    CPackageBlk package;
    ASSERT_TRUE(file.PackData(u"P:", package, true));
    const std::vector<Item> got = items(package);
    // One expected value for each key in kBaseKeys, in the same order. The file name appears twice
    // because fill uses it for both handle and PC name, and the modify time of -1 is stored as
    // 0xFFFFFFFF.
    const Bytes values[] = {u32(2), text(u"a.jpg"), text(u"a.jpg"), text(u"about"), u32(1001), u32(3), text(u"uid"),
        u32(0x80000001), text(u"h_a.jpg"), u32(0xDEADBEEF), u32(86400), u32(0xFFFFFFFF)};
    ASSERT_EQ(got.size(), std::size(kBaseKeys)) << "no ClassID, no parent";
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, u"P:" + kBaseKeys[i]);
        EXPECT_EQ(got[i].data, values[i]);
    }
}

TEST(MediaPackage, DirectoryAppendsEntryPrefixesDirectly)
{
    const auto root = sampleTree();
    CPackageBlk package;
    // Has no colon at its end, which shows that the writer adds no separator of its own between
    // prefix and key.
    const std::u16string p = u"CAudioCmdBlk::m_folder";
    ASSERT_TRUE(root->PackData(p.c_str(), package, true));

    // Expected names, built from the rule: ClassID, base keys, Dir.Count,
    // each sub-directory under "Dir[i]:", File.Count, each file under "File[i]:".
    std::vector<std::u16string> expected;
    // Adds the twelve base keys under one prefix; folders and files share them, and a folder puts
    // ClassID before and its counts after.
    const auto leaf = [&](const std::u16string& at) {
        for (const auto& key : kBaseKeys)
            expected.push_back(at + key);
    };
    expected.push_back(p + u"ClassID");
    leaf(p);
    expected.push_back(p + u"Dir.Count");
    const std::u16string sub = p + u"Dir[0]:";
    expected.push_back(sub + u"ClassID");
    leaf(sub);
    expected.push_back(sub + u"Dir.Count");
    expected.push_back(sub + u"File.Count");
    leaf(sub + u"File[0]:");
    expected.push_back(p + u"File.Count");
    leaf(p + u"File[0]:");
    leaf(p + u"File[1]:");

    const std::vector<Item> got = items(package);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, expected[i]);
    }
    EXPECT_EQ(got[0].data, text(u"CMediaDir"));
    EXPECT_EQ(got[0].name, u"CAudioCmdBlk::m_folderClassID");
    EXPECT_EQ(got[1].name, u"CAudioCmdBlk::m_folderm_dwContentType");
    EXPECT_EQ(got[1].data, u32(0x10000000));
    EXPECT_EQ(got[13].data, u32(1)) << "Dir.Count";
    // Index 41: Dir.Count is item 13, then come the sub-folder's ClassID, 12 base keys and two
    // counts, and the 12 keys of its one file, which fill items 14 to 40.
    EXPECT_EQ(got[13 + 1 + 1 + 12 + 2 + 12].data, u32(2)) << "File.Count";
}

TEST(MediaPackage, TreeRoundTrips)
{
    const auto root = sampleTree();
    CPackageBlk package;
    ASSERT_TRUE(root->PackData(u"T", package, false));
    CUnpackageBlk reader = readerOf(package);
    CMediaDir back;
    ASSERT_TRUE(back.UnpackData(u"T", reader, false));
    expectSameTree(*root, back);
    // Handset flag 0 selects PC names, so the path has "b.jpg" and not "h_b.jpg". It also proves
    // that the file list kept its order and that the parent link works after reading.
    EXPECT_EQ(str(back.GetItem(CMediaDir::kFileList, 1)->GetFullPathNameW(0, u'/')), u"Phone/b.jpg");
}

TEST(MediaPackage, AbsentKeysKeepTheirMembers)
{
    CPackageBlk package;
    package.Add(u"m_szName", u"renamed");
    package.Add(u"m_nSize", 5);
    CUnpackageBlk reader = readerOf(package);

    CMediaFile file(2, 7);
    fill(file, u"a.jpg", 1);
    // Taken before reading, as the reference for the members that the package does not mention.
    CMediaFile before(file);
    ASSERT_TRUE(file.UnpackData(u"", reader, false));
    EXPECT_EQ(str(file.m_szName), u"renamed");
    EXPECT_EQ(file.m_nSize, 5);
    // Puts the two changed members back so that one comparison covers the remaining ten.
    file.m_szName = before.m_szName;
    file.m_nSize = before.m_nSize;
    expectSameLeaf(file, before);

    // A folder without any count keys gains no entries and keeps its own.
    CMediaDir dir;
    add<CMediaFile>(dir, u"kept", 1u, 0u);
    EXPECT_TRUE(dir.UnpackData(u"", reader, false));
    EXPECT_EQ(dir.GetCount(CMediaDir::kFileList), 1);
    EXPECT_EQ(dir.GetCount(CMediaDir::kSubDirList), 0);
}

TEST(MediaPackage, ClassNamesDecideWhichFilesAreKept)
{
    struct Case
    {
        const char* what;
        // An empty key stands for the folder's own ClassID. Files are read in order and the last
        // class name seen carries over: in the second case File[1] has no class, so it inherits
        // CTlMmsMessage from File[0] and is skipped as well.
        std::vector<std::pair<std::u16string, std::u16string>> classes; // key, ClassID
        std::vector<std::u16string> kept; // handles of the files read
    } cases[] = {
        {"message skipped", {{u"File[0]:", u"CTlMmsMessage"}, {u"File[1]:", u"CMediaFile"}}, {u"f1"}},
        {"absent class keeps the last seen", {{u"File[0]:", u"CTlMmsMessage"}}, {}},
        {"folder's own class counts as seen", {{u"", u"CTlMmsMessage"}, {u"File[1]:", u"X"}}, {u"f1"}},
        {"no classes at all", {}, {u"f0", u"f1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk package;
        for (const auto& [key, cls] : c.classes)
            package.Add((key + u"ClassID").c_str(), cls.c_str());
        package.Add(u"File.Count", 2);
        package.Add(u"File[0]:m_szID", u"f0");
        package.Add(u"File[1]:m_szID", u"f1");
        CUnpackageBlk reader = readerOf(package);
        CMediaDir dir;
        // Skipping messages is not a failure; the result stays true even when no file is kept.
        EXPECT_TRUE(dir.UnpackData(u"", reader, false));
        std::vector<std::u16string> kept;
        // GetNext moves pos on to the following entry, and a null pos ends the walk.
        for (POSITION pos = dir.GetHeadPosition(CMediaDir::kFileList); pos;)
            kept.push_back(str(dir.GetNext(CMediaDir::kFileList, pos)->GetHandle()));
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(MediaPackage, EntriesStayInTheListTheyWereReadInto)
{
    CPackageBlk package;
    package.Add(u"Dir.Count", 1);
    package.Add(u"Dir[0]:m_dwContentType", 1u);
    package.Add(u"File.Count", 1);
    package.Add(u"File[0]:m_dwContentType", 0x10000004u);
    CUnpackageBlk reader = readerOf(package);
    CMediaDir dir;
    ASSERT_TRUE(dir.UnpackData(u"", reader, false));
    ASSERT_EQ(dir.GetCount(CMediaDir::kSubDirList), 1);
    ASSERT_EQ(dir.GetCount(CMediaDir::kFileList), 1);
    // The list is chosen by the key an entry was read from, not by its content type: the type 1
    // entry stays among the folders and 0x10000004 among the files.
    EXPECT_EQ(dir.GetHead(CMediaDir::kSubDirList)->m_dwContentType, 1u);
    EXPECT_EQ(dir.GetHead(CMediaDir::kFileList)->m_dwContentType, 0x10000004u);
    // Copying and searching such a tree treats each entry as what it is.
    CMediaDir copy(dir);
    EXPECT_EQ(copy.GetCount(CMediaDir::kFileList), 1);
    EXPECT_EQ(copy.FindEntry(u"none", nullptr, 1), nullptr);
}

TEST(MediaPackage, DamagedItemsReadSafely)
{
    struct Case
    {
        const char* what;
        // Raw little-endian UTF-16 bytes. In the first case 'A', 0 form one whole unit and the
        // lone 'B' is dropped, which leaves "A".
        Bytes data;
        std::u16string name; // expected m_szName
        int size; // expected m_nSize
    } cases[] = {
        {"text without its 0 unit, odd length", {'A', 0, 'B'}, u"A", 0},
        {"text with a 0 unit inside", {'A', 0, 0, 0, 'B', 0}, u"A", 0},
        {"one byte of text", {'A'}, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk package;
        package.Add(u"m_szName", c.data.data(), static_cast<DWORD>(c.data.size()));
        package.Add(u"m_nSize", u"\x0007"); // 4 bytes of text: read as the integer 7
        package.Add(u"m_dwPermission", static_cast<short>(9)); // too short for a 32-bit value
        CUnpackageBlk reader = readerOf(package);
        CMediaFile file(1, 5);
        // The result is not checked, since this test is only about what ends up in the members.
        file.UnpackData(u"", reader, false);
        EXPECT_EQ(str(file.m_szName), c.name);
        // The text is stored as one unit and its 0 unit, bytes 07 00 00 00, which is 7 as a 32-bit
        // integer. Items carry no type that would prevent this.
        EXPECT_EQ(file.m_nSize, 7);
        EXPECT_EQ(file.m_dwPermission, 5u) << "a short value is not a 32-bit value";
    }
}

TEST(MediaPackage, CutPackagesKeepWhatTheyHold)
{
    const auto root = sampleTree();
    CPackageBlk package;
    root->PackData(u"", package, false);
    const Bytes whole(package.GetPackagePtr(), package.GetPackagePtr() + package.GetPackageSize());
    // Covers an empty package, a cut inside the first length field (3 of 4 bytes), cuts further
    // in, and a package that lacks only its last byte.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(61), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        // A copy of exactly the cut length, so that a read past the end leaves this buffer instead
        // of landing in the rest of the whole package.
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        CUnpackageBlk reader(part.data(), static_cast<DWORD>(part.size()));
        CMediaDir back;
        back.UnpackData(u"", reader, false);
        // The exact contents depend on where the cut falls, so only the source's own counts are
        // used as upper limits.
        EXPECT_LE(back.GetCount(CMediaDir::kFileList), 2);
        EXPECT_LE(back.GetCount(CMediaDir::kSubDirList), 1);
    }
}

TEST(MediaPackage, HostileCountsAreBoundedByThePackageSize)
{
    struct Case
    {
        const char* what;
        int dirs;
        int files;
        // Negative counts still give a complete read, while a count the package cannot hold makes
        // UnpackData return false.
        bool complete;
    } cases[] = {
        {"huge folder count", 0x7FFFFFFF, 0, false},
        {"huge file count", 0, 0x7FFFFFFF, false},
        {"negative counts", -5, INT32_MIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPackageBlk package;
        package.Add(u"Dir.Count", c.dirs);
        package.Add(u"File.Count", c.files);
        CUnpackageBlk reader = readerOf(package);
        CMediaDir dir;
        EXPECT_EQ(dir.UnpackData(u"", reader, false), c.complete);
        const int entries = dir.GetCount(CMediaDir::kSubDirList) + dir.GetCount(CMediaDir::kFileList);
        // With kSmallestEntry at 10 + 26 + 1 = 37 bytes, a package of 370 bytes could hold at most
        // 10 entries. The count claimed by the package must never set the number of objects
        // created.
        EXPECT_LE(static_cast<DWORD>(entries), package.GetPackageSize() / kSmallestEntry);
    }
}

TEST(MediaPackage, BoundsNeverCutWhatAWriterPacked)
{
    // The smallest entries a writer makes (every member at its default, no
    // prefix of the caller's), many of them, under nested folders.
    CMediaDir root;
    // Points at the folder being filled and moves one level down on each pass. The result is 900
    // files and 3 folders, the last of them empty.
    CMediaDir* dir = &root;
    for (int level = 0; level < 3; ++level) {
        for (int i = 0; i < 300; ++i)
            dir->AddEntry(new CMediaFile(0, 0));
        auto* sub = new CMediaDir();
        dir->AddEntry(sub);
        dir = sub;
    }
    CPackageBlk package;
    ASSERT_TRUE(root.PackData(u"", package, false));
    CUnpackageBlk reader = readerOf(package);
    CMediaDir back;
    // Guards the other side of the limit: an estimate of the smallest entry that is too large
    // would reject this valid package.
    EXPECT_TRUE(back.UnpackData(u"", reader, false));
    expectSameTree(root, back);
}

TEST(MediaPackage, NestedCountsShareOneBudget)
{
    // Each of many nested folders claims billions of files: the whole tree,
    // not each folder, is held to what the package can hold.
    CPackageBlk package;
    // Grows by one "Dir[0]:" on each pass, so every level's counts lie under the path of the
    // folder that holds them.
    std::u16string prefix;
    for (int level = 0; level < 64; ++level) {
        package.Add((prefix + u"Dir.Count").c_str(), 1);
        package.Add((prefix + u"File.Count").c_str(), 0x7FFFFFFF);
        prefix += u"Dir[0]:";
    }
    CUnpackageBlk reader = readerOf(package);
    CMediaDir root;
    EXPECT_FALSE(root.UnpackData(u"", reader, false));
    int entries = 0;
    // Adds up both lists at every level by following the first sub-folder; GetHead gives null on
    // the empty list at the bottom, which ends the loop. Checking one folder alone would miss a
    // budget that starts afresh at each level.
    for (const CMediaDir* dir = &root; dir; dir = static_cast<const CMediaDir*>(dir->GetHead(CMediaDir::kSubDirList)))
        entries += dir->GetCount(CMediaDir::kSubDirList) + dir->GetCount(CMediaDir::kFileList);
    EXPECT_LE(static_cast<DWORD>(entries), package.GetPackageSize() / kSmallestEntry);
}

// Levels of a chain of first sub-folders, and the last of them.
int depthOf(const CMediaDir& dir, const CMediaDir** bottom = nullptr)
{
    // The starting folder counts as level 1, so a folder without sub-folders has depth 1.
    int depth = 1;
    const CMediaDir* d = &dir;
    for (; d->GetCount(CMediaDir::kSubDirList) > 0; ++depth)
        d = static_cast<const CMediaDir*>(d->GetHead(CMediaDir::kSubDirList));
    if (bottom)
        *bottom = d;
    return depth;
}

TEST(MediaPackage, NestingIsBoundedInDepth)
{
    struct Case
    {
        // Counts the root as well: 256 levels are read in full, while at 257 the deepest folder is
        // dropped and the result turns false.
        int depth;
        int read;
        bool complete;
    } cases[] = {{256, 256, true}, {257, 256, false}, {300, 256, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        // Written by hand so the test does not build a 300-deep tree itself.
        CPackageBlk package;
        std::u16string prefix;
        // Starts at 1 because the root needs no count to exist: depth 256 writes 255 Dir.Count
        // keys, and the name then goes to the last folder.
        for (int level = 1; level < c.depth; ++level) {
            package.Add((prefix + u"Dir.Count").c_str(), 1);
            prefix += u"Dir[0]:";
        }
        package.Add((prefix + u"m_szName").c_str(), u"bottom");
        CUnpackageBlk reader = readerOf(package);
        CMediaDir root;
        EXPECT_EQ(root.UnpackData(u"", reader, false), c.complete);
        // Beyond the limit the upper levels are kept, so a package with 300 levels still gives a
        // tree of 256.
        EXPECT_EQ(depthOf(root), c.read);
        if (c.complete) {
            // Copies and destructors walk the deepest tree a package gives.
            CMediaDir copy(root);
            const CMediaDir* bottom = nullptr;
            EXPECT_EQ(depthOf(copy, &bottom), c.read);
            // Proves that the copy reached the last level with its data, not just the right number
            // of folders.
            EXPECT_EQ(str(bottom->m_szName), u"bottom");
        }
    }
}

} // namespace
