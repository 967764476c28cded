/*
 * Exposes a preview player and thumbnail grabbing as flat C functions over the class
 * CVideoPreview. Playback calls go to an engine that OpenFile makes once and keeps, and the
 * engine's callbacks come back as messages posted to the notify window. Thumbnails don't need that
 * engine: one route reads through the instance's own reader, the other needs no instance and keeps
 * the last frame per thread. Both answer through handOver, so they share the two-call protocol:
 * ask for the sizes, then come again with a buffer.
 */
#include "media/Framelens/Framelens.h"

#include "media/Framelens/CVideoPreview.h"

#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

using namespace framelens;

namespace {

// Hands a grabbed frame to the caller under the two-call protocol: sizes
// only without a buffer, else the pixels when they fit the room exactly.
Result handOver(Result grabbed, const Frame& frame, unsigned char** buffer, int* size, int* width, int* height)
{
    if (grabbed != kOk)
        return grabbed;
    const int bytes = static_cast<int>(frame.pixels.size());
    // The outputs stay untouched on a failed grab or a size mismatch. A 320 by 240 frame of 32-bit
    // pixels has 307200 bytes, so *size must say 307200; even a larger room is refused.
    if (buffer) {
        if (*size != bytes)
            return kFrameSizeChanged;
        std::memcpy(*buffer, frame.pixels.data(), frame.pixels.size());
    }
    *size = bytes;
    *width = frame.width;
    *height = frame.height;
    return kOk;
}

// The frame one thread keeps between calls of CVideoPreviewGetThumbnail, with the key it was
// grabbed for. The defaults mark an empty slot, because a stamp of size -1 never passes the check
// there.
struct LastGrab
{
    std::string file;
    int second = -1;
    std::pair<std::int64_t, std::int64_t> stamp{-1, 0}; // size, modification time
    Frame frame;
    // The last picture's buffer, filled again by the next grab of a picture
    // no larger (pictures up to kSpareBytes).
    std::vector<std::uint8_t> spare;
};

// 4194304 bytes: a 1024 by 1024 picture at four bytes a pixel just fits, while the buffer of a
// 1920 by 1080 one (8294400) is freed instead of kept.
constexpr std::size_t kSpareBytes = 4u << 20;

// Size and time together reveal a file rewritten under the same name. If either query fails the
// size is -1, which rules out reusing a kept frame.
std::pair<std::int64_t, std::int64_t> fileStamp(const std::string& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return {-1, 0};
    const auto time = std::filesystem::last_write_time(file, error);
    if (error)
        return {-1, 0};
    return {static_cast<std::int64_t>(size), static_cast<std::int64_t>(time.time_since_epoch().count())};
}

// A null buffer is allowed, as it asks for the sizes; a buffer that points to a null pointer is
// not.
bool badOutputs(unsigned char** buffer, const int* size, const int* width, const int* height)
{
    return !size || !width || !height || (buffer && !*buffer);
}

} // namespace

CVideoPreview::CVideoPreview() = default;
CVideoPreview::~CVideoPreview() = default;

Result CVideoPreview::OpenFile(const WCHAR* path, HWND notifyWindow, HWND videoWindow)
{
    if (!path)
        return kNullPointer;
    m_path = path;
    const std::string file = compat::utf16ToUtf8(m_path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return kFileNotFound;
    // The engine and its handlers are set up on the first open only; if making it fails, the next
    // open tries again.
    if (!m_engine) {
        m_engine = makePlayerEngine(videoWindow);
        if (!m_engine)
            return kFail;
        m_notify = notifyWindow;
        // Reads m_notify when the event comes, so SetOwnerWnd redirects later messages without
        // touching the handlers.
        m_engine->onStateChanged = [this](int state) {
            if (m_notify)
                ::PostMessage(m_notify, WM_PLAYER_STATE, static_cast<WPARAM>(state), 0);
        };
        m_engine->onError = [this](Result failure) {
            // The step through uint32_t keeps the upper half zero where WPARAM has 64 bits:
            // 0x80004005 arrives as just that, not sign-extended.
            if (m_notify)
                ::PostMessage(m_notify, WM_PLAYER_ERROR, static_cast<WPARAM>(static_cast<std::uint32_t>(failure)), 0);
        };
    }
    // Comes after the handlers are set, since an engine may report from within open, as
    // FakePlayerEngine does.
    m_engine->open(file);
    return kOk;
}

// Takes effect only once an engine exists; before that the window is dropped, and the first
// OpenFile supplies its own. The answer is success both ways.
Result CVideoPreview::SetOwnerWnd(HWND notifyWindow)
{
    if (m_engine)
        m_notify = notifyWindow;
    return kOk;
}

Result CVideoPreview::Play()
{
    if (m_engine)
        m_engine->play();
    return kOk;
}

Result CVideoPreview::Pause()
{
    if (m_engine)
        m_engine->pause();
    return kOk;
}

void CVideoPreview::Stop()
{
    if (m_engine)
        m_engine->stop();
}

Result CVideoPreview::SetPos(std::int64_t position)
{
    // Without an engine this fails, while Play, Pause and UpdateVideo do nothing and answer
    // success.
    if (!m_engine)
        return kFail;
    m_engine->setPosition(position);
    return kOk;
}

Result CVideoPreview::GetDuration(std::int64_t* duration) const
{
    if (!m_engine)
        return kFail;
    if (!duration)
        return kNullPointer;
    *duration = m_engine->duration();
    return kOk;
}

Result CVideoPreview::GetCurrentPosition(std::int64_t* position) const
{
    if (!m_engine)
        return kFail;
    if (!position)
        return kNullPointer;
    *position = m_engine->position();
    return kOk;
}

Result CVideoPreview::CanSeek(int* canSeek) const
{
    if (!canSeek)
        return kNullPointer;
    *canSeek = m_engine && m_engine->canSeek() ? 1 : 0;
    return kOk;
}

int CVideoPreview::GetStatus() const
{
    return m_engine ? m_engine->state() : kPlayerEmpty;
}

// A player made without a notify window has no volume, as before.
Result CVideoPreview::SetVolume(float level)
{
    if (!hasVolume())
        return kFail;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(level >= 0.0f && level <= 1.0f))
        return kInvalidArgument;
    m_engine->setVolume(level);
    return kOk;
}

Result CVideoPreview::GetVolume(float* level) const
{
    if (!hasVolume())
        return kFail;
    if (!level)
        return kNullPointer;
    *level = m_engine->volume();
    return kOk;
}

Result CVideoPreview::SetMute(int mute)
{
    if (!hasVolume())
        return kFail;
    m_engine->setMuted(mute != 0);
    return kOk;
}

Result CVideoPreview::GetMute(int* mute) const
{
    if (!hasVolume())
        return kFail;
    if (!mute)
        return kNullPointer;
    *mute = m_engine->muted() ? 1 : 0;
    return kOk;
}

Result CVideoPreview::UpdateVideo()
{
    if (m_engine)
        m_engine->repaint();
    return kOk;
}

// Opens the file for GetVideoThumbnail only; the playing engine is not touched, though m_path is
// shared with OpenFile.
Result CVideoPreview::AcceptFile(const WCHAR* path)
{
    if (!path)
        return kNullPointer;
    m_path = path;
    return m_reader.open(compat::utf16ToUtf8(m_path));
}

Result CVideoPreview::GetVideoThumbnail(int second, unsigned char** buffer, int* size, int* width, int* height)
{
    if (badOutputs(buffer, size, width, height))
        return kNullPointer;
    // No frame is kept here between the size call and the copy call, so each asks the reader
    // again.
    Frame frame;
    return handOver(m_reader.grab(second, frame), frame, buffer, size, width, height);
}

extern "C" {

CVideoPreview* CreateCVideoPreviewInstanceByClass()
{
    return new (std::nothrow) CVideoPreview;
}

void DestroyCVideoPreviewInstance(CVideoPreview* instance)
{
    delete instance;
}

std::int32_t CVideoPreviewOpen(CVideoPreview* instance, HWND notifyWindow, HWND videoWindow, const WCHAR* path)
{
    return instance ? instance->OpenFile(path, notifyWindow, videoWindow) : 1;
}

std::int32_t CVideoPreviewCanSeek(CVideoPreview* instance, int* canSeek)
{
    return instance ? instance->CanSeek(canSeek) : 1;
}

std::int32_t CVideoPreviewGetDuration(CVideoPreview* instance, std::int64_t* duration)
{
    return instance ? instance->GetDuration(duration) : 1;
}

std::int32_t CVideoPreviewGetCurrentPosition(CVideoPreview* instance, std::int64_t* position)
{
    return instance ? instance->GetCurrentPosition(position) : 1;
}

std::int32_t CVideoPreviewSetPos(CVideoPreview* instance, std::int64_t position)
{
    return instance ? instance->SetPos(position) : 1;
}

std::int32_t CVideoPreviewPlay(CVideoPreview* instance)
{
    return instance ? instance->Play() : 1;
}

std::int32_t CVideoPreviewPause(CVideoPreview* instance)
{
    return instance ? instance->Pause() : 1;
}

void CVideoPreviewStop(CVideoPreview* instance)
{
    if (instance)
        instance->Stop();
}

int CVideoPreviewGetStatus(CVideoPreview* instance)
{
    return instance ? instance->GetStatus() : -1;
}

std::int32_t CVideoPreviewSetVolume(CVideoPreview* instance, float level)
{
    // The answer for a null instance is 0 from here on, which is also the success code; the calls
    // above answer 1.
    return instance ? instance->SetVolume(level) : 0;
}

std::int32_t CVideoPreviewGetVolume(CVideoPreview* instance, float* level)
{
    return instance ? instance->GetVolume(level) : 0;
}

std::int32_t CVideoPreviewSetMute(CVideoPreview* instance, int mute)
{
    return instance ? instance->SetMute(mute) : 0;
}

std::int32_t CVideoPreviewGetMute(CVideoPreview* instance, int* mute)
{
    return instance ? instance->GetMute(mute) : 0;
}

std::int32_t CVideoPreviewUpdateVideo(CVideoPreview* instance)
{
    return instance ? instance->UpdateVideo() : 0;
}

// A size call decodes and keeps the frame; the copy call for the same file, second and stamp takes
// it over. The slot is thread_local, so it needs no lock, but the pair saves a decode only when
// both calls come from one thread.
std::int32_t CVideoPreviewGetThumbnail(
    const WCHAR* path, unsigned char** buffer, int second, int* size, int* width, int* height)
{
    if (!path || badOutputs(buffer, size, width, height))
        return kNullPointer;
    // The first call of the two-call protocol keeps its frame, so the second
    // copies it instead of decoding the file again.
    thread_local LastGrab last;
    const std::string file = compat::utf16ToUtf8(path);
    // Taken before the decode: if the file's size or time changes while it is read, the older
    // stamp is stored and the next call decodes afresh.
    const auto stamp = fileStamp(file);
    Frame frame;
    Result grabbed;
    if (last.second == second && last.file == file && last.stamp == stamp && stamp.first >= 0) {
        frame = std::move(last.frame);
        grabbed = kOk;
    } else {
        frame.pixels = std::move(last.spare);
        grabbed = grabFrame(file, second, frame);
    }
    // Clears the slot once either branch has moved out what it needs, so no stale entry can match
    // later. Any earlier, this would drop the frame or the spare buffer before its use.
    last = {};
    const Result handed = handOver(grabbed, frame, buffer, size, width, height);
    // Only a successful size call keeps its frame. After a copy call, even one refused for its
    // size, just the buffer may stay as the spare, so the next call decodes again.
    if (grabbed == kOk && !buffer) {
        last.file = file;
        last.second = second;
        last.stamp = stamp;
        last.frame = std::move(frame);
    } else if (frame.pixels.capacity() <= kSpareBytes) {
        last.spare = std::move(frame.pixels);
    }
    return handed;
}

} // extern "C"
