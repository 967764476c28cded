// The preview player behind the flat functions: one player engine, made on
// the first open with the windows given then, and a frame reader for grabs
// from the file last accepted.
#pragma once

#include "framelens_export.h"
#include "media/Framelens/FrameGrab.h"
#include "media/Framelens/PlayerEngine.h"

#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class FRAMELENS_EXPORT CVideoPreview
{
public:
    CVideoPreview();
    virtual ~CVideoPreview();
    CVideoPreview(const CVideoPreview&) = delete;
    CVideoPreview& operator=(const CVideoPreview&) = delete;

    framelens::Result OpenFile(const WCHAR* path, HWND notifyWindow, HWND videoWindow);
    // Sets the window the events go to; the video stays in its first window.
    framelens::Result SetOwnerWnd(HWND notifyWindow);
    framelens::Result Play();
    framelens::Result Pause();
    void Stop();
    framelens::Result SetPos(std::int64_t position);
    framelens::Result GetDuration(std::int64_t* duration) const;
    framelens::Result GetCurrentPosition(std::int64_t* position) const;
    framelens::Result CanSeek(int* canSeek) const;
    int GetStatus() const;
    framelens::Result SetVolume(float level);
    framelens::Result GetVolume(float* level) const;
    framelens::Result SetMute(int mute);
    framelens::Result GetMute(int* mute) const;
    framelens::Result UpdateVideo();
    // Grabs from path with a reader kept open until the next AcceptFile.
    framelens::Result AcceptFile(const WCHAR* path);
    framelens::Result GetVideoThumbnail(int second, unsigned char** buffer, int* size, int* width, int* height);
    const std::u16string& GetFileName() const { return m_path; }

private:
    bool hasVolume() const { return m_engine && m_notify; }

    std::unique_ptr<framelens::PlayerEngine> m_engine;
    framelens::VideoReader m_reader;
    HWND m_notify = nullptr;
    std::u16string m_path;
};
