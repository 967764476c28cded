/*
 * Prepares songs for the cutter and cuts clips out of them. The decode manager turns a song into a
 * PCM wave file and owns the jobs; a job holds a source path, its wave and a range, and reports
 * range changes back through the manager's dirty flag. CutClip takes a job's source and range,
 * writes an MP3 into the given folder and puts it through ProbeMp3File before handing out its
 * path. A job keeps a reference to its manager, so it must end first.
 */
#include "modules/Tunewick/cutter/CutterCore.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "media/Kantora/Mp3Property.h"

#include <algorithm>
#include <cstdio>

namespace tunewick {

// Every part is cut, not rounded: 83456 ms gives "83.456", "1:23", "01:23", "01:23.45" and
// "01:23.456" for kinds 0 to 4.
std::u16string FormatPlayTime(std::uint32_t ms, int kind)
{
    const std::uint32_t s = ms / 1000;
    const std::uint32_t r = ms % 1000;
    const std::uint32_t m = s / 60;
    const std::uint32_t sec = s % 60;
    char text[48];
    switch (kind) {
    case 0:
        std::snprintf(text, sizeof text, "%u.%03u", s, r);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%u:%02u", m, sec);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%02u:%02u", m, sec);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%02u:%02u.%02u", m, sec, r / 10);
        break;
    case 4:
        std::snprintf(text, sizeof text, "%02u:%02u.%03u", m, sec, r);
        break;
    default:
        return {};
    }
    return compat::utf8ToUtf16(text);
}

int ProbeMp3File(const std::filesystem::path& path)
{
    std::error_code code;
    // The error code overload keeps an unreadable path from throwing; it counts as no file.
    if (path.empty() || !std::filesystem::is_regular_file(path, code))
        return -1;
    CMP3Toolbox toolbox(path.c_str());
    Mp3Property property;
    if (!toolbox.GetProperty(&property) || property.nDuration <= 0)
        return 1;
    return 0;
}

// ---- waves and jobs

CCutterWave::CCutterWave(std::filesystem::path pcm)
    : m_path(std::move(pcm))
{ }

CCutterWave::~CCutterWave() = default;

bool CCutterWave::Load()
{
    std::uint32_t tag = 0;
    if (!m_wave.Load(m_path.c_str(), &tag))
        return false;
    const int channels = m_wave.GetChannels();
    const int bits = m_wave.GetBitsPerSample();
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
}

SCutterJob::SCutterJob(CMp3DecodeManager& manager)
    : m_manager(manager)
{ }

SCutterJob::~SCutterJob() = default;

void SCutterJob::SetRange(std::int32_t newStart, std::int32_t newEnd)
{
    // Compared before the new values are stored, so setting the same range again leaves the flag
    // as it was.
    if (newStart != start || newEnd != end)
        m_manager.SetClipDirty(true);
    start = newStart;
    end = newEnd;
}

// ---- the manager

CMp3DecodeManager::CMp3DecodeManager()
    : m_toolbox("")
{
    // The toolbox keeps this object's address for the static callback, so the manager must stay
    // where it was built; copying is deleted.
    m_toolbox.SetWaveConvertNtfCallback(&CMp3DecodeManager::OnConvertProgress, this);
}

CMp3DecodeManager::~CMp3DecodeManager()
{
    ClearJobs();
}

SCutterJob* CMp3DecodeManager::AddJob(std::unique_ptr<SCutterJob> job)
{
    m_jobs.push_back(std::move(job));
    m_clipDirty = true;
    // The pointer outlives later growth of the vector, because only the unique_ptrs move and not
    // the jobs.
    return m_jobs.back().get();
}

bool CMp3DecodeManager::RemoveJob(SCutterJob*& job)
{
    // Jobs are matched by address. The caller's pointer is cleared only after the erase, so it
    // never dangles on success.
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [job](const auto& held) { return held.get() == job; });
    if (!job || it == m_jobs.end())
        return false;
    m_jobs.erase(it);
    if (m_jobs.empty())
        m_jobs.shrink_to_fit();
    job = nullptr;
    m_clipDirty = true;
    return true;
}

void CMp3DecodeManager::ClearJobs()
{
    m_owner = nullptr;
    m_jobs.clear();
    m_clipDirty = false;
}

bool CMp3DecodeManager::ConvertToPCM(const std::filesystem::path& source, const std::filesystem::path& wave)
{
    if (!m_toolbox.SetMP3SourceFile(source.c_str()))
        return false;
    return m_toolbox.ConvertToPCM(wave.c_str(), 0, 0, 16, true);
}

bool CMp3DecodeManager::OnConvertProgress(
    EMP3ProgType kind, const char*, std::uint32_t done, std::uint32_t total, void* user)
{
    auto* manager = static_cast<CMp3DecodeManager*>(user);
    if (manager->m_owner)
        manager->m_owner(Mp3Progress{kind == MP3PROG_CONVERTED, done, total});
    return true; // never cancelled from here
}

CMp3DecodeManager& GetMp3DecodeManager()
{
    static CMp3DecodeManager manager;
    return manager;
}

// ---- the work folder and the clip

CutterWorkFolder::CutterWorkFolder(const std::filesystem::path& parent)
    : m_path(compat::makeTempFolder(parent, "MPGCLP_"))
{ }

CutterWorkFolder::~CutterWorkFolder()
{
    if (m_path.empty())
        return;
    // Only this folder's own entries; a link is removed, never followed.
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(m_path, code)) {
        std::error_code ignored;
        // is_directory follows links, so a link to a folder needs the second test to be removed as
        // a link. Real subfolders are skipped, and the final remove then fails and leaves the work
        // folder standing.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
    std::filesystem::remove(m_path, code);
}

// The path is filled in last, so each early return hands back an empty result.
ClipResult CutClip(const SCutterJob& job, const std::filesystem::path& folder)
{
    ClipResult result;
    const std::string source = job.source.string();
    // The start and order checks also make the casts to unsigned below lossless.
    if (source.empty() || source.size() > 511 || job.start < 0 || job.end <= job.start)
        return result;
    compat::MadeTempFile name = compat::makeTempFile(folder, "o");
    if (!name)
        return result;
    // The clip takes the temp file's unique name with ".mp3" added, so it is a second file beside
    // it.
    const std::filesystem::path clip = name.path.string() + ".mp3";
    CMP3Toolbox toolbox("");
    toolbox.SetIndexFileFolder(folder.c_str());
    const std::vector<SClipMaterial> clips{
        SClipMaterial(source.c_str(), static_cast<std::uint32_t>(job.start), static_cast<std::uint32_t>(job.end))};
    std::error_code code;
    if (!toolbox.ClipAndMerge(clips, clip.c_str()) || !std::filesystem::is_regular_file(clip, code))
        return result;
    if (ProbeMp3File(clip) != 0)
        return result;
    CMP3Toolbox::Attrib info;
    toolbox.SetMP3SourceFile(clip.c_str());
    // The length is read from the finished clip and may differ from end - start; it stays 0 when
    // the info can't be read, though the clip still counts.
    if (toolbox.GetAudioInfo(&info))
        result.durationMs = info.duration;
    result.bytes = std::filesystem::file_size(clip, code);
    result.path = clip;
    return result;
}

} // namespace tunewick
