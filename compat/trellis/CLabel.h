// A static text with its own look: text and background colours, a
// horizontal gradient, transparency, a font built from a LOGFONT (face,
// size, weight), 3-D text, flashing and rotation. Subclasses replace
// Paint to draw differently with the same settings. Works on a label it made
// or one it was attached to. GUI thread only.
#pragma once

#include "compat/trellis/CFont.h"
#include "compat/ui/CStatic.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTimer;

class TRELLISU_EXPORT CLabel : public CStatic
{
public:
    enum BackFillMode { Normal = 0, Gradient = 1 };
    enum Type3D { Raised = 0, Sunken = 1 };
    enum FlashType { None = 0, Text = 1, Background = 2 };

    CLabel();
    ~CLabel() override;

    BOOL Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    virtual CLabel& SetBkColor(COLORREF background, COLORREF gradientEnd = 0, BackFillMode mode = Normal);
    virtual CLabel& SetTextColor(COLORREF colour);
    virtual CLabel& SetText(const char16_t* text);
    virtual CLabel& SetFontBold(BOOL bold);
    virtual CLabel& SetFontName(const char16_t* face, BYTE charSet = 0);
    virtual CLabel& SetFontUnderline(BOOL underline);
    virtual CLabel& SetFontItalic(BOOL italic);
    // Points, at 96 dots per inch.
    virtual CLabel& SetFontSize(int points);
    virtual CLabel& SetSunken(BOOL sunken);
    virtual CLabel& SetBorder(BOOL border);
    virtual CLabel& SetTransparent(BOOL transparent);
    virtual CLabel& FlashText(BOOL flash);
    virtual CLabel& FlashBackground(BOOL flash);
    virtual CLabel& SetText3DHiliteColor(COLORREF colour);
    virtual CLabel& SetFont3D(BOOL on, Type3D type = Raised);
    virtual CLabel& SetRotationAngle(UINT degrees, BOOL rotate);

    // Fills rect with a left-to-right gradient in steps bands.
    static void DrawGradientFill(QPainter& painter, const QRect& rect, COLORREF start, COLORREF end, int steps);

    // Draws the label into painter (the label's own paint event calls it).
    virtual void Paint(QPainter& painter);
    // The text Paint draws: the window text, unless a subclass shows it otherwise.
    virtual QString displayText() const;

    // Settings as the painting reads them.
    const LOGFONT& logFont() const { return m_logFont; }
    const QFont& textFont() const { return m_font; }
    bool isTransparent() const { return m_transparent; }
    bool flashOn() const { return m_flashOn; }
    FlashType flashType() const { return m_flashType; }
    COLORREF textColour() const { return m_textColour; }
    std::optional<COLORREF> backgroundColour() const { return m_background; }

protected:
    // Rebuilds the Qt font from the LOGFONT, and repaints.
    void ReconstructFont();
    void UpdateSurface();
    // Attaches the drawing to the label's widget (once per widget).
    void hook();
    // Qt alignment flags of the label: its template style.
    int textFlags(const QString& text) const;
    // Background fill and the text colour of this moment (flashing).
    void paintBackground(QPainter& painter, const QRect& rect) const;
    QColor currentTextColour() const;

    LOGFONT m_logFont;
    QFont m_font;
    COLORREF m_textColour = 0x000000;
    COLORREF m_hiliteColour = 0xFFFFFF;
    std::optional<COLORREF> m_background;
    COLORREF m_gradientEnd = 0;
    BackFillMode m_fillMode = Normal;
    bool m_transparent = false;
    bool m_3d = false;
    Type3D m_3dType = Raised;
    bool m_rotate = false;
    UINT m_angle = 0;
    FlashType m_flashType = None;
    bool m_flashOn = true;

private:
    friend class LabelFilter;
    void setFlash(FlashType type, bool on);

    std::unique_ptr<QTimer> m_flashTimer;
    QPointer<QObject> m_filter;
    QPointer<QWidget> m_hooked;
};

// Qt's colour of a COLORREF (0x00BBGGRR).
TRELLISU_EXPORT QColor colourOf(COLORREF colour);
