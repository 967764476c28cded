/*
 * Cuts time ranges out of MP3 files and joins them, converts a source file to PCM and reads its
 * properties, leaving the decoding, indexing and writing to the kantora helpers. ClipAndMerge runs
 * three steps in a fixed order over a shared edit list: fill it from the clips, index the files it
 * names, then write the output. The conversion and property calls work instead on the path kept by
 * SetMP3SourceFile. Optional callbacks with a user pointer report the progress of indexing and
 * conversion.
 */
#include "media/Kantora/CMP3Toolbox.h"

#include "media/Kantora/Mp3ClipWriter.h"
#include "media/Kantora/Mp3ToPcm.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Clearing the array and copying at most N - 1 characters keeps the text terminated: "hello" into
// a char[4] becomes "hel". A null source gives an empty text.
template<std::size_t N>
void copyText(char (&to)[N], const char* from)
{
    std::memset(to, 0, N);
    if (from)
        std::strncpy(to, from, N - 1);
}

// Drops the part below a millisecond: 2 seconds and 345678 micros give 2345.
std::uint32_t millis(const kantora::SMP3Time& time)
{
    return static_cast<std::uint32_t>(time.seconds) * 1000u + static_cast<std::uint32_t>(time.micros) / 1000u;
}

} // namespace

SClipMaterial::SClipMaterial()
    : szPath{}
    , nStart(0)
    , nEnd(0)
{ }

SClipMaterial::SClipMaterial(const char* path, std::uint32_t start, std::uint32_t end)
    : szPath{}
    , nStart(start)
    , nEnd(end)
{
    copyText(szPath, path);
}

CMP3Toolbox::CMP3Toolbox(const char* source)
{
    SetMP3SourceFile(source);
}

// The edit list is not copied, as it is working state that _InitEditingContext builds anew for
// each merge.
CMP3Toolbox::CMP3Toolbox(const CMP3Toolbox& other)
    : m_clippingCallback(other.m_clippingCallback)
    , m_clippingUser(other.m_clippingUser)
    , m_waveCallback(other.m_waveCallback)
    , m_waveUser(other.m_waveUser)
{
    std::memcpy(m_indexFolder, other.m_indexFolder, sizeof m_indexFolder);
    std::memcpy(m_source, other.m_source, sizeof m_source);
}

CMP3Toolbox& CMP3Toolbox::operator=(const CMP3Toolbox& other)
{
    if (this != &other) {
        std::memcpy(m_indexFolder, other.m_indexFolder, sizeof m_indexFolder);
        std::memcpy(m_source, other.m_source, sizeof m_source);
        m_clippingCallback = other.m_clippingCallback;
        m_clippingUser = other.m_clippingUser;
        m_waveCallback = other.m_waveCallback;
        m_waveUser = other.m_waveUser;
        m_editList.reset();
    }
    return *this;
}

CMP3Toolbox::~CMP3Toolbox() = default;

bool CMP3Toolbox::SetMP3SourceFile(const char* source)
{
    std::error_code error;
    // A rejected path also clears the earlier source, so GetAudioInfo then fails rather than
    // reading the old file. The error_code overload keeps exists from throwing.
    if (!source || !*source || !std::filesystem::exists(source, error)) {
        m_source[0] = 0;
        return false;
    }
    if (std::strcmp(source, m_source) != 0)
        copyText(m_source, source);
    return true;
}

bool CMP3Toolbox::GetAudioInfo(Attrib* info)
{
    if (!info || !m_source[0])
        return false;
    return kantora::readMp3AudioInfo(m_source, *info);
}

bool CMP3Toolbox::SetIndexFileFolder(const char* folder)
{
    // Only stored here; the helpers receive the folder when the next merge calls
    // _InitEditingContext.
    copyText(m_indexFolder, folder);
    return true;
}

void CMP3Toolbox::SetClippingNtfCallback(ClippingNtfCallback callback, void* user)
{
    m_clippingCallback = callback;
    m_clippingUser = user;
}

void CMP3Toolbox::SetWaveConvertNtfCallback(WaveConvertNtfCallback callback, void* user)
{
    m_waveCallback = callback;
    m_waveUser = user;
}

bool CMP3Toolbox::IsCodecInstalled()
{
    return kantora::mp3DecoderAvailable();
}

bool CMP3Toolbox::ConvertToPCM(const char* output, int sampleRate, int channels, int bitsPerSample, bool waveHeader)
{
    kantora::PcmRequest request;
    request.source = m_source;
    request.output = output;
    request.sampleRate = sampleRate;
    request.channels = channels;
    request.bitsPerSample = bitsPerSample;
    request.waveHeader = waveHeader;
    if (m_waveCallback) {
        // The helper hands back the toolbox as its user pointer, and the lambda swaps it for the
        // caller's own m_waveUser. Without a wave callback, notify and user are left untouched.
        request.notify = [](int kind, const char* source, std::uint32_t consumed, std::uint32_t size, void* user) {
            const auto* toolbox = static_cast<const CMP3Toolbox*>(user);
            return toolbox->m_waveCallback(
                static_cast<EMP3ProgType>(kind), source, consumed, size, toolbox->m_waveUser);
        };
        request.user = this;
    }
    return kantora::convertMp3ToPcm(request);
}

bool CMP3Toolbox::ClipAndMerge(const std::vector<SClipMaterial>& clips, const char* output)
{
    // A null output is let through to writeClips, while an empty string is refused before any
    // indexing starts.
    if (output && !*output)
        return false;
    if (_InitEditingContext(clips) == 0)
        return false;
    // The result is the number of entries, so an edit list with none fails here. The other two
    // steps signal differently: _InitEditingContext returns 0 on failure, and _CreateMP3File
    // returns 0 on success.
    if (_CreateMP3IndexFiles() < 1)
        return false;
    return _CreateMP3File(output) == 0;
}

bool CMP3Toolbox::GetProperty(Mp3Property* property)
{
    CMp3InfoAcquirer acquirer(m_source[0] ? m_source : nullptr);
    const bool ok = acquirer.GetProperty(property);
    // A zero duration is treated as unknown and filled from GetAudioInfo. The property is read
    // only once the acquirer has reported success.
    if (ok && property->nDuration == 0) {
        Attrib info;
        GetAudioInfo(&info);
        property->nDuration = static_cast<int>(info.duration);
    }
    return ok;
}

int CMP3Toolbox::_InitEditingContext(const std::vector<SClipMaterial>& clips)
{
    m_editList = std::make_unique<kantora::SEditList>();
    kantora::setIndexFolder(m_indexFolder);
    for (const SClipMaterial& clip : clips) {
        // One invalid clip rejects the whole merge, before any index or output file is touched.
        if (!clip.IsValid())
            return 0;
        m_editList->add(clip.szPath, kantora::clipTimeText(clip.nStart, clip.nEnd));
    }
    return 1;
}

int CMP3Toolbox::_CreateMP3IndexFiles()
{
    if (!m_editList)
        return 0;
    for (kantora::SEditEntry& entry : m_editList->entries) {
        // An entry without an index path is skipped and gets no MP3PROG_INDEXED call, yet it still
        // counts in the returned total.
        if (!kantora::indexPathFor(entry.path))
            continue;
        auto builder = kantora::Mp3IndexBuilder::open(entry.path);
        if (!builder && kantora::openIndex(entry.path)
            && kantora::validateTimes(entry.path, entry.timeText, entry.start, entry.end)) {
            // The times do not fit the index it has: build it again.
            if (const auto path = kantora::indexPathFor(entry.path)) {
                // With an error_code, remove does not throw; the second open decides whether there
                // is anything to build.
                std::error_code error;
                std::filesystem::remove(*path, error);
            }
            builder = kantora::Mp3IndexBuilder::open(entry.path);
        }
        SMP3Report report;
        bool done = false;
        bool first = true;
        while (builder && !done) {
            done = builder->step();
            // A build that finishes in its very first step sends no progress call, only the final
            // one below.
            if (done && first)
                break;
            first = false;
            report.nPosition = millis(builder->time());
            report.nFrames = builder->frames();
            // A callback that returns false stops the stepping for this file only; the outer loop
            // goes on to the next entry.
            if (m_clippingCallback
                && !m_clippingCallback(MP3PROG_INDEXING, builder->indexPath().c_str(), report, m_clippingUser))
                break;
        }
        if (builder) {
            const kantora::SMP3IndexStats& stats = builder->stats();
            report.nPosition = millis(builder->time());
            report.nFrames = builder->frames();
            // Points into the entry's own string, so it is valid only while the edit list keeps
            // that entry.
            report.stats.pszPath = entry.path.c_str();
            report.stats.bVbr = stats.frames > 0 && stats.minBitRate != stats.maxBitRate;
            report.stats.nMinBitRate = stats.frames ? static_cast<std::uint32_t>(stats.minBitRate) : 0;
            report.stats.nMaxBitRate = stats.frames ? static_cast<std::uint32_t>(stats.maxBitRate) : 0;
            // The frame check avoids dividing by zero. A bitRateSum of 3200 over 20 frames gives
            // 160.
            report.stats.nAvgBitRate = stats.frames ? stats.bitRateSum / stats.frames : 0;
            report.stats.nBytes = stats.bytes;
            report.stats.nFrames = stats.frames;
            report.stats.nVersion = stats.versionCode;
            report.stats.nLayer = stats.layer;
            report.stats.nDuration = millis(builder->time());
        }
        entry.indexed = true;
        const auto path = kantora::indexPathFor(entry.path);
        // Sent even when no builder was needed, in which case the figures above were not filled
        // in. Its result is ignored, unlike that of the progress calls.
        if (m_clippingCallback)
            m_clippingCallback(MP3PROG_INDEXED, path ? path->c_str() : "", report, m_clippingUser);
    }
    return static_cast<int>(m_editList->entries.size());
}

int CMP3Toolbox::_CreateMP3File(const char* output)
{
    if (!m_editList)
        return 0;
    std::error_code error;
    // Has to be asked before writing, since afterwards a new file and an old one look alike. An
    // output that was already there is not removed when the cut fails.
    const bool existed = output && std::filesystem::exists(output, error);
    const int status = kantora::writeClips(m_editList->entries, output);
    if (status > 0 && !existed && output) {
        // A failed cut leaves no half-written output behind.
        std::filesystem::remove(output, error);
    }
    return status;
}
