// The payload objects' packing: keys, true lengths, buffers changing hands,
// and counts from a reply bounded by the package.
#include "datamodel/PayloadObjects.h"

#include "datamodel/PackageFields.h"
#include "sdk/CPackageBlk.h"
#include "sdk/CUnpackageBlk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace relay;

namespace {

// Looks an item up as a receiver would. The -1 keeps a missing item apart from one of zero bytes,
// which would give 0.
long itemSize(CPackageBlk& package, const std::u16string& key)
{
    CUnpackageBlk reader(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
    void* data = nullptr;
    DWORD length = 0;
    return reader.GetData(key.c_str(), data, length) ? long(length) : -1;
}

// The reader is built on the package's own memory, so each caller keeps the package in a variable
// that outlives the reader.
CUnpackageBlk readerOf(CPackageBlk& package)
{
    return CUnpackageBlk(const_cast<unsigned char*>(package.GetPackagePtr()), package.GetPackageSize());
}

// The item's length comes from the buffer, never from nSize or the dimensions. With nSize 5000
// over 64 bytes, packing by nSize would read 4936 bytes past the end.
TEST(PayloadObjects, APictureSendsTheBuffersTrueLength)
{
    struct Row
    {
        const char* name;
        std::uint32_t nSize, width, height;
        DWORD buffer; // 0: no buffer
        long sent; // -1: no item
    };
    const Row rows[] = {
        {"size 0, 10 x 20, whole buffer", 0, 10, 20, 800, 800},
        {"size 0, 10 x 20, short buffer", 0, 10, 20, 100, 100},
        {"size claims more than the buffer", 5000, 0, 0, 64, 64},
        {"no buffer", 0, 10, 20, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ME_PICTURE picture;
        picture.ota.nSize = row.nSize;
        picture.ota.nWidth = row.width;
        picture.ota.nHeight = row.height;
        std::vector<std::uint8_t> bytes(row.buffer, 0x5A);
        // With no buffer pImage stays null, and the item is then left out altogether, not sent
        // empty.
        if (row.buffer)
            picture.ota.pImage = HeapBytes::copyOf(bytes.data(), row.buffer);
        CPackageBlk package(0);
        picture.PackData(u"", package);
        EXPECT_EQ(itemSize(package, u"OTApImage"), row.sent);
        // The width travels in each row, even in the one that sends no image.
        EXPECT_EQ(itemSize(package, u"OTAnWidth"), 4);
        // The picture keeps its buffer.
        EXPECT_EQ(picture.ota.pImage.size(), row.buffer);
    }
}

TEST(PayloadObjects, DataBuffersChangeHandsByTheRules)
{
    // One reply serves both objects: the picture reads OTApImage, the ringtone the other two. The
    // keys stand bare because both objects unpack with an empty prefix.
    CPackageBlk reply(0);
    reply.Add(u"OTApImage", "new!", 4);
    reply.Add(u"pMelodyInfo", "tune", 4);
    std::u16string notation(1500, u'n');
    reply.Add(u"strNotation", notation.c_str());
    // A picture that already holds a buffer keeps it.
    ME_PICTURE picture;
    picture.ota.pImage = HeapBytes::copyOf("old", 3);
    CUnpackageBlk r1 = readerOf(reply);
    picture.UnpackData(u"", r1);
    // The reply's image has 4 bytes, so a size of 3 already shows it was not taken; the comparison
    // below shows the old bytes are unharmed.
    ASSERT_EQ(picture.ota.pImage.size(), 3u);
    EXPECT_EQ(std::memcmp(picture.ota.pImage.data(), "old", 3), 0);

    // A ringtone hands its data over when packed and takes the reply's.
    ME_MELODY melody;
    melody.nSize = 5;
    melody.pMelodyInfo = HeapBytes::copyOf("notes", 5);
    CPackageBlk request(0);
    melody.PackData(u"", request);
    // After packing, the melody has nothing left to send, so packing it again would need a new
    // buffer first.
    EXPECT_TRUE(melody.pMelodyInfo.isNull());
    EXPECT_EQ(itemSize(request, u"pMelodyInfo"), 5);
    CUnpackageBlk r2 = readerOf(reply);
    melody.UnpackData(u"", r2);
    ASSERT_EQ(melody.pMelodyInfo.size(), 4u);
    // The 1500 units are cut to 1023, which with the 0 unit makes 1024. Reading from data() up to
    // the first 0 unit also shows that the cut text is terminated.
    EXPECT_EQ(std::u16string(melody.strNotation.data()).size(), 1023u);

    // A reply without the item clears the buffer.
    CPackageBlk empty(0);
    // An unrelated item, so that the package has content and lacks just the image.
    empty.Add(u"hHandle", 1u);
    CUnpackageBlk r3 = readerOf(empty);
    // This is the picture that kept "old" above: an image in the reply leaves its buffer alone, a
    // missing one drops it.
    picture.UnpackData(u"", r3);
    EXPECT_TRUE(picture.ota.pImage.isNull());
}

// Three handles are promised and Handle1 is missing, so two come back. The list closes the gap: c,
// sent as number 2, ends up at index 1.
TEST(PayloadObjects, ApplicationHandlesFollowTheCountAndSkipMissingKeys)
{
    CPackageBlk reply(0);
    reply.Add(u"pnHandleCount", 3u);
    reply.Add(u"p[Handle0]", u"a");
    reply.Add(u"p[Handle2]", u"c");
    ME_APPOBJ app;
    // More entries than the reply brings, so any that survived the unpacking would show in the
    // size.
    app.handles = {u"x", u"y", u"z", u"w"};
    CUnpackageBlk r = readerOf(reply);
    app.UnpackData(u"p", r);
    ASSERT_EQ(app.handles.size(), 2u);
    EXPECT_TRUE(app.handles[0] == u"a");
    EXPECT_TRUE(app.handles[1] == u"c");

    // A count far past what the package could hold is bounded by it.
    CPackageBlk lying(0);
    // Taken at its word, this count would mean over four billion key lookups, or room for as many
    // handles.
    lying.Add(u"pnHandleCount", 0xFFFFFFF0u);
    CUnpackageBlk r2 = readerOf(lying);
    // The object still holds the two handles from above; they have to go even though the reply
    // brings none.
    app.UnpackData(u"p", r2);
    EXPECT_TRUE(app.handles.empty());
}

TEST(PayloadObjects, FileObjectChildrenComeBackInReverseAndBounded)
{
    ME_FMOBJ source;
    for (const char16_t* name : {u"A", u"B"}) {
        auto folder = std::make_unique<ME_FMOBJ>();
        folder->strName = name;
        folder->pData = HeapBytes::copyOf("x", 1);
        folder->nFileSize = 1;
        source.folders.push_back(std::move(folder));
    }
    // Packing takes the buffers out of the object it is called on, children included, so a sender
    // that still needs its tree packs a copy.
    ME_FMOBJ copy(source);
    CPackageBlk package(0);
    copy.PackData(u"Src_", package, true);
    // Four bytes are the one unit of the name and its 0 unit. The count below is also four bytes,
    // as a 32-bit number.
    EXPECT_EQ(itemSize(package, u"Src_DIR_1_strName"), 4);
    EXPECT_EQ(itemSize(package, u"Src_DIR_COUNT"), 4);
    // The original keeps its buffers; the packed copy gave its away.
    EXPECT_FALSE(source.folders[0]->pData.isNull());
    EXPECT_TRUE(copy.folders[0]->pData.isNull());

    ME_FMOBJ back;
    CUnpackageBlk r = readerOf(package);
    back.UnpackData(u"Src_", r, true);
    ASSERT_EQ(back.folders.size(), 2u);
    EXPECT_TRUE(back.folders[0]->strName == u"B");
    EXPECT_TRUE(back.folders[1]->strName == u"A");

    // Counts that promise more objects than the package holds, at every level.
    CPackageBlk lying(0);
    lying.Add(u"DIR_COUNT", 1000000u);
    // DIR_0_ is the prefix of the first child, so this count is met one level down. A limit
    // applied to each level by itself would let the levels multiply, so it has to hold for the
    // whole tree.
    lying.Add(u"DIR_0_DIR_COUNT", 1000000u);
    lying.Add(u"ALLOW_FILE_COUNT", 0x7FFFFFFFu);
    ME_FMOBJ bounded;
    CUnpackageBlk r2 = readerOf(lying);
    bounded.UnpackData(u"", r2, true);
    // Adds up the two levels for which the package gives a count.
    std::size_t total = bounded.folders.size();
    for (const auto& f : bounded.folders)
        total += f->folders.size();
    // Each object is taken to need at least 12 bytes of package, so 240 bytes could yield 20
    // objects at most, whatever the counts say.
    EXPECT_LE(total, lying.GetPackageSize() / 12);
    // The package holds no allowed-file items, so the huge count must leave the list empty and not
    // full of empty texts.
    EXPECT_TRUE(bounded.allowedFiles.empty());
}

TEST(PayloadObjects, LongFileListsReadAsShortOnes)
{
    // Lists from the length at which they are read in two halves side by
    // side must come back exactly as a short list does: every member, the
    // first item of a name that stands twice, last-read first.
    const auto numbered = [](const char16_t* prefix, std::uint32_t i) {
        // Digits are ASCII, so widening them one by one gives the right UTF-16 text.
        const std::string digits = std::to_string(i);
        return prefix + std::u16string(digits.begin(), digits.end());
    };
    // The neighbours 2047 and 2048 have to read alike although the way of reading may differ. 5001
    // is odd, so its halves cannot be equal.
    for (const std::uint32_t count : {3u, 2047u, 2048u, 5001u}) {
        SCOPED_TRACE(count);
        ME_FMOBJ source;
        source.strName = u"Many";
        source.allowedFiles = {u"*"};
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each member is built from i, in name, handle, date, permission and data, so a file
            // read from the wrong place or mixed with its neighbour shows up.
            auto file = std::make_unique<ME_FMOBJ>();
            file->strName = numbered(u"file", i) + u".bin";
            file->hHandle = u"/Many/" + file->strName;
            file->tDate = 1700000000u + i;
            file->dwPermission = i % 3 == 0 ? 0x01u : 0x0Fu;
            // Files 0, 7, 14 and so on carry their own number as data. Those between have none,
            // which shows whether data spills from one member to the next.
            if (i % 7 == 0) {
                file->pData = HeapBytes::copyOf(&i, sizeof i);
                file->nFileSize = sizeof i;
            }
            source.files.push_back(std::move(file));
        }
        CPackageBlk package(0);
        // This empties the buffers in source, so the checks below work out the expected values
        // from i and do not compare with source.
        source.PackData(u"Src_", package, true);
        // Second items of some names, after everything: the first ones count.
        for (std::uint32_t i = 0; i < count; i += 11)
            package.Add((numbered(u"Src_FILE_", i) + u"_strName").c_str(), u"second");

        ME_FMOBJ back;
        CUnpackageBlk reader = readerOf(package);
        back.UnpackData(u"Src_", reader, true);
        EXPECT_TRUE(back.strName == u"Many");
        ASSERT_EQ(back.files.size(), count);
        int wrong = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            // Turns the position back into the file number: of 5001 files, position 0 holds file
            // 5000 and position 5000 holds file 0.
            const std::uint32_t i = count - 1 - k;
            const ME_FMOBJ& file = *back.files[k];
            std::uint32_t value = 0;
            const bool hasData = !file.pData.isNull() && file.pData.size() == sizeof value;
            // Copied out byte by byte because the buffer promises no alignment for a 32-bit
            // number.
            if (hasData)
                std::memcpy(&value, file.pData.data(), sizeof value);
            const bool same = file.strName == numbered(u"file", i) + u".bin" && file.hHandle == u"/Many/" + file.strName
                && file.tDate == 1700000000u + i && file.dwPermission == (i % 3 == 0 ? 0x01u : 0x0Fu)
                && (i % 7 == 0 ? hasData && value == i && file.nFileSize == sizeof i
                               : file.pData.isNull() && file.nFileSize == 0)
                && file.files.empty() && file.folders.empty();
            // Reports the first wrong file only and counts the rest, so that one fault does not
            // print thousands of failures.
            if (!same && wrong++ == 0)
                ADD_FAILURE() << "file " << i << " read wrong";
        }
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(back.allowedFiles.size(), 1u);
        EXPECT_TRUE(back.allowedFiles[0] == u"*");
    }

    // A long list whose members promise more objects than the package holds.
    CPackageBlk lying(0);
    lying.Add(u"FILE_COUNT", 3000u);
    // One false count sits near the start of the 3000 and the other in the last member, so both
    // halves of a split reading meet one, and together they must stay within the one limit.
    lying.Add(u"FILE_5_DIR_COUNT", 1000000u);
    lying.Add(u"FILE_2999_FILE_COUNT", 1000000u);
    // The padding brings the package well past 3000 * 12 = 36000 bytes, so the top list fits the
    // limit by itself and the false counts inside are what has to be held back.
    for (std::uint32_t i = 0; i < 4000; ++i)
        lying.Add(numbered(u"padding", i).c_str(), i);
    ME_FMOBJ bounded;
    CUnpackageBlk r = readerOf(lying);
    bounded.UnpackData(u"", r, true);
    std::size_t total = bounded.files.size();
    for (const auto& f : bounded.files)
        total += f->folders.size() + f->files.size();
    // A reader that gave up on the whole list would pass the upper limit too, so something must
    // have been read.
    EXPECT_GT(bounded.files.size(), 0u);
    EXPECT_LE(total, lying.GetPackageSize() / 12);
}

TEST(PayloadObjects, TextsEndAtTheirFirstZeroUnitOrTheItem)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        std::u16string text;
    };
    // A half unit at the end is dropped: a 0 b 0 c reads as ab, and a single byte as nothing. The
    // last row has zero bytes inside units that are not 0: 00 D8 and 00 DC are the pair for
    // U+10000, and a search for single zero bytes would cut it short.
    const Case cases[] = {
        {"terminated", {'a', 0, 'b', 0, 0, 0}, u"ab"},
        {"zero unit inside", {'a', 0, 0, 0, 'c', 0, 0, 0}, u"a"},
        {"no zero unit", {'a', 0, 'b', 0}, u"ab"},
        {"odd length", {'a', 0, 'b', 0, 'c'}, u"ab"},
        {"only the zero unit", {0, 0}, u""},
        {"one byte", {'a'}, u""},
        {"wide units", {0x3A, 0x04, 0x00, 0xD8, 0x00, 0xDC, 0, 0}, u"\u043A\U00010000"},
    };
    CPackageBlk package(0);
    for (const Case& c : cases) {
        // The case's description doubles as its key after the prefix; it is ASCII, so it can be
        // widened unit by unit.
        const std::string name(c.what);
        package.Add(
            (u"Src_" + std::u16string(name.begin(), name.end())).c_str(), c.bytes.data(), DWORD(c.bytes.size()));
    }
    CUnpackageBlk reader = readerOf(package);
    // One reader for every key: its kept key buffer must not carry one key
    // into the next.
    FieldReader fields(reader, u"Src_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Old text in the output shows that an item that is found replaces it, even by an empty
        // text.
        std::u16string text = u"left over";
        const std::string name(c.what);
        EXPECT_TRUE(fields.text(std::u16string(name.begin(), name.end()), text));
        EXPECT_TRUE(text == c.text);
    }
    std::u16string kept = u"kept";
    // One key is the beginning of an existing one and the next a longer form of it. Neither may
    // match, and a miss leaves the output as it was.
    EXPECT_FALSE(fields.text(u"terminate", kept));
    EXPECT_FALSE(fields.text(u"terminated and more", kept));
    EXPECT_TRUE(kept == u"kept");
}

} // namespace
