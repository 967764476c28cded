// The data of a drag of phone files: names in the module's own type, read
// back only when whole and only when the drag started in this process, and
// never offered as text or as local files.
#include "modules/Dossola/DragData.h"
#include "compat/ui/COleDataObject.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace dossola;

namespace {

// Encoding and decoding are checked as a pair: a drag must come back equal, and one that can't be
// read back exactly must not be encoded.
TEST(DragData, PhoneNamesRoundTripAndBadOnesAreNotEncoded)
{
    // The folder may be empty. Semicolons, non-ASCII letters and a leading space must survive, so
    // names are neither split at ";" nor trimmed.
    const PhoneFilesDrag drags[] = {
        {u"/Phone/Music", {u"song.mp3"}},
        {u"", {u"a;b.txt", u"Ünïcode 名前.jpg", u" leading space"}},
    };
    for (const PhoneFilesDrag& drag : drags) {
        const QByteArray bytes = EncodePhoneFiles(drag);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(DecodePhoneFiles(bytes), drag) << bytes.toStdString();
    }
    // One bad name refuses the whole drag, even beside a good one such as "ok.txt". A new line
    // separates the fields in the encoded form: "two\nlines" would come back as two names, and
    // "/Phone\n/etc" would turn "/etc" into the first name.
    const struct
    {
        const char* what;
        PhoneFilesDrag drag;
    } refused[] = {
        {"no names", {u"/Phone", {}}},
        {"a separator", {u"/Phone", {u"ok.txt", u"../up.txt"}}},
        {"a back slash", {u"/Phone", {u"a\\b"}}},
        {"dot dot", {u"/Phone", {u".."}}},
        {"a new line in a name", {u"/Phone", {u"two\nlines"}}},
        {"a new line in the folder", {u"/Phone\n/etc", {u"x"}}},
        {"an empty name", {u"/Phone", {u""}}},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(EncodePhoneFiles(c.drag).isEmpty()) << c.what;
}

TEST(DragData, DamagedDataGivesNothing)
{
    // Raw bytes are the folder on the first line, then one name per line. In the UTF-8 case, C3
    // opens a two-byte sequence, but "(" can't continue it.
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"a folder and no names", QByteArray("/Phone")},
        {"broken UTF-8", QByteArray("/Phone\nbad\xC3(.txt")},
        {"a name with a path", QByteArray("/Phone\nsub/../../x")},
        {"a trailing empty name", QByteArray("/Phone\na.txt\n")},
        {"a control character", QByteArray("/Phone\na\x01.txt")},
        {"a control character in the folder", QByteArray("/Ph\x7Fone\na.txt")},
    };
    // Nothing is salvaged: "a.txt" before the trailing empty name is lost too.
    for (const auto& c : cases)
        EXPECT_FALSE(DecodePhoneFiles(c.bytes).has_value()) << c.what;
}

TEST(DragData, TheDragOffersOnlyItsOwnTypeAndIsReadOnlyInThisProcess)
{
    const PhoneFilesDrag drag{u"/Phone", {u"notes.txt", u"holiday.jpg"}};
    std::unique_ptr<QMimeData> mime(NewPhoneFilesMimeData(drag));
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->formats(), QStringList{QString::fromLatin1(kPhoneFilesMime)});
    EXPECT_FALSE(mime->hasText()) << "no text for an editor or the panes' text drops";
    EXPECT_FALSE(mime->hasUrls()) << "phone names are never local files";

    // The second argument says whether the drag began in this process. Both objects wrap the same
    // data, so only this flag can make their results differ.
    const COleDataObject local(mime.get(), true);
    EXPECT_TRUE(local.IsDataAvailable(PhoneFilesFormat()));
    EXPECT_FALSE(local.IsDataAvailable(CF_TEXT));
    EXPECT_FALSE(local.IsDataAvailable(CF_HDROP));
    EXPECT_EQ(PhoneFilesOf(local), drag);
    const COleDataObject foreign(mime.get(), false);
    EXPECT_FALSE(PhoneFilesOf(foreign).has_value()) << "a drag from another program";

    // Text or files alone are not phone files.
    QMimeData text;
    // This text has the layout of a valid encoded drag, so its refusal depends on the type and not
    // on the content.
    text.setText(QStringLiteral("/Phone\nnotes.txt"));
    EXPECT_FALSE(PhoneFilesOf(COleDataObject(&text, true)).has_value());
    EXPECT_EQ(NewPhoneFilesMimeData(PhoneFilesDrag{u"/Phone", {u"../x"}}), nullptr);
}

} // namespace
