// The lists' missing mark: a library row whose file is gone, a phone row
// whose song has no copy on the PC. The mark follows the files as the rows
// are drawn, leaves the playing mark alone, and a phone song downloaded
// loses it.
#include "modules/Tunewick/player/ViewPlayback.h"
#include "modules/Tunewick/tests/ViewFixture.h"
#include "modules/Tunewick/tests/support/FakeRelay.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "tunewick_ids.h"

#include <QTreeWidget>

#include <fstream>

namespace fs = std::filesystem;

namespace tunewick::test {
namespace {

// frames MPEG frames of 417 bytes: a song the library can read.
std::string mp3Bytes(int frames)
{
    std::string bytes;
    for (int frame = 0; frame < frames; ++frame)
        bytes += std::string("\xFF\xFB\x90\x40", 4) + std::string(413, '\0');
    return bytes;
}

class MissingMarksTest : public ViewFixture
{
protected:
    // The mark of the row showing the file (by its name).
    static int markOf(CListCtrl& list, const std::u16string& name, bool handset = false)
    {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const std::u16string shown = handset
                ? std::u16string(
                    static_cast<const char16_t*>(reinterpret_cast<CAudioFile*>(list.GetItemData(row))->m_szName))
                : fs::path(reinterpret_cast<CMusicTrack*>(list.GetItemData(row))->pName).filename().u16string();
            if (shown == name)
                return GetRowMark(list, row);
        }
        ADD_FAILURE() << "no row for the file";
        return -9;
    }

    // The list drawn as a person would see it.
    static void paint(CListCtrl& list)
    {
        list.control()->viewport()->repaint();
        QApplication::processEvents();
    }
};

TEST_F(MissingMarksTest, LibraryRowsAreMarkedWhileTheirFilesAreGone)
{
    const fs::path folder = root / "marks";
    fs::create_directories(folder);
    for (const char* name : {"a.mp3", "c.mp3"})
        std::ofstream(folder / name) << name;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        MusicLibrary().AddTrack(song((folder / name).u16string(), u"Album", u"Band"), nullptr);
    open();
    CListCtrl& list = view->m_listLibrary;
    ASSERT_EQ(list.GetItemCount(), 3);

    const struct
    {
        const char* step;
        std::function<void()> change;
        int a, b, c;
    } steps[] = {
        {"as filled", [] {}, kMarkNone, kMarkMissing, kMarkNone},
        {"b's file comes", [&] { std::ofstream(folder / "b.mp3") << "b"; }, kMarkNone, kMarkNone, kMarkNone},
        {"a's file goes", [&] { fs::remove(folder / "a.mp3"); }, kMarkMissing, kMarkNone, kMarkNone},
        {"c plays, then its file goes",
            [&] {
                for (int row = 0; row < list.GetItemCount(); ++row) {
                    if (fs::path(reinterpret_cast<CMusicTrack*>(list.GetItemData(row))->pName).filename() == "c.mp3")
                        SetRowMark(list, row, kMarkPlaying);
                }
                fs::remove(folder / "c.mp3");
            },
            kMarkMissing, kMarkNone, kMarkPlaying},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        paint(list);
        EXPECT_EQ(markOf(list, u"a.mp3"), s.a);
        EXPECT_EQ(markOf(list, u"b.mp3"), s.b);
        EXPECT_EQ(markOf(list, u"c.mp3"), s.c);
    }
    verdigo::test::grab(view.get(), "missing-file");
}

TEST_F(MissingMarksTest, PhoneRowsAreMarkedUntilTheSongHasACopyHere)
{
    const std::string song = mp3Bytes(30), other = mp3Bytes(50);
    // The library's copy: another letter case, a longer name, the same size.
    const fs::path folder = root / "pc";
    fs::create_directories(folder);
    std::ofstream(folder / "song title.mp3", std::ios::binary) << song;
    MusicLibrary().AddTrack(ViewFixture::song((folder / "song title.mp3").u16string(), u"A", u"B"), nullptr);

    ScriptedHandset phone(root / "engine-received");
    phone.AddSong(u"Song.MP3", song);
    phone.AddSong(u"Other.mp3", other);
    FakeRelay relay(phone);
    open();
    view->SendMessage(modmsg::WM_RELOAD_HANDSET, 0, 0);
    ASSERT_TRUE(relay.Settle());
    descriptor->SetCurItemInfo(&descriptor->m_HSRoot);
    view->SendMessage(modmsg::WM_UPDATE_OP, PLATFORM_OP_SELECT, reinterpret_cast<LPARAM>(&descriptor->m_HSRoot));
    ASSERT_TRUE(relay.Settle());
    CListCtrl& list = view->m_listHandset;
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(markOf(list, u"Song.MP3", true), kMarkNone);
    EXPECT_EQ(markOf(list, u"Other.mp3", true), kMarkMissing);
    verdigo::test::grab(view.get(), "phone-missing");

    // Downloaded, it has its copy.
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const bool other = std::u16string(static_cast<const char16_t*>(
                               reinterpret_cast<CAudioFile*>(list.GetItemData(row))->m_szName))
            == u"Other.mp3";
        list.SetItemState(row, other ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    view->SendMessage(WM_COMMAND, tunewick::ids::kCmdHsDownload, 0);
    ASSERT_TRUE(relay.Settle());
    EXPECT_EQ(MusicLibrary().GetTrackCount(), 2);
    EXPECT_EQ(markOf(list, u"Other.mp3", true), kMarkNone);

    // A copy whose file is gone is no copy.
    fs::remove(folder / "song title.mp3");
    paint(list);
    EXPECT_EQ(markOf(list, u"Song.MP3", true), kMarkMissing);
}

} // namespace
} // namespace tunewick::test
