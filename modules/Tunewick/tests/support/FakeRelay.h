// The host's relay as the music module meets it: a thread that serves
// g_pQueue from a scripted phone with a music tree (all songs, playlists),
// posting each answered audio record to its reply window. Tests read the
// request log, script errors, hold an answer back, or let the phone vanish.
#pragma once

#include "datamodel/CAudioFile.h"
#include "datamodel/CAudioFolder.h"
#include "modules/Tunewick/view/AudioRecords.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tunewick::test {

struct RelayedAudio
{
    int command = 0;
    int session = 0;
    std::u16string handle; // m_handle, or the folder's id for listings
    std::u16string name; // the file's or new folder's name
    bool answered = false;
};

class ScriptedHandset
{
public:
    explicit ScriptedHandset(std::filesystem::path receiveFolder);

    // A song in all songs (and in the playlist when given); its handle.
    std::u16string AddSong(const std::u16string& name, const std::string& content, const std::u16string& playlist = {});
    // A playlist; its handle.
    std::u16string AddPlaylist(const std::u16string& name);
    void FailOn(int command, int nth, int error) { m_failures[{command, nth}] = error; }

    void Serve(AudioRecord& record);

    CAudioFolder root{CAudioFolder::ST_FOLDER, 3};
    CAudioFolder* allSongs = nullptr;
    CAudioFolder* playlists = nullptr;
    std::map<std::u16string, std::string> contents; // by handle
    std::vector<std::u16string> ringtones;
    // Every request answered with result 0 and last error 54.
    bool absent = false;
    // Uploaded songs' contents, by name.
    std::map<std::u16string, std::string> uploaded;

private:
    std::u16string nextHandle();
    CAudioFolder* folderById(const std::u16string& id);

    std::filesystem::path m_receive;
    int m_next = 100;
    std::map<std::pair<int, int>, int> m_failures;
    std::map<int, int> m_counts;
};

// Holds (HoldAt) are keyed by command.
class FakeRelay : public verdigo::test::QueueRelay
{
public:
    explicit FakeRelay(ScriptedHandset& phone);
    ~FakeRelay() override;

    std::vector<RelayedAudio> Requests() const;
    std::vector<int> Commands() const;
    void ClearLog();
    // Runs Qt's loop until every queued record was served and its answer
    // handled, and no handled answer sent another.
    bool Settle();

private:
    void Serve(void* raw) override;
    void Discard(void* raw) override;

    ScriptedHandset& m_phone;
    std::vector<RelayedAudio> m_log;
    std::size_t m_served = 0; // records served, never cleared
};

} // namespace tunewick::test
