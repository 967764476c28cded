// A progress bar that draws its own bar and a centred text: a given text, or
// the percentage when there is none. The text shows inverted over the filled
// part. Driven by the standard progress-bar messages and two of its own (text
// colour, text shown); the position is kept as given, never clamped, and a
// new position repaints only when the filled width changes. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/ui/CWnd.h"

#include <QColor>

#include <cstdint>
#include <string>

namespace tunewick {

inline constexpr UINT PBM_SETRANGE = 0x401, PBM_SETPOS = 0x402, PBM_DELTAPOS = 0x403, PBM_SETSTEP = 0x404,
                      PBM_STEPIT = 0x405, PBM_SETRANGE32 = 0x406, PBM_GETRANGE = 0x407, PBM_GETPOS = 0x408,
                      PBM_SETBARCOLOR = 0x409, PBM_SETBKCOLOR = 0x2001;
inline constexpr DWORD PBS_VERTICAL = 0x04;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// PBM_GETRANGE's record.
struct PBRANGE
{
    int iLow = 0;
    int iHigh = 0;
};

} // namespace tunewick

class TUNEWICK_EXPORT CTextProgressCtrl : public CWndT<QWidget>
{
public:
    static constexpr UINT kSetTextColour = WM_USER + 100, kShowText = WM_USER + 101;

    explicit CTextProgressCtrl(QWidget* parent = nullptr);
    // Makes the bar as a child of parent at rect with its id; PBS_VERTICAL
    // in style fills it from the bottom (and shows no text).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The messages as calls.
    int SetRange32(int lower, int upper)
    {
        return static_cast<int>(SendMessage(tunewick::PBM_SETRANGE32, lower, upper));
    }
    int SetPos(int position) { return static_cast<int>(SendMessage(tunewick::PBM_SETPOS, position)); }
    int GetPos() { return static_cast<int>(SendMessage(tunewick::PBM_GETPOS)); }
    void SetText(const std::u16string& text);
    std::u16string Text() const { return m_text; }
    void ShowText(bool show) { SendMessage(kShowText, show ? 1 : 0); }

    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    // The filled width last drawn, -1 before the first.
    int FilledWidth() const { return m_drawnWidth; }
    // What the text reads now: the stored text, else the percentage.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int setPosition(std::int64_t position);
    double fraction() const;
    int filledWidth() const;
    // Sets a colour and repaints; the previous colour.
    COLORREF setColour(COLORREF& colour, LPARAM value);

    COLORREF m_textColour = tunewick::CLR_DEFAULT;
    int m_position = 0;
    int m_step = 1;
    int m_upper = 100;
    int m_lower = 0;
    std::u16string m_text;
    bool m_showText = true;
    int m_drawnWidth = -1;
    COLORREF m_barColour = tunewick::CLR_DEFAULT;
    COLORREF m_backColour = tunewick::CLR_DEFAULT;
    bool m_vertical = false;
};
