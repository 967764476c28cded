// The preview control's own widgets: the info panel with the file's name as
// a title over a ticker of its time, size, path and item name, and the
// skinned seek slider that jumps to a click. The time and size texts are
// shared with the handset list. GUI thread only.
#pragma once

#include "modules/Reelhouse/preview/SkinSeekSlider.h"
#include "reelhouse_export.h"

#include "compat/ui/UiTypes.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace reelhouse {

struct PreviewItem;

// "YYYY-MM-DD hh:mm:ss" of a time in seconds since 1970, local time; empty
// for -1 or a time that cannot be converted.
REELHOUSE_EXPORT std::u16string FormatFileTime(std::int64_t time);
// "1.50 MB" and so on from a kilobyte up (1024 steps, two decimals), else
// "<n> Byte" (negative sizes too).
REELHOUSE_EXPORT std::u16string FormatFileSize(std::int64_t size);

class REELHOUSE_EXPORT CPlayerInfoPanel : public QWidget
{
public:
    static constexpr int kRestMs = 5000; // a line rests this long
    static constexpr int kSlideMs = 50; // then slides up one pixel a step

    explicit CPlayerInfoPanel(QWidget* parent = nullptr);

    // The picture stretched over the panel (magenta keyed); none: plain grey.
    void SetBackgroundBitmap(UINT bitmapId);
    bool HasBackground() const { return !m_background.isNull(); }

    // Shows the item: its file name as the title, then the lines.
    void SetFile(const PreviewItem& item);
    void Clear();

    const std::u16string& Title() const { return m_title; }
    const std::vector<std::u16string>& Lines() const { return m_lines; }
    int FirstLine() const { return m_first; }
    int ScrollStep() const { return m_step; }
    bool Resting() const { return m_rest.isActive(); }
    bool Sliding() const { return m_slide.isActive(); }
    // The timers' work, also for tests: a rest ends, a slide step.
    void OnRestOver();
    void OnSlideStep();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
    void stopTicker();

    QImage m_background;
    std::u16string m_title;
    std::vector<std::u16string> m_lines;
    int m_first = 0;
    int m_step = 0;
    QTimer m_rest;
    QTimer m_slide;
};

// The value a click at x sets on the slider; -1 when the click is outside
// the part of the channel that takes clicks or the range is empty.
REELHOUSE_EXPORT int SliderValueAt(const CSkinSeekSlider& slider, int x);

// The preview control's seek bar: a click beside the thumb seeks there at
// once, a drag of the thumb seeks where it is let go, and a bar without a
// length ignores clicks.
class REELHOUSE_EXPORT CPreviewSeekSlider : public CSkinSeekSlider
{
public:
    explicit CPreviewSeekSlider(QWidget* parent = nullptr);

    bool Dragging() const { return m_dragging; }
    std::function<void(int seconds)> onSeek;
    std::function<void(bool dragging)> onDragging;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void seek(int seconds);

    bool m_dragging = false;
};

} // namespace reelhouse
