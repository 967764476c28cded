#include "datamodel/ui/CxGIFAni.h"

#include "compat/pixmill/CxGifReader.h"
#include "compat/ui/CursorService.h"
#include "compat/win/Messages.h"
#include "datamodel/ui/GifAniClock.h"
#include "datamodel/ui/ImageHelpers.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace {

int delayMs(int hundredths)
{
    const int ms = hundredths > 0 ? hundredths * 10 : 0;
    return ms <= 100 ? 100 : ms;
}

// Every frame is held at the GIF's full size, however small its own image:
// a few bytes of tiny frames on a huge screen would otherwise claim more
// memory than any machine has. The bound is the reader's own on the
// frame data it decodes.
constexpr std::int64_t kMostHeldPixels = std::int64_t{256} << 20;

} // namespace

CxGIFAni::CxGIFAni() = default;

CxGIFAni::~CxGIFAni()
{
    Stop();
    _FreeCacheBmp();
}

bool CxGIFAni::LoadResource(const char16_t* file, HWND window, UINT message, long param, COLORREF background)
{
    CxGifReader reader;
    if (file == nullptr || !reader.Open(file, background) || reader.GetFrameCount() == 0)
        return false;
    CWaitCursor wait;
    Stop();
    _FreeCacheBmp();
    {
        std::lock_guard lock(m_lock);
        m_gifWidth = m_width = m_boxWidth = reader.GetWidth();
        m_gifHeight = m_height = m_boxHeight = reader.GetHeight();
        m_background = background;
    }
    SetNotifyParam(window, message, param);
    m_current = 0;
    const std::int64_t framePixels = std::int64_t{reader.GetWidth()} * reader.GetHeight();
    for (int i = 0; i < reader.GetFrameCount(); ++i) {
        // Past the bound the frame counts as one that fails: those before stay.
        if ((i + 1) * framePixels > kMostHeldPixels)
            return false;
        Frame frame;
        int delay = 0;
        if (!reader.ReadFrame(i, frame.image, &delay))
            return false;
        frame.delayMs = delayMs(delay);
        m_frames.push_back(std::move(frame));
    }
    return true;
}

void CxGIFAni::Start()
{
    Stop();
    if (m_window == nullptr || m_frames.empty())
        return;
    {
        std::lock_guard lock(m_stopLock);
        m_stop = false;
    }
    m_workerDone = false;
    m_clock = &GifAniClock::current();
    m_worker = std::thread([this] { PlayAniThread(); });
}

void CxGIFAni::Stop()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_stopLock);
        m_stop = true;
    }
    m_stopSignal.notify_all();
    m_worker.join();
}

void CxGIFAni::PlayAniThread()
{
    const int count = static_cast<int>(m_frames.size());
    int frame = 0;
    for (;;) {
        const std::int64_t start = m_clock->NowMs();
        // A window that is gone never comes back; its id may be reused by
        // another window, which must not get our notices.
        if (_NotifyChangeEvent(frame) == 0 || count == 1)
            break;
        std::unique_lock lock(m_stopLock);
        if (m_clock->SleepUntil(start + m_frames[static_cast<std::size_t>(frame)].delayMs, lock, m_stopSignal, m_stop))
            break;
        frame = (frame + 1) % count;
    }
    m_workerDone = true;
}

int CxGIFAni::_NotifyChangeEvent(int frame)
{
    if (!IsWindow(m_window))
        return 0;
    m_current = frame;
    // A notice still queued when its window dies is freed with the queue entry.
    if (!compat::postOwned(
            m_window, m_message, 0, std::make_unique<GIFANI_NOTIFY>(GIFANI_NOTIFY{m_param, this, frame})))
        return 0;
    return 1;
}

void CxGIFAni::SetNotifyParam(HWND window, UINT message, long param)
{
    Stop();
    m_window = window;
    m_message = message;
    m_param = param;
}

void CxGIFAni::SetDimension(int width, int height, int boxWidth, int boxHeight)
{
    std::lock_guard lock(m_lock);
    m_width = width;
    m_height = height;
    m_boxWidth = boxWidth != 0 ? boxWidth : width;
    m_boxHeight = boxHeight != 0 ? boxHeight : height;
}

void CxGIFAni::GetDimension(int& width, int& height, int& boxWidth, int& boxHeight)
{
    std::lock_guard lock(m_lock);
    width = m_width;
    height = m_height;
    boxWidth = m_boxWidth;
    boxHeight = m_boxHeight;
}

void CxGIFAni::SetBKColor(COLORREF colour)
{
    std::lock_guard lock(m_lock);
    m_background = colour;
}

QImage CxGIFAni::GetFrameBitmap(int index, int* delay)
{
    const int count = GetFrameCount();
    if (count == 0)
        return QImage();
    const int frame = index == -1 ? m_current.load() : ((index % count) + count) % count;
    return _GetFrameBmp(frame, delay);
}

void CxGIFAni::_FreeCacheBmp()
{
    m_frames.clear();
}

QImage CxGIFAni::_GetFrameBmp(int index, int* delay)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_frames.size()) || m_width <= 0 || m_height <= 0)
        return QImage();
    const Frame& frame = m_frames[static_cast<std::size_t>(index)];
    QImage bitmap(m_width, m_height, QImage::Format_RGB32);
    if (bitmap.isNull())
        return QImage();
    bitmap.fill(QColor(m_background & 0xFF, (m_background >> 8) & 0xFF, (m_background >> 16) & 0xFF));
    // The frame fitted into the box, and the box fitted into the bitmap.
    const QSize inBox = GetNoDistortionSize(frame.image.width(), frame.image.height(), m_boxWidth, m_boxHeight);
    const QSize box = GetNoDistortionSize(m_boxWidth, m_boxHeight, m_width, m_height);
    if (!inBox.isEmpty() && !box.isEmpty() && m_boxWidth > 0 && m_boxHeight > 0) {
        const int w = std::max(1, inBox.width() * box.width() / m_boxWidth);
        const int h = std::max(1, inBox.height() * box.height() / m_boxHeight);
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect((m_width - w) / 2, (m_height - h) / 2, w, h), frame.image);
    }
    if (delay != nullptr)
        *delay = frame.delayMs;
    return bitmap;
}
