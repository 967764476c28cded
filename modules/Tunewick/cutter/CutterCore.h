// The ringtone cutter's songs and clips without their windows: the time
// texts, the decode manager with its jobs and their decoded waves, the
// cutter's own work folder, the clip cut from a job's range and the check
// that a cut file plays. Host UI thread.
#pragma once

#include "tunewick_export.h"

#include "media/Kantora/CMP3Toolbox.h"
#include "media/Kantora/CSxWave.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tunewick {

// Milliseconds as the cutter shows them: kind 0 "s.mmm", 1 "m:ss",
// 2 "mm:ss", 3 "mm:ss.cc", 4 "mm:ss.mmm" (minutes never fold into hours);
// any other kind gives the empty text.
TUNEWICK_EXPORT std::u16string FormatPlayTime(std::uint32_t ms, int kind);

// -1 for an empty path or no file, 1 for a file without play time (no MPEG
// audio), 0 for a file that plays. The file is read where it is.
TUNEWICK_EXPORT int ProbeMp3File(const std::filesystem::path& path);

// A song's decoded PCM wave, shared by the jobs and views that show it.
class TUNEWICK_EXPORT CCutterWave
{
public:
    explicit CCutterWave(std::filesystem::path pcm);
    virtual ~CCutterWave();
    // Maps the wave file; false when it is not a PCM WAVE the view can draw
    // (1 or 2 channels of 8 or 16 bits).
    bool Load();
    const std::filesystem::path& path() const { return m_path; }
    CSxWave& wave() { return m_wave; }

private:
    std::filesystem::path m_path;
    CSxWave m_wave;
};

class CMp3DecodeManager;

struct TUNEWICK_EXPORT SCutterJob
{
    explicit SCutterJob(CMp3DecodeManager& manager);
    ~SCutterJob();
    SCutterJob(const SCutterJob&) = delete;
    SCutterJob& operator=(const SCutterJob&) = delete;

    // Marks the manager's clip dirty when the range changes.
    void SetRange(std::int32_t start, std::int32_t end);

    std::int32_t savedVisibleStart = 0; // ms
    std::int32_t savedScroll = 0; // px
    std::filesystem::path source;
    std::shared_ptr<CCutterWave> wave;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t duration = 0;

private:
    CMp3DecodeManager& m_manager;
};

// A wave conversion's progress as the waiting window shows it.
struct Mp3Progress
{
    bool finished = false;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};

class TUNEWICK_EXPORT CMp3DecodeManager
{
public:
    CMp3DecodeManager();
    ~CMp3DecodeManager();
    CMp3DecodeManager(const CMp3DecodeManager&) = delete;
    CMp3DecodeManager& operator=(const CMp3DecodeManager&) = delete;

    SCutterJob* AddJob(std::unique_ptr<SCutterJob> job);
    // False (and the pointer kept) for a job that is not in the list.
    bool RemoveJob(SCutterJob*& job);
    // Forgets the owner, ends every job and clears the dirty flag.
    void ClearJobs();
    const std::vector<std::unique_ptr<SCutterJob>>& Jobs() const { return m_jobs; }

    bool IsClipDirty() const { return m_clipDirty; }
    void SetClipDirty(bool dirty) { m_clipDirty = dirty; }
    void SetTempFolder(std::filesystem::path folder) { m_tempFolder = std::move(folder); }
    const std::filesystem::path& TempFolder() const { return m_tempFolder; }

    // Where conversion progress goes (the panel); none drops it.
    void SetOwner(std::function<void(const Mp3Progress&)> owner) { m_owner = std::move(owner); }
    // Decodes a song into a PCM WAVE file, reporting progress to the owner.
    bool ConvertToPCM(const std::filesystem::path& source, const std::filesystem::path& wave);

private:
    static bool OnConvertProgress(
        EMP3ProgType kind, const char* source, std::uint32_t done, std::uint32_t total, void* user);

    std::vector<std::unique_ptr<SCutterJob>> m_jobs;
    std::filesystem::path m_tempFolder;
    bool m_clipDirty = false;
    std::function<void(const Mp3Progress&)> m_owner;
    CMP3Toolbox m_toolbox;
};

// The process's one manager; its jobs end before it does.
TUNEWICK_EXPORT CMp3DecodeManager& GetMp3DecodeManager();

// The cutter's work folder, its own (mkdtemp) for as long as it lives; the
// files it holds at the end are removed with it, and nothing outside it.
class TUNEWICK_EXPORT CutterWorkFolder
{
public:
    explicit CutterWorkFolder(const std::filesystem::path& parent);
    ~CutterWorkFolder();
    CutterWorkFolder(const CutterWorkFolder&) = delete;
    CutterWorkFolder& operator=(const CutterWorkFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    bool valid() const { return !m_path.empty(); }

private:
    std::filesystem::path m_path;
};

struct ClipResult
{
    std::filesystem::path path; // empty when no clip could be made
    std::uint64_t bytes = 0;
    std::uint32_t durationMs = 0;
};

// Cuts the job's range out of its song into a new MP3 in folder and checks
// that it plays; an empty path when either fails.
TUNEWICK_EXPORT ClipResult CutClip(const SCutterJob& job, const std::filesystem::path& folder);

} // namespace tunewick
