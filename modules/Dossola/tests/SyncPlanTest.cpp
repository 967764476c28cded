// Planning a folder sync: for each mode, which actions the two trees give
// (PC newer, phone newer, equal, only on one side, a recorded file gone, a
// failed listing), what the pair records, hostile phone names, links and
// the depth limit of the PC walk, what that walk leaves out (dot-names,
// links) being neither overwritten nor taken as deleted, names that differ
// only in case, and deletions that would take a changed copy or a folder.
#include "modules/Dossola/sync/SyncPlan.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/win/Modules.h"
#include "modules/Dossola/tests/ZipTestArchives.h"
#include "sdk/tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

using namespace dossola;
using namespace dossola::test;
namespace fs = std::filesystem;

namespace {

struct PcFile
{
    const char* path; // below the PC folder
    // Seconds since the Unix epoch, set as the file's last write time and compared with the phone
    // times in the same unit.
    int time;
};

struct PhoneFile
{
    const char16_t* path; // below the phone folder "/sd/Music"
    int time;
    // With 0 the file cannot be read from the phone, and the plan must not fetch it.
    std::uint32_t permission = 1;
};

// One file in the pair's history. The tests' helper puts the PC folder and kPhone in front of the
// two paths and hands them to UpdateFile; tpc and ths are the times the two copies had at the last
// sync.
struct Record
{
    const char* pc;
    const char16_t* hs;
    int tpc, ths;
};

struct Expected
{
    int kind;
    const char16_t* name; // text 3, or the last part of the path deleted
};

constexpr char16_t kPhone[] = u"/sd/Music";

// The four bytes of "data" are the size 4 that the expected actions carry. The time is set after
// the stream has closed, because writing would otherwise replace it with the present moment.
void writePcFile(const fs::path& path, int time)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "data";
    // The zero point of file_clock is left to the library, so the seconds are converted from
    // system time instead of being used directly.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(time))));
}

// Walks the path up to its last "/" and makes the folders that are not there yet; what follows the
// last "/" is the file name and is ignored. "Live/up.mp3" gives the node "Live" with the handle
// "/sd/Music/Live", and a path without "/" gives the root itself. Handles grow from the parent's,
// so the root's handle has to be set before the call.
SyncNode& phoneFolder(SyncNode& root, const std::u16string& relative)
{
    SyncNode* node = &root;
    std::size_t start = 0;
    for (std::size_t slash; (slash = relative.find(u'/', start)) != std::u16string::npos; start = slash + 1) {
        const std::u16string name = relative.substr(start, slash - start);
        const std::u16string handle = node->handle + u"/" + name;
        // An existing folder is reused, so two files of one folder end up in the same node.
        auto it = std::find_if(node->folders.begin(), node->folders.end(), [&](auto& f) { return f->name == name; });
        if (it == node->folders.end()) {
            auto folder = std::make_unique<SyncNode>();
            folder->folder = true;
            folder->name = name;
            folder->handle = handle;
            node->folders.push_back(std::move(folder));
            // The push_back may have moved the vector's storage, which makes the old iterator
            // invalid, so it is taken anew from the end.
            it = node->folders.end() - 1;
        }
        node = it->get();
    }
    return *node;
}

// The size is always 4, the same as on the PC side, so in these tests the times and the records
// set the copies apart, not the sizes.
void addPhoneFile(SyncNode& root, const PhoneFile& file)
{
    const std::u16string relative = file.path;
    SyncNode& folder = phoneFolder(root, relative);
    auto node = std::make_unique<SyncNode>();
    node->name = relative.substr(relative.rfind(u'/') == std::u16string::npos ? 0 : relative.rfind(u'/') + 1);
    node->handle = folder.handle + u"/" + node->name;
    node->time = file.time;
    node->size = 4;
    node->permission = file.permission;
    folder.files.push_back(std::move(node));
}

// Trailing slashes go first, so that a folder path such as "/sd/Music/Old/" gives "Old" and not an
// empty text. Without any "/" the search result plus one wraps to 0 and the whole text is
// returned.
std::u16string lastPart(std::u16string text)
{
    while (text.size() > 1 && text.back() == u'/')
        text.pop_back();
    return text.substr(text.rfind(u'/') + 1);
}

// A link made in the PC folder after its files; target below the PC
// folder too, or null for a link that leads nowhere.
struct PcLink
{
    const char* path;
    const char* target;
};

// One row of the tables: both trees, the history and the links go in, the actions in their order
// come out. The paths are relative, since each case is run in a PC folder of its own.
struct PlanCase
{
    const char* what;
    int mode;
    std::vector<PcFile> pc;
    std::vector<PhoneFile> phone;
    std::vector<Record> records; // a pair when not empty
    std::vector<Expected> actions;
    // What Plan has to return for the case.
    bool planned = true;
    std::vector<PcLink> links;
};

// Reduces each action to what the tables state. Transfers carry the file name in text3; deletions
// leave it empty, so their name is taken from the path, in text0 or, when that is empty, in text1.
std::vector<std::pair<int, std::u16string>> kindsAndNames(const std::vector<CSyncAction>& actions)
{
    std::vector<std::pair<int, std::u16string>> got;
    for (const CSyncAction& a : actions)
        got.emplace_back(a.kind, a.text3.empty() ? lastPart(a.text0.empty() ? a.text1 : a.text0) : a.text3);
    return got;
}

// Runs a table row against real files on the PC side and a tree built in memory for the phone.
// m_pcRoot keeps the folder of the latest run, so that a test can build the full paths it expects.
// GoogleTest makes a new fixture object for each test, so the folder counter starts at 0 each
// time.
class SyncPlanTest : public testing::Test
{
protected:
    // Plans one case in a fresh PC folder; the actions and log lines.
    // Plans the case; checks its outcome and its actions' kinds and names.
    std::vector<CSyncAction> expectPlanned(const PlanCase& c, CSyncPair& pair)
    {
        std::vector<CSyncAction> actions;
        std::vector<std::u16string> log;
        EXPECT_EQ(plan(c, actions, pair, log), c.planned);
        std::vector<std::pair<int, std::u16string>> want;
        for (const Expected& e : c.actions)
            want.emplace_back(e.kind, e.name);
        // The order is compared as well as the contents, so a table lists its actions in the order
        // in which they are to be carried out.
        EXPECT_EQ(kindsAndNames(actions), want);
        return actions;
    }

    // The steps depend on each other: the files come before the links, and the PC folder is read
    // only when both are in place. The records go into the pair before planning, because the
    // planner reads them as the history and changes them.
    bool plan(const PlanCase& c, std::vector<CSyncAction>& actions, CSyncPair& pair, std::vector<std::u16string>& log)
    {
        // The counter gives each case a new folder, so files of an earlier case cannot turn up in
        // this one.
        const fs::path pcRoot = fs::path(ScratchFolder("sync")) / std::to_string(m_next++);
        fs::create_directories(pcRoot);
        for (const PcFile& file : c.pc)
            writePcFile(pcRoot / file.path, file.time);
        for (const PcLink& link : c.links) {
            fs::create_directories((pcRoot / link.path).parent_path());
            // ".nowhere" is not created by the cases, so a link without a target really leads to
            // nothing.
            fs::create_symlink(pcRoot / (link.target ? link.target : ".nowhere"), pcRoot / link.path);
        }
        SyncNode phone;
        phone.folder = true;
        phone.handle = kPhone;
        for (const PhoneFile& file : c.phone)
            addPhoneFile(phone, file);
        for (const Record& record : c.records)
            pair.UpdateFile(
                (pcRoot / record.pc).u16string(), std::u16string(kPhone) + u"/" + record.hs, record.tpc, record.ths);
        m_pcRoot = pcRoot;
        SyncNode pcTree;
        EXPECT_TRUE(ReadPcSyncTree(pcRoot, pcTree));
        SyncPlanner planner(
            actions,
            [&](const std::u16string& parent, const std::u16string& name, std::u16string& handle) {
                // Takes the part of the phone making a folder: it reports success and returns a
                // handle built the way phoneFolder builds one, parent, "/" and name.
                created.push_back(parent + u"/" + name);
                handle = parent + u"/" + name;
                return true;
            },
            [&](const std::u16string& line) { log.push_back(line); });
        // Without records the planner gets no pair at all, which is not the same as an empty one:
        // with null there is no history to follow or to fill.
        return planner.Plan(c.mode, pcRoot.u16string(), kPhone, pcTree, phone, c.records.empty() ? nullptr : &pair);
    }

    fs::path m_pcRoot;
    int m_next = 0;
    std::vector<std::u16string> created;
};

TEST_F(SyncPlanTest, EachModeOverBothTrees)
{
    // In "the copy that moved more wins", the distance from the recorded time counts, not the
    // later date. For pc-moved.mp3 the PC went from 100 to 500 and the phone from 800 to 900, so
    // 400 against 100 sends the PC copy up although the phone's time is later. both.mp3 moved by
    // 50 on each side and stays. A recorded file missing on one side is deleted on the other only
    // if the copy there is unchanged: kept-pc.mp3 still has its recorded 10, while edited-pc.mp3
    // went from 100 to 300 and goes up again.
    const PlanCase cases[] = {
        {"pc to phone: PC newer, phone newer, equal, PC only, phone only", SYNC_MODE_PC_TO_HANDSET,
            {{"new.mp3", 200}, {"old.mp3", 100}, {"same.mp3", 150}, {"pc-only.mp3", 50}},
            {{u"new.mp3", 100}, {u"old.mp3", 200}, {u"same.mp3", 150}, {u"phone-only.mp3", 10}}, {},
            {{SYNC_UPLOAD_CHANGED, u"new.mp3"}, {SYNC_UPLOAD_NEW, u"pc-only.mp3"}}},
        {"phone to pc: the mirror", SYNC_MODE_HANDSET_TO_PC,
            {{"new.mp3", 200}, {"old.mp3", 100}, {"same.mp3", 150}, {"pc-only.mp3", 50}},
            {{u"new.mp3", 100}, {u"old.mp3", 200}, {u"same.mp3", 150}, {u"phone-only.mp3", 10}}, {},
            {{SYNC_DOWNLOAD_CHANGED, u"old.mp3"}, {SYNC_DOWNLOAD_NEW, u"phone-only.mp3"}}},
        {"both ways without a pair: the newer copy wins, nothing is deleted", SYNC_MODE_BOTH,
            {{"new.mp3", 200}, {"old.mp3", 100}, {"same.mp3", 150}, {"pc-only.mp3", 50}},
            {{u"new.mp3", 100}, {u"old.mp3", 200}, {u"same.mp3", 150}, {u"phone-only.mp3", 10}}, {},
            {{SYNC_UPLOAD_CHANGED, u"new.mp3"}, {SYNC_UPLOAD_NEW, u"pc-only.mp3"}, {SYNC_DOWNLOAD_CHANGED, u"old.mp3"},
                {SYNC_DOWNLOAD_NEW, u"phone-only.mp3"}}},
        {"an unreadable phone file is not fetched; the PC copy goes up as new", SYNC_MODE_BOTH, {{"locked.mp3", 10}},
            {{u"locked.mp3", 90, 0}, {u"also-locked.mp3", 90, 0}}, {}, {{SYNC_UPLOAD_NEW, u"locked.mp3"}}},
        {"sub-folders on both sides", SYNC_MODE_BOTH, {{"Live/a.mp3", 10}}, {{u"Demos/b.mp3", 20}}, {},
            {{SYNC_UPLOAD_NEW, u"a.mp3"}, {SYNC_DOWNLOAD_NEW, u"b.mp3"}}},
        {"history: a recorded file gone from one side goes from the other", SYNC_MODE_BOTH, {{"kept-pc.mp3", 10}},
            {{u"kept-phone.mp3", 10}},
            {{"kept-pc.mp3", u"kept-pc.mp3", 10, 10}, {"kept-phone.mp3", u"kept-phone.mp3", 10, 10}},
            {{SYNC_DELETE_PC_FILE, u"kept-pc.mp3"}, {SYNC_DELETE_HANDSET_FILE, u"kept-phone.mp3"}}},
        {"history: the copy that moved more wins, equal moves change nothing", SYNC_MODE_BOTH,
            {{"pc-moved.mp3", 500}, {"phone-moved.mp3", 110}, {"both.mp3", 150}, {"still.mp3", 100}},
            {{u"pc-moved.mp3", 900}, {u"phone-moved.mp3", 400}, {u"both.mp3", 150}, {u"still.mp3", 100}},
            {{"pc-moved.mp3", u"pc-moved.mp3", 100, 800}, {"phone-moved.mp3", u"phone-moved.mp3", 100, 100},
                {"both.mp3", u"both.mp3", 100, 100}, {"still.mp3", u"still.mp3", 100, 100}},
            {{SYNC_UPLOAD_CHANGED, u"pc-moved.mp3"}, {SYNC_DOWNLOAD_CHANGED, u"phone-moved.mp3"}}},
        {"history: a file not recorded is planned as without a pair", SYNC_MODE_BOTH, {{"fresh.mp3", 30}},
            {{u"other.mp3", 40}}, {{"gone.mp3", u"gone.mp3", 1, 1}},
            {{SYNC_UPLOAD_NEW, u"fresh.mp3"}, {SYNC_DOWNLOAD_NEW, u"other.mp3"}}},
        {"PC names that differ only in case name one phone file: neither goes up over the other", SYNC_MODE_BOTH,
            {{"song.mp3", 300}, {"Song.mp3", 200}, {"other.mp3", 50}}, {{u"song.mp3", 100}}, {},
            {{SYNC_UPLOAD_NEW, u"other.mp3"}}},
        {"history: a new PC name that differs from a synced one only in case does not go up over it", SYNC_MODE_BOTH,
            {{"Tune.mp3", 100}, {"tune.mp3", 300}}, {{u"Tune.mp3", 100}}, {{"Tune.mp3", u"Tune.mp3", 100, 100}}, {}},
        {"history: a copy changed since the last sync outlives the other's deletion and goes over again",
            SYNC_MODE_BOTH, {{"edited-pc.mp3", 300}}, {{u"edited-phone.mp3", 400}},
            {{"edited-pc.mp3", u"edited-pc.mp3", 100, 100}, {"edited-phone.mp3", u"edited-phone.mp3", 100, 100}},
            {{SYNC_UPLOAD_NEW, u"edited-pc.mp3"}, {SYNC_DOWNLOAD_NEW, u"edited-phone.mp3"}}},
        {"history: a phone folder in a recorded file's place is not that file, and is not deleted", SYNC_MODE_BOTH, {},
            {{u"Was/inside.mp3", 40}}, {{"Was", u"Was", 10, 10}}, {{SYNC_DOWNLOAD_NEW, u"inside.mp3"}}},
    };
    // Each case gets a new pair, and the checks inside are not fatal, so one failing case does not
    // hide those after it.
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncPair pair;
        expectPlanned(c, pair);
    }
}

// The PC reading leaves dot-names and links out; the phone's listing keeps
// them. What is there on the PC all the same is neither replaced whatever
// its time nor taken as deleted on the PC, and the phone keeps its copy.
TEST_F(SyncPlanTest, WhatThePcReadingLeavesOutIsNeitherOverwrittenNorTakenAsGone)
{
    // The PC tree handed to the planner does not hold these names, so the tree alone would make
    // them look absent from the PC. The results need the disk to be asked as well: ".x" at 200
    // against 100 stays, and against 300 it comes down as changed, not as new. Link targets lie
    // under dot-names so that they are not planned as files themselves. Where something is
    // deleted, files go before their folder, and the folder "Album" goes before a file of that
    // name is sent up.
    const PlanCase cases[] = {
        {"phone to pc: a newer PC dot-file and a file in a dot-folder stay", SYNC_MODE_HANDSET_TO_PC,
            {{".x", 200}, {".y/f.txt", 200}}, {{u".x", 100}, {u".y/f.txt", 100}}, {}, {}},
        {"both ways: the same without a pair", SYNC_MODE_BOTH, {{".x", 200}, {".y/f.txt", 200}},
            {{u".x", 100}, {u".y/f.txt", 100}}, {}, {}},
        {"a newer phone dot-file replaces the PC's as changed; a missing one comes as new", SYNC_MODE_HANDSET_TO_PC,
            {{".x", 200}}, {{u".x", 300}, {u".fresh", 10}}, {},
            {{SYNC_DOWNLOAD_CHANGED, u".x"}, {SYNC_DOWNLOAD_NEW, u".fresh"}}},
        {"a PC link in the place of a phone file is left alone", SYNC_MODE_HANDSET_TO_PC, {{".target.mp3", 10}},
            {{u"song.mp3", 500}}, {}, {}, true, {{"song.mp3", ".target.mp3"}}},
        {"history: dot-files recorded after a round trip stay on the phone", SYNC_MODE_BOTH,
            {{".x", 100}, {".y/f.txt", 100}}, {{u".x", 100}, {u".y/f.txt", 100}},
            {{".x", u".x", 100, 100}, {".y/f.txt", u".y/f.txt", 100, 100}}, {}},
        {"history: a recorded dot-file changed on the phone comes down", SYNC_MODE_BOTH, {{".x", 100}}, {{u".x", 300}},
            {{".x", u".x", 100, 100}}, {{SYNC_DOWNLOAD_CHANGED, u".x"}}},
        {"history: a synced folder moved and linked keeps its phone files, even one the move lost", SYNC_MODE_BOTH,
            {{".moved/Album/a.mp3", 100}}, {{u"Album/a.mp3", 100}, {u"Album/b.mp3", 100}},
            {{"Album/a.mp3", u"Album/a.mp3", 100, 100}, {"Album/b.mp3", u"Album/b.mp3", 100, 100}}, {}, true,
            {{"Album", ".moved/Album"}}},
        {"history: a link that leads nowhere keeps the phone's files and folder", SYNC_MODE_BOTH, {},
            {{u"Album/a.mp3", 100}}, {{"Album/a.mp3", u"Album/a.mp3", 100, 100}}, {}, true, {{"Album", nullptr}}},
        {"history: what really went from the PC goes from the phone, dot-files too", SYNC_MODE_BOTH, {},
            {{u"gone.mp3", 100}, {u".gone", 100}, {u"Old/a.mp3", 100}},
            {{"gone.mp3", u"gone.mp3", 100, 100}, {".gone", u".gone", 100, 100}, {"Old/a.mp3", u"Old/a.mp3", 100, 100}},
            {{SYNC_DELETE_HANDSET_FILE, u"gone.mp3"}, {SYNC_DELETE_HANDSET_FILE, u".gone"},
                {SYNC_DELETE_HANDSET_FILE, u"a.mp3"}, {SYNC_DELETE_HANDSET_FOLDER, u"Old"}}},
        {"history: a synced folder replaced by a file is gone, and the file goes up", SYNC_MODE_BOTH, {{"Album", 50}},
            {{u"Album/a.mp3", 100}}, {{"Album/a.mp3", u"Album/a.mp3", 100, 100}},
            {{SYNC_DELETE_HANDSET_FILE, u"a.mp3"}, {SYNC_DELETE_HANDSET_FOLDER, u"Album"},
                {SYNC_UPLOAD_NEW, u"Album"}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncPair pair;
        const std::vector<CSyncAction> actions = expectPlanned(c, pair);
        // A record whose phone copy stays is not forgotten either.
        bool deletes = false;
        // Records may go along with a planned deletion on the phone, so the count is checked only
        // for cases without one. Cases that have no records compare 0 with 0.
        for (const CSyncAction& a : actions)
            deletes = deletes || a.kind == SYNC_DELETE_HANDSET_FILE;
        if (!deletes)
            EXPECT_EQ(pair.m_files.size(), c.records.size());
    }
}

TEST_F(SyncPlanTest, ActionTextsAndWhatThePairRecords)
{
    // never.mp3 is recorded but exists on neither side. The other names have no record, so they
    // are planned by comparing the two times: 300 against 100, 50 against 50, and one on the phone
    // alone.
    const PlanCase c{"both ways with a pair", SYNC_MODE_BOTH, {{"Live/up.mp3", 300}, {"equal.mp3", 50}},
        {{u"Live/up.mp3", 100}, {u"equal.mp3", 50}, {u"down.mp3", 70}}, {{"never.mp3", u"never.mp3", 1, 1}}, {}};
    std::vector<CSyncAction> actions;
    CSyncPair pair;
    std::vector<std::u16string> log;
    ASSERT_TRUE(plan(c, actions, pair, log));
    const std::u16string pc = m_pcRoot.u16string();
    ASSERT_EQ(actions.size(), 2u);
    // Whole actions are compared, so a field left at its default here is also checked to be unset
    // in the plan.
    CSyncAction up;
    up.kind = SYNC_UPLOAD_CHANGED;
    // An upload names the full PC file and the phone folder. A download is the reverse: the PC
    // folder with its closing "/" and the full phone file.
    up.text0 = pc + u"/Live/up.mp3";
    up.text1 = u"/sd/Music/Live";
    up.text3 = u"up.mp3";
    up.pcTime = 300;
    up.pcSize = 4;
    EXPECT_EQ(actions[0], up);
    CSyncAction down;
    down.kind = SYNC_DOWNLOAD_NEW;
    down.text0 = pc + u"/";
    down.text1 = u"/sd/Music/down.mp3";
    down.text3 = u"down.mp3";
    down.hsTime = 70;
    down.hsSize = 4;
    EXPECT_EQ(actions[1], down);
    // The forgotten file is dropped, the equal one recorded with both times.
    ASSERT_EQ(pair.m_files.size(), 1u);
    EXPECT_EQ(pair.m_files[0]->pcPath, pc + u"/equal.mp3");
    EXPECT_EQ(std::tie(pair.m_files[0]->pcTime, pair.m_files[0]->hsTime), std::make_tuple(50, 50));
}

// A run cut off before its download (cancelled, the phone gone, the copy
// failed) leaves the pair as it was: the next run plans the download again
// rather than taking the two copies as in step.
TEST_F(SyncPlanTest, APhoneCopyNewerThanTheUnrecordedPcCopyIsRecordedOnlyOnceItCameDown)
{
    const fs::path pcRoot = fs::path(ScratchFolder("sync-cut"));
    writePcFile(pcRoot / "song.mp3", 100);
    writePcFile(pcRoot / "Sub/same.mp3", 50);
    CSyncPair pair;
    // Both runs see the same files and share the pair, while nothing carries out the first run's
    // action. That is the state after a sync that was cut off.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        SyncNode phone;
        phone.folder = true;
        phone.handle = kPhone;
        addPhoneFile(phone, {u"song.mp3", 200});
        addPhoneFile(phone, {u"Sub/same.mp3", 50});
        SyncNode pcTree;
        ASSERT_TRUE(ReadPcSyncTree(pcRoot, pcTree));
        std::vector<CSyncAction> actions;
        // Nothing goes up in this test, so there is no phone folder to make and the callback is
        // left empty.
        SyncPlanner planner(actions, {}, {});
        ASSERT_TRUE(planner.Plan(SYNC_MODE_BOTH, pcRoot.u16string(), kPhone, pcTree, phone, &pair));
        ASSERT_EQ(actions.size(), 1u) << "the download is planned";
        EXPECT_EQ(actions[0].kind, SYNC_DOWNLOAD_CHANGED);
        EXPECT_EQ(actions[0].text3, u"song.mp3");
        // Only the copies that are equal are in step.
        EXPECT_EQ(pair.m_files.size(), 1u);
        // same.mp3 is 50 on both sides. song.mp3, 100 against 200, must stay out: recorded with
        // those times it would look unmoved in the next run, and the download would not be planned
        // again.
        EXPECT_EQ(pair.m_files.front()->pcPath, (pcRoot / "Sub/same.mp3").u16string());
    }
}

// A newer PC copy held back because another PC name differs from it only
// in case is not in step either: once the user has settled the names, it
// goes up.
TEST_F(SyncPlanTest, ANewerPcCopyHeldBackByACaseTwinGoesUpOnceTheTwinIsGone)
{
    const fs::path pcRoot = fs::path(ScratchFolder("sync-twin"));
    writePcFile(pcRoot / "song.mp3", 200);
    writePcFile(pcRoot / "Song.mp3", 300);
    CSyncPair pair;
    // The round with both names comes first and the pair is carried over, so anything recorded
    // wrongly in it would show in the second round.
    for (const bool twin : {true, false}) {
        SCOPED_TRACE(twin);
        if (!twin)
            fs::remove(pcRoot / "Song.mp3");
        SyncNode phone;
        phone.folder = true;
        phone.handle = kPhone;
        addPhoneFile(phone, {u"song.mp3", 100});
        SyncNode pcTree;
        ASSERT_TRUE(ReadPcSyncTree(pcRoot, pcTree));
        std::vector<CSyncAction> actions;
        SyncPlanner planner(actions, {}, {});
        ASSERT_TRUE(planner.Plan(SYNC_MODE_BOTH, pcRoot.u16string(), kPhone, pcTree, phone, &pair));
        // A record of 200 and 100 made while song.mp3 was held back would make both copies look
        // unmoved in the second round, and the upload would be lost. In that round the upload is
        // planned but not done, so the pair is still empty.
        EXPECT_TRUE(pair.m_files.empty());
        std::vector<std::pair<int, std::u16string>> want;
        if (!twin)
            want.emplace_back(SYNC_UPLOAD_CHANGED, u"song.mp3");
        EXPECT_EQ(kindsAndNames(actions), want);
    }
}

TEST_F(SyncPlanTest, AFailedPhoneListingPlansNothing)
{
    const PlanCase c{"failed listing", SYNC_MODE_BOTH, {{"kept.mp3", 10}}, {{u"Sub/x.mp3", 10}},
        {{"kept.mp3", u"kept.mp3", 10, 10}}, {}, false};
    for (int mode : {SYNC_MODE_PC_TO_HANDSET, SYNC_MODE_HANDSET_TO_PC, SYNC_MODE_BOTH}) {
        SCOPED_TRACE(mode);
        std::vector<CSyncAction> actions;
        CSyncPair pair;
        const fs::path pcRoot = fs::path(ScratchFolder("sync-failed"));
        writePcFile(pcRoot / "kept.mp3", 10);
        SyncNode phone;
        phone.folder = true;
        phone.handle = kPhone;
        addPhoneFile(phone, {u"Sub/x.mp3", 10});
        // folders[0] is "Sub", which the line above has just made. An unanswered listing has to be
        // told from an empty folder, as its files would otherwise look deleted.
        phone.folders[0]->listed = false; // the phone did not answer for Sub
        pair.UpdateFile((pcRoot / "kept.mp3").u16string(), u"/sd/Music/kept.mp3", 10, 10);
        SyncNode pcTree;
        ASSERT_TRUE(ReadPcSyncTree(pcRoot, pcTree));
        std::vector<std::u16string> log;
        SyncPlanner planner(actions, {}, [&](const std::u16string& line) { log.push_back(line); });
        EXPECT_FALSE(planner.Plan(mode, pcRoot.u16string(), kPhone, pcTree, phone, &pair));
        // kept.mp3 is unchanged on the PC, recorded, and absent from the phone tree. With a
        // complete listing, the two-way mode would plan its deletion; after a failed one, nothing
        // may be planned and the record has to stay.
        EXPECT_TRUE(actions.empty());
        EXPECT_EQ(pair.m_files.size(), 1u);
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST_F(SyncPlanTest, AGoneFolderTakesOnlyRecordedFilesAndLeavesAFolderThatStillHoldsOthers)
{
    const fs::path pcRoot = fs::path(ScratchFolder("sync-gone"));
    SyncNode phone;
    phone.folder = true;
    phone.handle = kPhone;
    addPhoneFile(phone, {u"Album/synced.mp3", 10});
    // This file gets no record below, so its absence from the PC says nothing about a deletion
    // there.
    addPhoneFile(phone, {u"Album/phone-own.mp3", 10});
    addPhoneFile(phone, {u"Single/only.mp3", 10});
    CSyncPair pair;
    pair.UpdateFile((pcRoot / "Album/synced.mp3").u16string(), u"/sd/Music/Album/synced.mp3", 10, 10);
    pair.UpdateFile((pcRoot / "Single/only.mp3").u16string(), u"/sd/Music/Single/only.mp3", 10, 10);
    SyncNode pcTree; // both PC folders were deleted by the user
    ASSERT_TRUE(ReadPcSyncTree(pcRoot, pcTree));
    std::vector<CSyncAction> actions;
    std::vector<std::u16string> log;
    SyncPlanner planner(actions, {}, [&](const std::u16string& line) { log.push_back(line); });
    ASSERT_TRUE(planner.Plan(SYNC_MODE_BOTH, pcRoot.u16string(), kPhone, pcTree, phone, &pair));
    std::vector<std::pair<int, std::u16string>> got;
    // Full phone paths are collected instead of last parts, to show which folder each file belongs
    // to. For a download the path is in text1, as text0 holds the PC folder.
    for (const CSyncAction& a : actions)
        got.emplace_back(a.kind, a.kind == SYNC_DOWNLOAD_NEW ? a.text1 : (a.text1.empty() ? a.text0 : a.text1));
    // The recorded files go; "Single" is empty then and goes too; "Album"
    // still holds a file never synchronised: it stays, and that file comes
    // back to the PC.
    EXPECT_EQ(got,
        (std::vector<std::pair<int, std::u16string>>{
            {SYNC_DELETE_HANDSET_FILE, u"/sd/Music/Album/synced.mp3"},
            {SYNC_DELETE_HANDSET_FILE, u"/sd/Music/Single/only.mp3"},
            {SYNC_DELETE_HANDSET_FOLDER, u"/sd/Music/Single"},
            {SYNC_DOWNLOAD_NEW, u"/sd/Music/Album/phone-own.mp3"},
        }));
    EXPECT_EQ(log.size(), 1u) << "the kept folder is logged";
}

TEST_F(SyncPlanTest, HostilePhoneNamesAreRefusedAndLogged)
{
    const fs::path pcRoot = fs::path(ScratchFolder("sync-hostile"));
    // The link below points here. The folder has to be empty at the end, which shows that nothing
    // was made through the link.
    const fs::path outside = fs::path(ScratchFolder("sync-outside"));
    fs::create_directory_symlink(outside, pcRoot / "link");
    SyncNode phone;
    phone.folder = true;
    phone.handle = kPhone;
    for (const char16_t* name : {u"..", u".", u"a\\b.mp3", u"tab\tname.mp3", u"", u"good.mp3"}) {
        // The nodes are built by hand because addPhoneFile cuts a path at each "/" and takes the
        // name from what follows the last one. The shared handle does not matter: the names decide
        // here.
        auto node = std::make_unique<SyncNode>();
        node->name = name;
        node->handle = std::u16string(kPhone) + u"/x";
        node->time = 5;
        phone.files.push_back(std::move(node));
    }
    for (const char16_t* name : {u"..", u"link", u"ok/../.."}) {
        auto folder = std::make_unique<SyncNode>();
        folder->folder = true;
        folder->name = name;
        folder->handle = std::u16string(kPhone) + u"/" + name;
        // Each folder holds an ordinary file, so that accepting the folder would show as a further
        // download.
        addPhoneFile(*folder, {u"inside.mp3", 5});
        phone.folders.push_back(std::move(folder));
    }
    SyncNode pcTree;
    ASSERT_TRUE(ReadPcSyncTree(pcRoot, pcTree));
    std::vector<CSyncAction> actions;
    std::vector<std::u16string> log;
    SyncPlanner planner(actions, {}, [&](const std::u16string& line) { log.push_back(line); });
    ASSERT_TRUE(planner.Plan(SYNC_MODE_HANDSET_TO_PC, pcRoot.u16string(), kPhone, pcTree, phone, nullptr));
    // Refused names do not make the plan fail: Plan still returns true and good.mp3 comes down.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].text3, u"good.mp3");
    EXPECT_EQ(actions[0].text0, pcRoot.u16string() + u"/");
    // A refused folder gives one line, and the file inside it adds none: 5 + 3 = 8.
    EXPECT_EQ(log.size(), 8u); // five file names, "..", the link, ".." as a folder's last part
    EXPECT_TRUE(fs::is_empty(outside));
}

// A phone folder whose name stands for a text of the message-text library
// comes down into a PC folder of that text; a number without a text keeps
// the raw name. The library stays loaded once loaded: a process of its own.
TEST_F(SyncPlanTest, MarkedPhoneFoldersComeDownUnderTheirText)
{
    // True means that the test was run in its own process already, so this one leaves before
    // loading the library.
    if (verdigo::test::ranInOwnProcess())
        return;
    HINSTANCE texts = LoadLibraryW(u"Notewell");
    ASSERT_NE(texts, nullptr);
    // The text is asked from the library and not written out here, so the expected folder name
    // follows whatever the library holds for number 3.
    const std::u16string three = GetRemindMessage(ACTION_FILEMGR, ACTION_BY_NUMBER, 3);
    ASSERT_FALSE(three.empty()) << "the library has folder text 3";
    const PlanCase c{"marked folders", SYNC_MODE_HANDSET_TO_PC, {},
        {{u"@$@Folder,3@$@/a.mp3", 5}, {u"@$@Folder,9999@$@/b.mp3", 5}}, {}, {}};
    std::vector<CSyncAction> actions;
    CSyncPair pair;
    std::vector<std::u16string> log;
    ASSERT_TRUE(plan(c, actions, pair, log));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].text0, (m_pcRoot / fs::path(three)).u16string() + u"/");
    EXPECT_EQ(actions[0].text3, u"a.mp3");
    // Number 9999 has no text, so the marked name is used as it is for the PC folder.
    EXPECT_EQ(actions[1].text0, (m_pcRoot / "@$@Folder,9999@$@").u16string() + u"/");
    EXPECT_EQ(actions[1].text3, u"b.mp3");
    // No download is carried out in this test, so the folder found here was made by the planning
    // itself.
    EXPECT_TRUE(fs::is_directory(m_pcRoot / fs::path(three)));
    EXPECT_FALSE(fs::exists(m_pcRoot / "@$@Folder,3@$@"));
    FreeLibrary(texts);
}

// The tree is checked by exact counts, so a link or dot-folder that slipped in would show as an
// additional file or folder.
TEST(SyncPcTree, LinksAreNotFollowedAndTheWalkHasADepthLimit)
{
    const fs::path root = fs::path(ScratchFolder("pctree"));
    writePcFile(root / "a.mp3", 10);
    writePcFile(root / "Sub/b.mp3", 20);
    writePcFile(root / ".hidden/c.mp3", 20);
    const fs::path outside = fs::path(ScratchFolder("pctree-outside"));
    writePcFile(outside / "secret.txt", 1);
    fs::create_directory_symlink(outside, root / "to-outside");
    fs::create_symlink(outside / "secret.txt", root / "secret-link.txt");
    // This link leads back to the root. A walk that followed it would go round until it reached
    // the depth limit.
    fs::create_directory_symlink(root, root / "Sub" / "loop");

    SyncNode tree;
    ASSERT_TRUE(ReadPcSyncTree(root, tree));
    ASSERT_EQ(tree.files.size(), 1u);
    EXPECT_EQ(tree.files[0]->name, u"a.mp3");
    EXPECT_EQ(tree.files[0]->time, 10);
    ASSERT_EQ(tree.folders.size(), 1u);
    // PC folder handles end in "/", as the folder paths in the pair do; phone handles do not.
    EXPECT_EQ(tree.folders[0]->handle, (root / "Sub").u16string() + u"/");
    EXPECT_EQ(tree.folders[0]->files.size(), 1u);
    EXPECT_TRUE(tree.folders[0]->folders.empty());

    const fs::path deep = fs::path(ScratchFolder("pctree-deep"));
    fs::path level = deep;
    // Five nested folders make six levels with the root, so a limit of 5 is too small and 6 is
    // just enough.
    for (int i = 0; i < 5; ++i)
        level /= "d";
    fs::create_directories(level);
    SyncNode shallow, enough;
    // A tree that is too deep gives false and not a shortened tree, in which the deeper files
    // would look deleted.
    EXPECT_FALSE(ReadPcSyncTree(deep, shallow, 5));
    EXPECT_TRUE(ReadPcSyncTree(deep, enough, 6));
    SyncNode missing;
    // A folder that does not exist is a failure, unlike an existing empty one, which reads as an
    // empty tree.
    EXPECT_FALSE(ReadPcSyncTree(deep / "none", missing));
}

} // namespace
