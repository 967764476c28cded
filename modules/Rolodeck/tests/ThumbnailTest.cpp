// Thumbnails: size, unique names, failed saves, the phone's folder name, and
// imported photo paths that are not trusted.
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "modules/Rolodeck/store/ContactThumbnails.h"

#include <QImage>

#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace rolodeck;

namespace {

// Source files are written to the data folder and thumbnails to the thumb folder. The last test
// counts the files in the thumb folder, so a source placed there would upset its count.
class ThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(ContactThumbnails::ThumbFolder()); }

    // The image format comes from the suffix of the name, so the name needs one that Qt can write.
    // A failed save marks the test failed but still returns the path.
    fs::path picture(const std::string& name, int width, int height)
    {
        const fs::path path = compat::dataFolder() / name;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
        return path;
    }

    static CxString cx(const fs::path& path) { return CxString(compat::utf8ToUtf16(path.string()).c_str()); }
    static fs::path fsPath(const char16_t* text) { return fs::path(compat::utf16ToUtf8(text)); }
};

} // namespace

TEST_F(ThumbnailTest, ScalesIntoTheBoxKeepingProportions)
{
    const fs::path source = picture("wide.png", 400, 200);
    CxString target;
    ASSERT_TRUE(ContactThumbnails::MakeThumbnailPath(target));
    EXPECT_EQ(fsPath(target).parent_path(), ContactThumbnails::ThumbFolder());
    ASSERT_TRUE(ContactThumbnails::MakeThumbnail(cx(source), target, 128, 128));
    const QImage made(QString::fromStdString(fsPath(target).string()));
    // The tighter side sets the scale: 128/400 is 0.32 and 128/200 is 0.64, so 400x200 shrinks by
    // 0.32 to 128x64.
    EXPECT_EQ(made.size(), QSize(128, 64));
}

TEST_F(ThumbnailTest, NamesInOneSecondAreUnique)
{
    // No thumbnail is made between the two calls, so the second name has to differ without a
    // finished picture under the first.
    CxString first, second;
    ASSERT_TRUE(ContactThumbnails::MakeThumbnailPath(first));
    ASSERT_TRUE(ContactThumbnails::MakeThumbnailPath(second));
    EXPECT_NE(std::u16string(first), std::u16string(second));
    // Only the length is compared: 14 digits and ".jpg" make 18 characters, also for a name that
    // had to be made unique.
    EXPECT_EQ(fsPath(first).filename().string().size(), std::string("20261214181300.jpg").size());
}

TEST_F(ThumbnailTest, NotAPictureOrAFailedSaveGivesFalseAndNoFile)
{
    const fs::path text = compat::dataFolder() / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // thumbnail code opens it.
    std::ofstream(text) << "not a picture";
    const fs::path target = ContactThumbnails::ThumbFolder() / "t.jpg";
    EXPECT_FALSE(ContactThumbnails::MakeThumbnail(cx(text), cx(target), 128, 128));
    EXPECT_FALSE(fs::exists(target));

    // This source decodes, so the false below comes from the save: the target's folder does not
    // exist and is not created.
    const fs::path source = picture("ok.png", 50, 50);
    const fs::path nowhere = ContactThumbnails::ThumbFolder() / "missing-folder" / "t.jpg";
    EXPECT_FALSE(ContactThumbnails::MakeThumbnail(cx(source), cx(nowhere), 128, 128));
}

TEST_F(ThumbnailTest, PhoneIdentityNeverLeavesTheThumbFolder)
{
    struct Case
    {
        std::u16string identity;
        bool kept;
    };
    const Case cases[] = {
        {u"352099001761481", true},
        {u"emulator-5554_A.b", true},
        {u"..", false},
        {u"../../etc", false},
        {u"a/b", false},
        {u".hidden", false},
        {u"line\nbreak", false},
        {std::u16string(65, u'a'), false},
        {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.identity));
        const std::string name = ContactThumbnails::SafeFolderName(c.identity);
        if (c.kept) {
            EXPECT_EQ(name, compat::utf16ToUtf8(c.identity));
        } else {
            // A replaced identity becomes "id-" and 32 more characters, 35 in all, whatever its
            // own length, the empty one included.
            EXPECT_TRUE(name.starts_with("id-") && name.size() == 35) << name;
        }
        // The comparison is of path text: "a/b" would give a parent one level deeper. A bare ".."
        // would pass here, so the "id-" check above is what rules it out.
        EXPECT_EQ((ContactThumbnails::ThumbFolder() / name).parent_path(), ContactThumbnails::ThumbFolder());
    }
}

TEST_F(ThumbnailTest, ImportedPhotoPathsAreNotTrusted)
{
    const fs::path real = picture("real.png", 300, 150);
    const fs::path text = compat::dataFolder() / "secret.txt";
    std::ofstream(text) << "secret";
    const fs::path link = compat::dataFolder() / "link.png";
    // The link points at the picture the first case accepts, so its refusal is due to the link and
    // not to the content.
    fs::create_symlink(real, link);
    struct Case
    {
        const char* name;
        std::u16string path;
        bool kept;
    };
    // The device opens but never ends, so a read up to its end would hang the test instead of
    // failing it.
    const Case cases[] = {
        {"a real picture", compat::utf8ToUtf16(real.string()), true},
        {"not a picture", compat::utf8ToUtf16(text.string()), false},
        {"a link", compat::utf8ToUtf16(link.string()), false},
        {"a folder", compat::utf8ToUtf16(compat::dataFolder().string()), false},
        {"missing", u"/no/such/file.jpg", false},
        {"a device", u"/dev/zero", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPersonalInfo contact;
        contact.SetName(u"X");
        contact.Add(kPhotoField, c.path.c_str());
        // The contact is changed in place: an accepted photo field then holds the path of a new
        // thumbnail, and a refused one is removed, which gives the negative index below.
        EXPECT_EQ(ContactThumbnails::AdoptImportedPhoto(contact), c.kept);
        const int index = contact.FindContactIndex(kPhotoField);
        if (!c.kept) {
            EXPECT_LT(index, 0);
            continue;
        }
        ASSERT_GE(index, 0);
        const fs::path made = fsPath(contact.GetContactInfo(index).GetInfoString());
        EXPECT_EQ(made.parent_path(), ContactThumbnails::ThumbFolder());
        EXPECT_EQ(QImage(QString::fromStdString(made.string())).size(), QSize(128, 64));
    }
    // One of the six cases is kept, so one file is expected, provided the folder was empty when
    // the test began.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ContactThumbnails::ThumbFolder()))
        ++files;
    EXPECT_EQ(files, 1u) << "no claimed name is left behind by a dropped photo";
}
