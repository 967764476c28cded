// Member lists and the library's collections: the stored text, recent days,
// listens and play counts, ring tones, playlists and folders.
#include "modules/Tunewick/tests/TunewickTestSupport.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <tuple>

namespace tunewick::test {
namespace {

std::u16string dataOf(AppDB& store, const std::u16string& key)
{
    AppDB::MusicItem item;
    return store.GetMusicItem(key, &item) ? item.data : u"<none>";
}

// Keeps the order of the list, so comparisons check order as well as content. The ids are pId as
// the track holds it, not the lower-cased key.
std::vector<std::u16string> idsOf(const CMusicDB::TrackList& tracks)
{
    std::vector<std::u16string> out;
    for (auto* t : tracks)
        out.push_back(t->pId);
    return out;
}

TEST(MemberList, TextFormReadsAndWrites)
{
    CMemberList list(u"n");
    // The second argument lets a member repeat, the third puts it at the front. The stored form is
    // a five-digit length and then the characters, so "DE" is lower-cased and written as 00002de.
    list.Add(u"abc", true, false);
    list.Add(u"DE", true, false);
    EXPECT_EQ(list.Serialize(), u"00003abc00002de");
    EXPECT_EQ(CMemberList(u"e").Serialize(), u"");

    const struct
    {
        const char16_t* text;
        // What Load leaves in memory, which can differ from what Serialize would write back. In
        // "xx003abc" the first five characters, xx003, are the length and read as 0; the remaining
        // abc is too short for a length and gives the second empty member.
        std::vector<std::u16string> members;
    } cases[] = {
        {u"00003abc00002de", {u"abc", u"de"}}, {u"00003ABC", {u"abc"}},
        {u"00009ab", {u"ab"}}, // count runs past the end
        {u"0000", {u""}}, // cut inside the count
        {u"xx003abc", {u"", u""}}, // not digits: count 0, twice
        {u"00000", {u""}}, // an empty member, dropped again when stored
    };
    for (const auto& c : cases) {
        CMemberList read(u"n");
        read.Load(c.text);
        EXPECT_EQ(std::vector<std::u16string>(read.members().begin(), read.members().end()), c.members);
    }
    CMemberList empty(u"n");
    empty.Load(u"00000");
    EXPECT_EQ(empty.Serialize(), u"");

    // Since a user list keeps the case, it also compares by case: removing "abc" does not find
    // "ABC".
    CUserList user(u"u");
    user.Load(u"00003ABC");
    EXPECT_EQ(user.members().front(), u"ABC") << "a user list keeps the case";
    EXPECT_FALSE(user.Remove(u"abc"));
    EXPECT_TRUE(user.Remove(u"ABC"));
    // One character past the limit is refused, even though repeats are allowed here.
    EXPECT_FALSE(user.AddMember(std::u16string(CMemberList::kMaxMember + 1, u'x'), true));
}

TEST(MemberList, ARepeatedMemberMovesToTheFront)
{
    CMemberList list(u"n");
    for (const char16_t* m : {u"a", u"b", u"c"})
        list.Add(m, false, false);
    // "C" matches the "c" already there, so the list goes from a b c to c a b although the front
    // was not asked for. A new member added the same way goes to the end, as the loop above shows.
    list.Add(u"C", false, false);
    EXPECT_EQ(list.Serialize(), u"00001c00001a00001b");
    list.Add(u"d", false, true);
    EXPECT_EQ(list.Serialize(), u"00001d00001c00001a00001b");
}

// Each step's list after it, so a change that loses track of what the list
// holds shows at the next step that asks.
TEST(MemberList, EveryChangeKeepsWhatTheListHolds)
{
    // kAddAny allows a repeat and kAddOnce does not. kRemove takes out the first match, so a b a
    // becomes b a, and kRemoveSecond takes out the second one.
    enum Op { kLoad, kAddAny, kAddOnce, kRemove, kRemoveAll, kRemoveSecond };
    const struct
    {
        Op op;
        const char16_t* text;
        // What the call returns. Load steps have true here because nothing is asked of them.
        bool answer;
        // The whole list as stored text after the step. Note that kAddOnce on b b leaves a single
        // b: it takes out both copies before it adds one.
        const char16_t* after;
    } steps[] = {
        {kLoad, u"00001a00001b00001a", true, u"00001a00001b00001a"},
        {kRemove, u"a", true, u"00001b00001a"},
        {kRemove, u"a", true, u"00001b"},
        {kRemove, u"a", false, u"00001b"},
        {kAddAny, u"b", true, u"00001b00001b"},
        {kAddOnce, u"b", true, u"00001b"},
        {kRemove, u"b", true, u""},
        {kAddOnce, u"c", true, u"00001c"},
        {kAddAny, u"c", true, u"00001c00001c"},
        {kRemoveAll, u"c", true, u""},
        {kRemove, u"c", false, u""},
        {kAddOnce, u"c", true, u"00001c"},
        {kLoad, u"00001d", true, u"00001d"},
        {kRemove, u"c", false, u"00001d"},
        {kLoad, u"00001a00001b00001a00001b", true, u"00001a00001b00001a00001b"},
        {kRemoveSecond, u"a", true, u"00001a00001b00001b"},
        {kRemoveSecond, u"a", false, u"00001a00001b00001b"},
        {kRemoveSecond, u"b", true, u"00001a00001b"},
        {kRemove, u"b", true, u"00001a"},
        {kRemove, u"b", false, u"00001a"},
    };
    // One list goes through all steps, so each step depends on the ones before. For example, c is
    // in the list when 00001d is loaded, and the removal of c that follows must answer false: a
    // load has to forget the old members fully.
    CUserList list(u"u");
    for (const auto& s : steps) {
        bool answer = true;
        switch (s.op) {
        case kLoad:
            list.Load(s.text);
            break;
        case kAddAny:
            answer = list.AddMember(s.text, true);
            break;
        case kAddOnce:
            answer = list.AddMember(s.text, false);
            break;
        case kRemove:
            answer = list.Remove(s.text);
            break;
        case kRemoveAll:
            // RemoveAll gives a number of removed members; the table needs just whether there were
            // any.
            answer = list.RemoveAll(s.text) > 0;
            break;
        case kRemoveSecond:
            // The index counts matches of this text from 0, not places in the list. In a b a b,
            // index 1 for a is the third member, which leaves a b b.
            answer = list.RemoveAt(s.text, 1);
            break;
        }
        EXPECT_EQ(answer, s.answer) << s.op << " " << QString::fromStdU16String(s.text).toStdString();
        EXPECT_EQ(list.Serialize(), s.after) << s.op << " " << QString::fromStdU16String(s.text).toStdString();
    }
}

using Collections = LibraryFixture;

constexpr std::int32_t kDay = 86400;
// Noon keeps the cases clear of midnight: a minute more or less stays on the same date, and adding
// kDay lands on noon of the next one.
constexpr std::int32_t kNoon = 1700049600; // 2023-11-15 12:00 UTC

TEST_F(Collections, RecentlyImportedKeepsTheTwoNewestDays)
{
    // The day lists are keyed by calendar date, so the time zone must be fixed for the expected
    // keys to hold on any machine. tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    m_library->AddTrack(song(u"/a.mp3", u"A", u"X", kNoon), nullptr);
    m_library->AddTrack(song(u"/b.mp3", u"A", u"X", kNoon + kDay), nullptr);
    // A minute after b, so both belong to 2023/11/16 and c is the newer.
    m_library->AddTrack(song(u"/c.mp3", u"A", u"X", kNoon + kDay + 60), nullptr);
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/15]|"), u"00006/a.mp3");
    // The 17th is a third date, which pushes out the oldest of the three, the 15th.
    m_library->AddTrack(song(u"/d.mp3", u"A", u"X", kNoon + 2 * kDay), nullptr);
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/15]|"), u"<none>") << "the third day is deleted";
    // Within a day the newest import comes first. Each path has six characters, hence the 00006
    // before it.
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/16]|"), u"00006/c.mp300006/b.mp3");
    m_library->AddTrack(song(u"/e.mp3", u"A", u"X", kNoon - kDay), nullptr);
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/14]|"), u"<none>") << "a day older than the kept two is not recorded";

    CMusicDB::TrackList recent;
    m_library->GetRecentlyImported(recent);
    // Newest day first, and newest first within it: d from the 17th, then c and b from the 16th.
    // The tracks a and e are in the library but on no kept day.
    EXPECT_EQ(idsOf(recent), (std::vector<std::u16string>{u"/d.mp3", u"/c.mp3", u"/b.mp3"}));
    CMusicDB::TrackList after;
    // A second library read from the same store must give the same list, so the order has to
    // survive in the stored text.
    auto again = reopen();
    again->GetRecentlyImported(after);
    EXPECT_EQ(idsOf(after), idsOf(recent));
}

// An import batch (nested too) stores each day list once, when the last
// batch ends, with the bytes the song-by-song stores end with; a day dropped
// meanwhile stays deleted, and the lists in memory are current throughout.
TEST_F(Collections, AnImportBatchStoresTheDayListsOnceAtItsEnd)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // One minute before noon on the 16th and outside a batch, so its day list is stored at once.
    // That gives the batch an existing record to leave alone until its end.
    m_library->AddTrack(song(u"/z.mp3", u"A", u"X", kNoon + kDay - 60), nullptr);
    ASSERT_EQ(dataOf(m_store, u"|[2023/11/16]|"), u"00006/z.mp3");
    {
        // The batches end with their scopes, so the braces decide when the lists are stored.
        CMusicDB::ImportBatch outer(*m_library);
        m_library->AddTrack(song(u"/a.mp3", u"A", u"X", kNoon), nullptr);
        {
            CMusicDB::ImportBatch inner(*m_library);
            m_library->AddTrack(song(u"/b.mp3", u"A", u"X", kNoon + kDay), nullptr);
            m_library->AddTrack(song(u"/c.mp3", u"A", u"X", kNoon + kDay + 60), nullptr);
        }
        EXPECT_EQ(dataOf(m_store, u"|[2023/11/15]|"), u"<none>") << "not stored before the last batch ends";
        // The inner batch has ended, but the outer one is still open, so the record has z alone
        // although b and c were added to that day.
        EXPECT_EQ(dataOf(m_store, u"|[2023/11/16]|"), u"00006/z.mp3");
        CMusicDB::TrackList recent;
        m_library->GetRecentlyImported(recent);
        // In memory the lists are already up to date: c, b and z from the 16th, then a from the
        // 15th.
        EXPECT_EQ(idsOf(recent), (std::vector<std::u16string>{u"/c.mp3", u"/b.mp3", u"/z.mp3", u"/a.mp3"}));
        // Starts the 17th and so drops the 15th, which was not stored yet. The end of the batch
        // must not write it after all.
        m_library->AddTrack(song(u"/d.mp3", u"A", u"X", kNoon + 2 * kDay), nullptr);
        // The same path again with a later import time: b has to leave the list of the 16th and go
        // to the front of the 17th.
        m_library->AddTrack(song(u"/b.mp3", u"A", u"X", kNoon + 2 * kDay + 60), nullptr);
    }
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/15]|"), u"<none>") << "the third day is deleted";
    // What adding the same songs one by one stores: b moved to its new day.
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/16]|"), u"00006/c.mp300006/z.mp3");
    // b was imported a minute after d and stands before it.
    EXPECT_EQ(dataOf(m_store, u"|[2023/11/17]|"), u"00006/b.mp300006/d.mp3");

    CMusicDB::TrackList recent;
    m_library->GetRecentlyImported(recent);
    CMusicDB::TrackList after;
    auto again = reopen();
    again->GetRecentlyImported(after);
    EXPECT_EQ(idsOf(after), idsOf(recent));
    EXPECT_EQ(idsOf(after), (std::vector<std::u16string>{u"/b.mp3", u"/d.mp3", u"/c.mp3", u"/z.mp3"}));
}

TEST_F(Collections, ListensAndPlayCounts)
{
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char16_t* id : {u"/a.mp3", u"/b.mp3", u"/c.mp3"})
        m_library->AddTrack(song(id), nullptr);
    m_library->AddRecentlyListened(kNoon, u"/a.mp3");
    // The track is found whatever the case of the path, and the list shows it as /b.mp3.
    m_library->AddRecentlyListened(kNoon + 60, u"/B.mp3");
    // A second listen on the same day moves a to the front without adding it twice, so the list is
    // a, b.
    m_library->AddRecentlyListened(kNoon + 120, u"/a.mp3");
    CMusicDB::TrackList listened;
    m_library->GetRecentlyListened(listened);
    EXPECT_EQ(idsOf(listened), (std::vector<std::u16string>{u"/a.mp3", u"/b.mp3"}));
    m_library->AddRecentlyListened(kNoon - kDay, u"/c.mp3");
    EXPECT_EQ(m_library->recentlyListened()->members().size(), 2u) << "an earlier day changes nothing";
    // A later day starts the list afresh: a and b go, and c is left alone.
    m_library->AddRecentlyListened(kNoon + kDay, u"/c.mp3");
    listened.clear();
    m_library->GetRecentlyListened(listened);
    EXPECT_EQ(idsOf(listened), (std::vector<std::u16string>{u"/c.mp3"}));
    // 1700049600 is kNoon, the time of the first listen. No record may remain under it once the
    // next day has begun.
    EXPECT_EQ(dataOf(m_store, u"|[1700049600]|"), u"<none>");

    // Each new count moves a from the list of the old count to that of the new one, so it passes
    // through 1 and 2 and ends in 3.
    for (int count = 1; count <= 3; ++count)
        m_library->UpdatePlayCount(count, u"/a.mp3");
    m_library->UpdatePlayCount(1, u"/b.mp3");
    EXPECT_EQ(dataOf(m_store, u"|[000003]|"), u"00006/a.mp3");
    EXPECT_EQ(dataOf(m_store, u"|[000002]|"), u"");
    EXPECT_EQ(dataOf(m_store, u"|[000001]|"), u"00006/b.mp3");
    CMusicDB::TrackList most;
    auto again = reopen();
    again->GetMostListened(most);
    // Highest count first: a with 3 plays, then b with 1. The reopened library and the live one
    // below must agree.
    EXPECT_EQ(idsOf(most), (std::vector<std::u16string>{u"/a.mp3", u"/b.mp3"}));
    most.clear();
    m_library->GetMostListened(most);
    EXPECT_EQ(idsOf(most), (std::vector<std::u16string>{u"/a.mp3", u"/b.mp3"}));
}

TEST_F(Collections, MostListenedShowsAtMostFifty)
{
    for (int i = 0; i < 60; ++i) {
        // Two letters made from i give 60 different paths, from /tAa for 0 to /tCh for 59. They
        // differ in lower case too, so no track replaces another.
        const std::u16string id
            = u"/t" + std::u16string(1, char16_t(u'A' + i / 26)) + std::u16string(1, char16_t(u'a' + i % 26));
        m_library->AddTrack(song(id), nullptr);
        // The counts run 1, 2, 3 in turn, which puts 20 tracks on each. The 60 listed tracks are
        // more than the limit, so the limit has to cut inside a count.
        m_library->UpdatePlayCount(1 + i % 3, id);
    }
    CMusicDB::TrackList most;
    EXPECT_EQ(m_library->GetMostListened(most), CMusicDB::kMostListenedMax);
    EXPECT_EQ(m_library->highestCount(), 3);
}

TEST_F(Collections, RingTonesNewestFirstEachOnce)
{
    for (const char16_t* id : {u"/r1.mp3", u"/r2.mp3"})
        m_library->AddTrack(song(id), nullptr);
    m_library->AddRingTone(kRingToneListName, u"/r1.mp3");
    m_library->AddRingTone(kRingToneListName, u"/r2.mp3");
    m_library->AddRingTone(kRingToneListName, u"/R1.mp3");
    // Adding R1 again moves the existing entry to the front, in lower case, so r1 stands before r2
    // and appears once.
    EXPECT_EQ(dataOf(m_store, kRingToneListName), u"00007/r1.mp300007/r2.mp3");
    EXPECT_TRUE(m_library->RemoveRingTone(u"/r2.MP3"));
    // The same tone again, already removed by the line above under another case, so there is
    // nothing left to remove.
    EXPECT_FALSE(m_library->RemoveRingTone(u"/r2.mp3"));
    CMusicDB::TrackList tones;
    auto again = reopen();
    again->GetRingTones(tones);
    EXPECT_EQ(idsOf(tones), (std::vector<std::u16string>{u"/r1.mp3"}));
}

TEST_F(Collections, PlaylistsHoldDuplicatesAndLoseDeletedTracks)
{
    CMusicTrack* a = m_library->AddTrack(song(u"/A.mp3"), nullptr);
    m_library->AddTrack(song(u"/b.mp3"), nullptr);
    ASSERT_TRUE(m_library->CreatePlaylist(u"\\Mix"));
    // /a.mp3 and /A.MP3 name the same track and both are kept, in the order given. /gone.mp3 has
    // no track in the library and is left out without failing the call.
    ASSERT_TRUE(m_library->AddListToPlaylist({u"/a.mp3", u"/b.mp3", u"/A.MP3", u"/gone.mp3"}, u"\\Mix"));
    EXPECT_EQ(dataOf(m_store, u"\\Mix"), u"00006/a.mp300006/b.mp300006/a.mp3") << "no record, no member";
    // Deleting the track must take out both of its places in the playlist, not just the first.
    ASSERT_TRUE(m_library->DeleteTrack(a));
    EXPECT_EQ(dataOf(m_store, u"\\Mix"), u"00006/b.mp3");
    CMusicDB::TrackList tracks;
    auto again = reopen();
    again->GetPlaylistTracks(u"\\Mix", tracks);
    EXPECT_EQ(idsOf(tracks), (std::vector<std::u16string>{u"/b.mp3"}));
}

TEST_F(Collections, RenamingAPlaylistChecksTheNameAndLosesNothing)
{
    m_library->AddTrack(song(u"/a.mp3"), nullptr);
    ASSERT_TRUE(m_library->CreateFolder(u"Work"));
    // Adding to a playlist that does not exist yet creates it. Its key starts with the folder's
    // name, but belonging to the folder is recorded separately, by the AddToFolder call that
    // follows.
    ASSERT_TRUE(m_library->AddToPlaylist(u"/a.mp3", u"Work\\Old"));
    ASSERT_TRUE(m_library->AddToFolder(u"Work\\Old", u"Work"));
    ASSERT_TRUE(m_library->CreatePlaylist(u"Work\\Taken"));
    ASSERT_TRUE(m_library->AddToFolder(u"Work\\Taken", u"Work"));

    // The new name belongs to another playlist, so the rename is refused and the old playlist
    // keeps its song.
    EXPECT_FALSE(m_library->RenamePlaylist(u"Work", u"Work\\Old", u"Work\\Taken"));
    EXPECT_EQ(dataOf(m_store, u"Work\\Old"), u"00006/a.mp3");
    // With the store refusing writes the rename must fail and leave the old playlist in memory as
    // well as in the store.
    m_store.SetRefuseWrites(true);
    EXPECT_FALSE(m_library->RenamePlaylist(u"Work", u"Work\\Old", u"Work\\New"));
    m_store.SetRefuseWrites(false);
    EXPECT_TRUE(m_library->PlaylistExists(u"Work\\Old"));
    EXPECT_EQ(dataOf(m_store, u"Work\\Old"), u"00006/a.mp3");

    ASSERT_TRUE(m_library->RenamePlaylist(u"Work", u"Work\\Old", u"Work\\New"));
    EXPECT_EQ(dataOf(m_store, u"Work\\Old"), u"<none>");
    EXPECT_EQ(dataOf(m_store, u"Work\\New"), u"00006/a.mp3");
    // The folder's own list has to follow the rename, or it would name a playlist that is gone.
    EXPECT_TRUE(m_library->IsPlaylistInFolder(u"Work\\New", u"Work"));
    EXPECT_FALSE(m_library->IsPlaylistInFolder(u"Work\\Old", u"Work"));
}

TEST_F(Collections, FoldersRenameAndMoveTheirPlaylists)
{
    m_library->AddTrack(song(u"/a.mp3"), nullptr);
    m_library->CreateFolder(u"Work");
    m_library->AddToPlaylist(u"/a.mp3", u"Work\\Rock");
    m_library->AddToFolder(u"Work\\Rock", u"Work");
    // The playlist keys begin with the folder name, so renaming the folder has to store Work\Rock
    // anew as Play\Rock and delete the old record.
    ASSERT_TRUE(m_library->RenameFolder(u"Work", u"Play"));
    EXPECT_FALSE(m_library->FolderExists(u"Work"));
    EXPECT_TRUE(m_library->IsPlaylistInFolder(u"Play\\Rock", u"Play"));
    EXPECT_EQ(dataOf(m_store, u"Play\\Rock"), u"00006/a.mp3");
    EXPECT_EQ(dataOf(m_store, u"Work\\Rock"), u"<none>");

    m_library->CreateFolder(u"Home");
    // The move keeps the last part of the key and replaces the folder before it: Play\Rock becomes
    // Home\Rock.
    ASSERT_TRUE(m_library->MovePlaylist(u"Play\\Rock", u"Home"));
    EXPECT_TRUE(m_library->IsPlaylistInFolder(u"Home\\Rock", u"Home"));
    EXPECT_FALSE(m_library->IsPlaylistInFolder(u"Play\\Rock", u"Play"));
    CMusicDB::TrackList tracks;
    auto again = reopen();
    again->GetFolderTracks(u"Home", tracks);
    EXPECT_EQ(idsOf(tracks), (std::vector<std::u16string>{u"/a.mp3"}));
    std::vector<std::u16string> folders;
    again->GetFolderNames(folders);
    // The renamed folder keeps its place ahead of Home, which was created later.
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"Play", u"Home"}));
    // Play has lost its playlist by now. The second call finds no such folder and answers false.
    EXPECT_TRUE(again->DeleteFolder(u"Play"));
    EXPECT_FALSE(again->DeleteFolder(u"Play"));
}

// The folders with their playlists and the playlists with their songs, one
// line each, sorted: what the library holds of them, whatever the order.
std::vector<std::u16string> foldersAndPlaylists(const CMusicDB& library)
{
    std::vector<std::u16string> lines;
    std::vector<std::u16string> names;
    library.GetFolderNames(names);
    for (const auto& folder : names) {
        std::vector<std::u16string> playlists;
        library.GetFolderPlaylists(folder, playlists);
        std::u16string line = u"folder " + folder + u":";
        for (const auto& playlist : playlists)
            line += u" " + playlist;
        lines.push_back(line);
    }
    names.clear();
    library.GetPlaylistNames(names);
    for (const auto& playlist : names) {
        std::vector<std::u16string> members;
        library.GetPlaylistMembers(playlist, members);
        std::u16string line = u"playlist " + playlist + u":";
        for (const auto& member : members)
            line += u" " + member;
        lines.push_back(line);
    }
    // Sorts the lines, not what stands in them: the order of playlists in a folder and of songs in
    // a playlist still counts in a comparison.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each change is made with the store refusing from its first write on, then
// from its second, and so on: a refused change leaves the library and the
// store (as the next start reads it) exactly as before; the change the store
// takes whole is made in both.
TEST_F(Collections, AFolderRenameOrPlaylistMoveIsMadeWholeOrNotAtAll)
{
    for (const char16_t* path : {u"/a.mp3", u"/b.mp3"})
        ASSERT_NE(m_library->AddTrack(song(path), nullptr), nullptr);
    // The first element is spelled out as a tuple so that the type of the braced ones after it can
    // be deduced.
    for (const auto& [key, folder, track] : {std::tuple{u"Work\\Rock", u"Work", u"/a.mp3"},
             {u"Work\\Calm", u"Work", u"/b.mp3"}, {u"Home\\Jazz", u"Home", u"/a.mp3"}}) {
        ASSERT_TRUE(m_library->AddToPlaylist(track, key));
        // No CreateFolder comes before this: adding a playlist to a folder makes the folder, as
        // the lines checked below show.
        ASSERT_TRUE(m_library->AddToFolder(key, folder));
    }
    // Not added to any folder, so no "folder Music" line appears. Music is the prefix of playlists
    // at the root.
    ASSERT_TRUE(m_library->AddToPlaylist(u"/b.mp3", u"Music\\Loose"));
    using Lines = std::vector<std::u16string>;
    ASSERT_EQ(foldersAndPlaylists(*m_library),
        (Lines{u"folder Home: Home\\Jazz", u"folder Work: Work\\Rock Work\\Calm", u"playlist Home\\Jazz: /a.mp3",
            u"playlist Music\\Loose: /b.mp3", u"playlist Work\\Calm: /b.mp3", u"playlist Work\\Rock: /a.mp3"}));

    // Each step starts from what the one before made.
    const struct
    {
        const char* what;
        // Answers whether the change was made, which decides below which lines are expected.
        std::function<bool(CMusicDB&)> change;
        // A renamed folder keeps the order of its playlists, while a moved or renamed playlist
        // goes to the end: Play\Calm Play\Loose becomes Play\Loose Play\Still.
        Lines after;
    } steps[] = {
        {"a folder renamed with its playlists", [](CMusicDB& l) { return l.RenameFolder(u"Work", u"Play"); },
            {u"folder Home: Home\\Jazz", u"folder Play: Play\\Rock Play\\Calm", u"playlist Home\\Jazz: /a.mp3",
                u"playlist Music\\Loose: /b.mp3", u"playlist Play\\Calm: /b.mp3", u"playlist Play\\Rock: /a.mp3"}},
        {"a playlist moved between folders", [](CMusicDB& l) { return l.MovePlaylist(u"Play\\Rock", u"Home"); },
            {u"folder Home: Home\\Jazz Home\\Rock", u"folder Play: Play\\Calm", u"playlist Home\\Jazz: /a.mp3",
                u"playlist Home\\Rock: /a.mp3", u"playlist Music\\Loose: /b.mp3", u"playlist Play\\Calm: /b.mp3"}},
        {"a loose playlist moved into a folder", [](CMusicDB& l) { return l.MovePlaylist(u"Music\\Loose", u"Play"); },
            {u"folder Home: Home\\Jazz Home\\Rock", u"folder Play: Play\\Calm Play\\Loose",
                u"playlist Home\\Jazz: /a.mp3", u"playlist Home\\Rock: /a.mp3", u"playlist Play\\Calm: /b.mp3",
                u"playlist Play\\Loose: /b.mp3"}},
        {"a playlist moved out to the root", [](CMusicDB& l) { return l.MovePlaylist(u"Home\\Rock", u"Music"); },
            {u"folder Home: Home\\Jazz", u"folder Play: Play\\Calm Play\\Loose", u"playlist Home\\Jazz: /a.mp3",
                u"playlist Music\\Rock: /a.mp3", u"playlist Play\\Calm: /b.mp3", u"playlist Play\\Loose: /b.mp3"}},
        {"a playlist renamed in its folder",
            [](CMusicDB& l) { return l.RenamePlaylist(u"Play", u"Play\\Calm", u"Play\\Still"); },
            {u"folder Home: Home\\Jazz", u"folder Play: Play\\Loose Play\\Still", u"playlist Home\\Jazz: /a.mp3",
                u"playlist Music\\Rock: /a.mp3", u"playlist Play\\Loose: /b.mp3", u"playlist Play\\Still: /b.mp3"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const Lines before = foldersAndPlaylists(*m_library);
        // Raises the number of writes let through until the change succeeds. A change that needs
        // three writes would have to fail cleanly with 0, 1 and 2 and be made with 3, so each
        // point of interruption is tried.
        for (int allowed = 0;; ++allowed) {
            SCOPED_TRACE(testing::Message() << allowed << " writes taken");
            // Keeps a change that fails however many writes it gets from looping forever.
            ASSERT_LT(allowed, 20) << "never made";
            m_store.RefuseWritesAfter(allowed);
            const bool made = step.change(*m_library);
            // Lifted before the comparisons, so that reopening works on a store that takes writes
            // again.
            m_store.SetRefuseWrites(false);
            // The library in memory must match the answer: the new state if made, the old one if
            // refused.
            EXPECT_EQ(foldersAndPlaylists(*m_library), made ? step.after : before);
            // The same check on a library read afresh from the store, which would show records
            // left by a half-made change.
            EXPECT_EQ(foldersAndPlaylists(*reopen()), made ? step.after : before);
            // The next attempt would start from the changed state, where the old name no longer
            // exists.
            if (made)
                break;
        }
    }
}

} // namespace
} // namespace tunewick::test
