/*
 * Plays the phone's side of the audio commands against a music tree kept in memory. The relay logs
 * each record it takes from the queue, has ScriptedHandset::Serve write the answer into that same
 * record, and then posts it to the reply window or frees it. Songs are known by handle: the tree
 * holds their entries, while contents holds their bytes. The log and the served count are shared
 * between the relay's thread and the test, so both are used under m_mutex. Settle() lets a test
 * wait until requests and their answers have died down.
 */
#include "modules/Tunewick/tests/support/FakeRelay.h"

#include "compat/win/Messages.h"
#include "sdk/tests/support/WaitUntil.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace tunewick::test {

namespace {

std::u16string textOf(const CxString& text)
{
    return static_cast<const char16_t*>(text);
}

} // namespace

// The two folders are handed to root and also kept as raw pointers in allSongs and playlists, so
// they must stay in the tree as long as the handset is used.
ScriptedHandset::ScriptedHandset(fs::path receiveFolder)
    : m_receive(std::move(receiveFolder))
{
    root.m_szID = u"root";
    auto* all = new CAudioFolder(CAudioFolder::ST_ALL_SONGS, 3);
    all->m_szID = u"all";
    all->m_szName = u"All songs";
    root.AddEntry(all);
    auto* lists = new CAudioFolder(CAudioFolder::ST_PLAYLISTS, 3);
    lists->m_szID = u"lists";
    lists->m_szName = u"Playlists";
    root.AddEntry(lists);
    allSongs = all;
    playlists = lists;
    // Downloads are written here later, and an ofstream does not create missing folders.
    fs::create_directories(m_receive);
}

// Songs and playlists draw from one counter, so their handles never collide: the first is "100",
// the next "101". The digits are ASCII, which makes widening them one by one correct.
std::u16string ScriptedHandset::nextHandle()
{
    const std::string text = std::to_string(m_next++);
    return std::u16string(text.begin(), text.end());
}

// The entry in all songs and its clone in the playlist carry the same handle, so one download or
// removal request fits both. An unknown playlist handle is passed over and the song lands in all
// songs only.
std::u16string ScriptedHandset::AddSong(
    const std::u16string& name, const std::string& content, const std::u16string& playlist)
{
    auto* song = new CAudioFile(7);
    song->m_szID = nextHandle().c_str();
    song->m_szName = name.c_str();
    song->m_sTitle = fs::path(name).stem().u16string().c_str();
    song->m_sArtistName = u"Phone Artist";
    song->m_sAlbumName = u"Phone Album";
    song->m_nSize = static_cast<int>(content.size());
    song->m_tDuration = 200;
    contents[textOf(song->m_szID)] = content;
    // Taken before the song is handed to allSongs, so that the return value does not depend on the
    // entry afterwards.
    const std::u16string handle = textOf(song->m_szID);
    if (!playlist.empty())
        if (CAudioFolder* list = folderById(playlist))
            list->AddEntry(song->Clone());
    allSongs->AddEntry(song);
    return handle;
}

std::u16string ScriptedHandset::AddPlaylist(const std::u16string& name)
{
    auto* list = new CAudioFolder(CAudioFolder::ST_PLAYLIST, 7);
    list->m_szID = nextHandle().c_str();
    list->m_szName = name.c_str();
    playlists->AddEntry(list);
    return textOf(list->m_szID);
}

// Null for an unknown id, and also for an entry that is not a folder.
CAudioFolder* ScriptedHandset::folderById(const std::u16string& id)
{
    if (id == u"root")
        return &root;
    return dynamic_cast<CAudioFolder*>(root.FindEntry(id.c_str(), nullptr, 1));
}

// Fills in the answer in place. The request is counted first, then the absent phone and the
// scripted failures get their say, and only then is the command carried out, so a failed request
// leaves the tree unchanged.
void ScriptedHandset::Serve(AudioRecord& record)
{
    // Counts per command from 1, and failed requests count too.
    const int nth = ++m_counts[record.m_nCmd];
    record.m_nResult = 1;
    record.m_nLastError = 0;
    if (absent) {
        record.m_nResult = 0;
        record.m_nLastError = kErrNotConnected;
        return;
    }
    // The exact ordinal is tried before 0, which no request can have and which therefore stands
    // for every request. FailOn(command, 2, e) fails the second only, FailOn(command, 0, e) fails
    // them all.
    for (const int key : {nth, 0}) {
        const auto failure = m_failures.find({record.m_nCmd, key});
        if (failure != m_failures.end()) {
            record.m_nResult = 0;
            record.m_nLastError = failure->second;
            return;
        }
    }
    switch (record.m_nCmd) {
    case CMD_AUDIO_GETDIR: {
        const std::u16string id = textOf(record.m_folder.m_szID);
        CAudioFolder* folder = id.empty() ? &root : folderById(id);
        if (!folder) {
            record.m_nResult = 0;
            record.m_nLastError = 60;
            return;
        }
        record.m_folder = *folder;
        return;
    }
    case CMD_AUDIO_GETDATA: {
        const std::u16string handle = textOf(record.m_file.m_szID);
        const auto content = contents.find(handle);
        auto* song = dynamic_cast<CAudioFile*>(allSongs->FindEntry(handle.c_str(), nullptr, 0));
        // A removal leaves the bytes in contents, so the entry in all songs must exist as well; it
        // is what makes a removed song fail here.
        if (content == contents.end() || !song) {
            record.m_nResult = 0;
            record.m_nLastError = 60;
            return;
        }
        const fs::path received = m_receive / (std::string(handle.begin(), handle.end()) + ".part");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the answer is posted.
        std::ofstream(received, std::ios::binary) << content->second;
        record.m_file = *song;
        // Set after the assignment above, which would overwrite it.
        record.m_file.m_sSavedDataPath = received.u16string().c_str();
        return;
    }
    case CMD_AUDIO_ADDDATA: {
        // A file that cannot be opened is read as empty content.
        std::ifstream in(fs::path(textOf(record.m_file.m_sSavedDataPath)), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        auto* song = record.m_file.Clone();
        song->m_szID = nextHandle().c_str();
        // The path belongs to the sender's file, so the phone's own entry does not keep it.
        song->m_sSavedDataPath = u"";
        contents[textOf(song->m_szID)] = content;
        uploaded[textOf(song->m_szName)] = content;
        CAudioFolder* target = folderById(textOf(record.m_handle));
        // A target of all songs is left out because the song is added there in any case; otherwise
        // it would be listed twice.
        if (target && target != allSongs)
            target->AddEntry(song->Clone());
        allSongs->AddEntry(song);
        // Gives the sender the new handle.
        record.m_file = *song;
        return;
    }
    case CMD_AUDIO_ADDFOLDER: {
        const std::u16string handle = AddPlaylist(textOf(record.m_folder.m_szName));
        record.m_folder = *folderById(handle);
        return;
    }
    case CMD_AUDIO_REMOVE: {
        const std::u16string handle = textOf(record.m_handle);
        // Folders are tried first. Deleting a playlist leaves its songs in all songs, since the
        // playlist held clones.
        if (CMediaFile* folder = root.FindEntry(handle.c_str(), nullptr, 1)) {
            playlists->DeleteEntry(folder);
            return;
        }
        bool found = false;
        // A song has an entry of its own in all songs and in each playlist that lists it, so every
        // one of these folders is searched.
        std::vector<CMediaDir*> dirs{allSongs};
        POSITION pos = playlists->GetHeadPosition(CMediaDir::kSubDirList);
        while (pos)
            dirs.push_back(static_cast<CMediaDir*>(playlists->GetNext(CMediaDir::kSubDirList, pos)));
        for (CMediaDir* dir : dirs) {
            if (CMediaFile* entry = dir->FindEntry(handle.c_str(), nullptr, 0)) {
                dir->DeleteEntry(entry);
                found = true;
            }
        }
        if (!found) {
            record.m_nResult = 0;
            record.m_nLastError = 60;
        }
        return;
    }
    case CMD_AUDIO_SETRINGTONE:
        ringtones.push_back(textOf(record.m_handle));
        return;
    default:
        return;
    }
}

// The thread starts in the body, when the members that Serve() uses have been initialised.
FakeRelay::FakeRelay(ScriptedHandset& phone)
    : m_phone(phone)
{
    Start();
}

// Stopped here and not left to the base destructor, which runs when this class's override and its
// log are already gone.
FakeRelay::~FakeRelay()
{
    Stop();
}

void FakeRelay::Discard(void* raw)
{
    // Deleting through void* would not run the record's destructor, hence the cast.
    delete static_cast<AudioRecord*>(raw);
}

std::vector<RelayedAudio> FakeRelay::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<int> FakeRelay::Commands() const
{
    std::vector<int> commands;
    for (const auto& request : Requests())
        commands.push_back(request.command);
    return commands;
}

// The phone's own counts go on, so ordinals given to FailOn do not start again at 1.
void FakeRelay::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

bool FakeRelay::Settle()
{
    auto served = [this] {
        std::lock_guard lock(m_mutex);
        return m_served;
    };
    // Settled() counts a record from before it leaves the queue until its
    // answer is posted. Quiet once every answer posted by then has been
    // handled and nothing was served meanwhile (a handled answer may send
    // the next request).
    const auto end = std::chrono::steady_clock::now() + verdigo::test::kDeadline;
    while (std::chrono::steady_clock::now() < end) {
        if (!verdigo::test::pumpUntil([this] { return Settled(); }))
            return false;
        const std::size_t before = served();
        if (!verdigo::test::pumpUntilIdle())
            return false;
        // If one answer sends another request, the count goes from 1 to 2 during the idle pump and
        // the loop takes another round.
        if (Settled() && served() == before)
            return true;
    }
    return false;
}

// Runs on the relay's thread and owns the record from here on. What the log needs is copied out
// first, because the record is given away at the end.
void FakeRelay::Serve(void* raw)
{
    auto* record = static_cast<AudioRecord*>(raw);
    RelayedAudio request;
    request.command = record->m_nCmd;
    request.session = record->m_nSessionType;
    request.handle = record->m_nCmd == CMD_AUDIO_GETDIR ? textOf(record->m_folder.m_szID) : textOf(record->m_handle);
    request.name
        = record->m_nCmd == CMD_AUDIO_ADDFOLDER ? textOf(record->m_folder.m_szName) : textOf(record->m_file.m_szName);
    request.answered = record->m_hReplyWnd != nullptr;
    {
        std::unique_lock lock(m_mutex);
        // Logged before the wait, so the log entry does not depend on the answer being let go.
        m_log.push_back(request);
        WaitIfHeld(lock, record->m_nCmd);
        m_phone.Serve(*record);
        ++m_served;
    }
    if (record->m_hReplyWnd)
        compat::postOwned(record->m_hReplyWnd, record->m_nReplyMsg, 0, std::unique_ptr<AudioRecord>(record));
    else
        delete record;
}

} // namespace tunewick::test
