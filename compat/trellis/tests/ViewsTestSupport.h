// Shared pieces of the lists' and bars' tests: a parent window that records
// the messages it gets, and a catcher of the library's log lines.
#pragma once

#include "compat/trellis/ListDefs.h"
#include "compat/ui/CWnd.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace trellis_test {

// WS_CHILD | WS_VISIBLE.
inline constexpr DWORD kChildVisible = 0x50000000;

struct Received
{
    UINT message;
    WPARAM wParam;
    LISTMSGINFO info; // for the list's notifications
    UINT notifyCode; // for WM_NOTIFY
};

class Recorder : public CWndT<QWidget>
{
public:
    explicit Recorder(QWidget* parent = nullptr)
        : CWndT<QWidget>(parent)
    { }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        Received r{message, wParam, {}, 0};
        if (message >= WM_LIST_ITEM_CHANGED && message <= WM_LIST_COLUMN_CLICK && lParam)
            r.info = *reinterpret_cast<const LISTMSGINFO*>(lParam);
        if (message == WM_NOTIFY && lParam)
            r.notifyCode = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (message >= 0x8000 || message == WM_NOTIFY)
            received.push_back(r);
        return CWnd::WindowProc(message, wParam, lParam);
    }

    std::vector<Received> of(UINT message) const
    {
        std::vector<Received> out;
        for (const Received& r : received)
            if (r.message == message)
                out.push_back(r);
        return out;
    }

    std::vector<Received> received;
};

// Collects qWarning lines while it lives.
class LogCatcher
{
public:
    LogCatcher();
    ~LogCatcher();
    int count(const QString& part) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    QtMessageHandler m_previous;
};

} // namespace trellis_test
