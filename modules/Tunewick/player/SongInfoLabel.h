// The player bar's song label: the title in the upper half and, below it,
// one line at a time of album then artist, rolling upwards every five
// seconds when there are two. Drawn over the label's background picture.
// GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"
#include "compat/ui/MessageMap.h"

#include <QFont>
#include <QImage>
#include <QRect>

#include <string>
#include <vector>

namespace tunewick {

class CMusicTrack;

// A line cut at its end until it and "..." fit width; as it was when it fits.
TUNEWICK_EXPORT QString ElideWithDots(const QString& line, const QFontMetrics& metrics, int width);

class TUNEWICK_EXPORT CSongInfoLabel : public CWndT<QWidget>
{
public:
    static constexpr UINT_PTR kTimerPause = 1000, kTimerStep = 1001;
    static constexpr unsigned kPauseMs = 5000, kStepMs = 50;
    static constexpr std::uint32_t kTextColour = 0x707071, kFill = 0xE3E3E3;

    explicit CSongInfoLabel(QWidget* parent = nullptr);

    void SetBackground(unsigned bitmapId);
    void SetSong(CMusicTrack* song);

    const std::u16string& Title() const { return m_title; }
    const std::vector<std::u16string>& Lines() const { return m_lines; }
    CMusicTrack* Song() const { return m_song; }
    int ScrollOffset() const { return m_offset; }
    int CurrentLine() const { return m_current; }
    // The lines area: left + 10 to right - 10, half the height to height - 5.
    QRect LinesArea() const;
    void OnTimer(UINT_PTR id);

protected:
    void paintEvent(QPaintEvent* event) override;

    DECLARE_MESSAGE_MAP()

private:
    QImage m_background;
    std::u16string m_title;
    std::vector<std::u16string> m_lines;
    CMusicTrack* m_song = nullptr;
    int m_offset = 0;
    int m_current = 0;
};

} // namespace tunewick
