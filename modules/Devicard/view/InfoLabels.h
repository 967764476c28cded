// The small windows of the handset information page: a label whose font is
// set whole (CInfoLabel), a centred skin picture (CIconStatic), two labels
// side by side (CLabelPair) with an icon in front (CIconLabelPair), and the
// coloured share bar (CSegmentBar). Each lays its children out on its own
// size changes. Host UI thread only.
#pragma once

#include "devicard_export.h"

#include "compat/trellis/CLabel.h"
#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CWnd.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

namespace devicard {

// Window styles the page passes; the children make themselves visible.
inline constexpr DWORD kChildStyle = 0x40000000 | 0x10000000; // WS_CHILD | WS_VISIBLE
inline constexpr UINT kSegmentBarId = 12505; // not in res/: made in code

// Places a widget window as a visible child of parent at rect with its id.
DEVICARD_EXPORT bool createChildWindow(CWnd& self, QWidget& widget, CWnd* parent, const RECT& rect, UINT id);

// The font the pairs' labels take: face and height, the UI character set.
DEVICARD_EXPORT LOGFONT labelFont(int height, const std::u16string& face);

class DEVICARD_EXPORT CInfoLabel : public CLabel
{
public:
    // Takes the whole font description and rebuilds the font.
    virtual CInfoLabel& SetLogFont(LOGFONT font);
};

class DEVICARD_EXPORT CIconStatic : public CWndT<QWidget>
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The skin library's bitmap of that id; an id it lacks leaves no picture.
    void LoadPicture(UINT bitmapId);
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

class DEVICARD_EXPORT CLabelPair : public CWndT<QWidget>
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetTexts(const std::u16string& left, const std::u16string& right);
    // Applied at the next size change.
    void SetRatio(double ratio) { m_ratio = ratio; }
    double ratio() const { return m_ratio; }
    void SetLabelFont(const LOGFONT& font);

    const std::u16string& leftText() const { return m_leftText; }
    const std::u16string& rightText() const { return m_rightText; }
    CInfoLabel& leftLabel() { return m_left; }
    CInfoLabel& rightLabel() { return m_right; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Places the children in a client area of that size.
    virtual void layout(int width, int height);
    // After SetTexts has stored and shown new texts.
    virtual void textsChanged() { }
    bool createLabels();

    QRect m_lastLayout;
    CInfoLabel m_left;
    CInfoLabel m_right;
    std::u16string m_leftText;
    std::u16string m_rightText;
    double m_ratio = 0.5;
};

class DEVICARD_EXPORT CIconLabelPair : public CLabelPair
{
public:
    static constexpr COLORREF kValueColour = 0xCB8D6C; // RGB(108, 141, 203)

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT iconId, const std::u16string& label,
        const std::u16string& value, UINT id);
    // The label as a string id.
    BOOL Create(
        DWORD style, const RECT& rect, CWnd* parent, UINT iconId, UINT labelId, const std::u16string& value, UINT id);
    CIconStatic& icon() { return m_icon; }

protected:
    void layout(int width, int height) override;
    void textsChanged() override;

private:
    // A value wider than its field is drawn smaller, down to a floor, so
    // that it reads whole rather than cut at the field's end.
    void fitValue();

    CIconStatic m_icon;
    LOGFONT m_valueFont{};
};

class DEVICARD_EXPORT CSegmentBar : public CWndT<QWidget>
{
public:
    static constexpr COLORREF kFrameColour = 0xC2C2C2;

    struct Segment
    {
        COLORREF colour = 0;
        std::uint32_t value = 0;
        double share = 0;
    };

    BOOL Create(CWnd* parent, const RECT& rect);
    // The new segment's index.
    int AddSegment(std::uint32_t value, COLORREF colour);
    // 1, or 0 for an index outside the list.
    int SetSegment(std::uint32_t value, int index, COLORREF colour);
    const std::vector<Segment>& segments() const { return m_segments; }
    // Right edge of each segment in a client area of that width (the last
    // ends at width - 1), as painting draws them.
    std::vector<int> edges(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reshare();

    std::vector<Segment> m_segments;
};

} // namespace devicard
