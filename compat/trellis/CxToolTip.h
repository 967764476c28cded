// A tool tip for several tools (controls) of one owner. With SetNotify on,
// the text is asked of the owner each time a tip would show: WM_NOTIFY
// code 0x464 with the tool, the cursor point and a text the owner fills
// (empty: no tip). Texts are rich text ("<b>", "<br>", colours). GUI
// thread only.
#pragma once

#include "compat/ui/CWnd.h"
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

private:
    friend class ToolTipFilter;

    HWND m_owner = nullptr;
    bool m_notify = false;
    std::map<QWidget*, std::u16string> m_texts;
    QPointer<QObject> m_filter;
};
