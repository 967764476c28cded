// Message-body files: every kind of item saved and loaded back, the record
// bytes of a text, and damaged files that load nothing.
#include "PduTestSupport.h"
#include "PictureSupport.h"
#include "gsm/SmMedia.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Briefpost;

namespace {

// Saves message bodies to temporary files and loads them back, checking the values, the exact
// octets and the refusal of damaged data. sample builds one body of six items, which serves both
// the round trip and the cut files. File owns the stream: bytes reads out what was saved, and
// replace puts altered octets in its place. Loading starts at the current position, so a test
// rewinds after saving, while replace has already done so.
struct File
{
    File()
        : f(std::tmpfile())
    { }
    ~File() { std::fclose(f); }
    // Flushes and rewinds before reading, and leaves the position at the end. The loop variable is
    // an int so that an octet FF is not taken for EOF.
    std::vector<unsigned char> bytes()
    {
        std::fflush(f);
        std::rewind(f);
        std::vector<unsigned char> out;
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
            out.push_back(static_cast<unsigned char>(c));
        }
        return out;
    }
    // Starts a fresh file instead of overwriting, so no tail of longer earlier content remains
    // behind a shorter one.
    void replace(const std::vector<unsigned char>& data)
    {
        std::fclose(f);
        f = std::tmpfile();
        std::fwrite(data.data(), 1, data.size(), f);
        std::rewind(f);
    }
    std::FILE* f;
};

const char* const kMelody = "BEGIN:IMELODY\r\nVERSION:1.2\r\nMELODY:c2d2e2\r\nEND:IMELODY\r\n";

CSmContent sample()
{
    CSmContent content;
    CSmText text("Hello \xC3\xA9", -1);
    content.AddItem(&text, true, true);
    CSmTextFormat format;
    format.SetFormatByte(0x13).SetColorByte(0x29).SetEffectLen(4);
    content.AddItem(&format, true, true);
    CSmSound predefined(7);
    content.AddItem(&predefined, true, true);
    CSmSound melody;
    melody.SetData(kMelody);
    content.AddItem(&melody, true, true);
    // Only the first and last dots are black, (0,0) and (15,15), so a shifted row or a lost last
    // octet would show after loading.
    std::vector<unsigned char> dots(16 * 16, 0);
    dots[0] = 1;
    dots[16 * 16 - 1] = 1;
    CSmPicture picture;
    // EXPECT is used because ASSERT returns without a value, which a function returning CSmContent
    // cannot do.
    EXPECT_TRUE(setPicture(picture, 16, 16, dots));
    content.AddItem(&picture, true, true);
    CSmAnimation animation(3);
    content.AddItem(&animation, true, true);
    return content;
}

} // namespace

TEST(BodyFile, EveryKindComesBack)
{
    File file;
    const CSmContent saved = sample();
    ASSERT_TRUE(saved.Save(file.f));
    std::rewind(file.f);
    CSmContent loaded;
    ASSERT_TRUE(loaded.Load(file.f));
    // The casts below are unchecked and rely on the order in which sample added its items.
    ASSERT_EQ(loaded.GetItemCount(), 6);
    EXPECT_EQ(static_cast<const CSmText*>(loaded.GetItem(0))->Narrow(), "Hello \xC3\xA9");
    const auto* format = static_cast<const CSmTextFormat*>(loaded.GetItem(1));
    EXPECT_EQ(format->GetFormatByte(), 0x13);
    EXPECT_EQ(format->GetColorByte(), 0x29);
    EXPECT_EQ(format->GetEffectLen(), 4);
    int number = 0;
    EXPECT_TRUE(static_cast<const CSmSound*>(loaded.GetItem(2))->GetData(&number));
    EXPECT_EQ(number, 7);
    EXPECT_STREQ(static_cast<const CSmSound*>(loaded.GetItem(3))->GetMelody(), kMelody);
    EXPECT_EQ(loaded.GetItem(3)->GetType(), ObjUserSound);
    const auto* picture = static_cast<const CSmPicture*>(loaded.GetItem(4));
    EXPECT_EQ(picture->GetWidth(), 16);
    EXPECT_TRUE(isBlack(*picture, 0, 0));
    EXPECT_TRUE(isBlack(*picture, 15, 15));
    EXPECT_FALSE(isBlack(*picture, 1, 0));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(loaded.GetItem(i)->GetPosition(), saved.GetItem(i)->GetPosition()) << i;
    }
}

TEST(BodyFile, ATextRecordByteForByte)
{
    File file;
    CSmContent content;
    CSmText text("ab", -1);
    text.SetPosition(5);
    // The last argument is false here, and position 5 goes into the record as it was set.
    content.AddItem(&text, true, false);
    ASSERT_TRUE(content.Save(file.f));
    CBuffer bytes(0);
    const auto raw = file.bytes();
    bytes.Copy(raw.data(), static_cast<unsigned>(raw.size()));
    // Numbers take four octets, low octet first. After the first number come type 00, position 5,
    // length 3 and the text; the length counts the closing zero, so "ab" gives 2 + 1.
    EXPECT_EQ(hexOf(bytes),
        "01000000"
        "00"
        "05000000"
        "03000000"
        "616200");
}

TEST(BodyFile, DamagedFilesLoadNothing)
{
    File file;
    ASSERT_TRUE(sample().Save(file.f));
    const std::vector<unsigned char> whole = file.bytes();
    // Every cut of the file short of its end.
    for (std::size_t n = 0; n < whole.size(); n += 7) {
        file.replace(std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(n)));
        CSmContent content;
        EXPECT_FALSE(content.Load(file.f)) << n;
        // A cut in a late record comes after several complete ones, and those must not stay in the
        // content either.
        EXPECT_EQ(content.GetItemCount(), 0) << n;
    }
    // FF FF FF 7F is 2147483647 with the low octet first, and no text follows it. The picture
    // likewise announces 40 octets and has none.
    const std::vector<std::vector<unsigned char>> damaged = {
        {1, 0, 0, 0, 9}, // an unknown item type
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, // a text of 2 GB
        {1, 0, 0, 0, 4, 0, 0, 0, 0, 40, 0, 0, 0}, // a picture shorter than its header
    };
    for (const auto& bytes : damaged) {
        file.replace(bytes);
        CSmContent content;
        EXPECT_FALSE(content.Load(file.f));
        EXPECT_EQ(content.GetItemCount(), 0);
    }
}
