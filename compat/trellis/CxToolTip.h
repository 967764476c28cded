// A tool tip for several tools (controls) of one owner. With SetNotify on,
// the text is asked of the owner each time a tip would show: WM_NOTIFY
// code 0x464 with the tool, the cursor point and a text the owner fills
// (empty: no tip). Texts are rich text ("<b>", "<br>", colours). GUI
// thread only.
#pragma once

#include "compat/ui/CWnd.h"
#include "compat/win/WinGdiTypes.h"
#include "trellisu_export.h"

#include <QPointer>
#include <QString>

#include <map>
#include <string>

class TRELLISU_EXPORT CxToolTip
{
public:
    static constexpr UINT kDisplayCode = 0x0464;

    // What the owner gets with kDisplayCode.
    struct NM_TOOLTIP_DISPLAY
    {
        NMHDR hdr{};
        HWND hwndTool = nullptr;
        POINT pt{0, 0}; // cursor, in the tool's client coordinates
        std::u16string text; // filled by the owner
    };

    CxToolTip();
    ~CxToolTip();
    CxToolTip(const CxToolTip&) = delete;
    CxToolTip& operator=(const CxToolTip&) = delete;

    BOOL Create(CWnd* owner);
    // A tool and its fixed text (used when notifying is off or the owner
    // leaves the text as it was).
    BOOL AddTool(CWnd* tool, const char16_t* text = nullptr);
    void RemoveTool(CWnd* tool);
    void UpdateTipText(const char16_t* text, CWnd* tool);
    void SetNotify(BOOL notify) { m_notify = notify != FALSE; }
    // Qt delivers the mouse to the tools itself; kept for the callers.
    void RelayEvent(const void*) { }

    // The text that would show for the tool at point now (empty: none).
    // An item view's point is in its viewport, the view's client area.
    std::u16string tipFor(QWidget* tool, const QPoint& point);
    // The tip's markup as Qt rich text.
    static QString RichText(const std::u16string& markup);

    // The tip's own look. A nonzero effect paints the background in the
    // three gradient colours from top to bottom (effect 0: the platform's
    // tip); the granularity is kept for the callers. The font is given by
    // face and points; the delay is the pause before a tip shows.
    void SetEffectBk(int effect, BYTE granularity = 0);
    void SetGradientColors(COLORREF begin, COLORREF middle, COLORREF end);
    void SetFont(const char16_t* face, int points);
    void SetDelayTime(UINT milliseconds) { m_delay = milliseconds; }
    UINT GetDelayTime() const { return m_delay; }
    // The tip's style bits, the side it opens to and its behaviour bits, as
    // the callers give them. The Qt tip keeps them: its frame, placement and
    // hiding are its own.
    void SetStyles(DWORD styles) { m_styles = styles; }
    void SetDirection(int direction) { m_direction = direction; }
    void SetBehaviour(DWORD behaviour) { m_behaviour = behaviour; }
    DWORD GetStyles() const { return m_styles; }
    int GetDirection() const { return m_direction; }
    DWORD GetBehaviour() const { return m_behaviour; }
    // Shows the tool's tip at once (global point; an empty text hides it),
    // and the window that shows it while one shows.
    void ShowTip(QWidget* tool, const QPoint& point, const QPoint& global);
    QWidget* TipWindow() const;

private:
    friend class ToolTipFilter;
    void hideTip();
    void scheduleTip(QWidget* tool, const QPoint& point, const QPoint& global);
    void showText(const std::u16string& text, const QPoint& global);

    HWND m_owner = nullptr;
    bool m_notify = false;
    std::map<QWidget*, std::u16string> m_texts;
    QPointer<QObject> m_filter;
    int m_effect = 0;
    COLORREF m_gradient[3] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    std::u16string m_fontFace;
    int m_fontPoints = 0;
    UINT m_delay = 0;
    DWORD m_styles = 0;
    int m_direction = 0;
    DWORD m_behaviour = 0;
    QPointer<QWidget> m_window;
    QPointer<QObject> m_pending; // a tip waiting for its delay
};
