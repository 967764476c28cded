// The steps the media modules' view tests share: show a view, link the
// engine and wait for the phone's folders, open a phone folder and wait for
// its rows, select rows of a list, and a stand-in for the host's main window
// that answers which module is active and keeps the status texts posted to
// it, a step taken while the relay holds a request, and the check of a quiet
// run's log. GUI thread only.
#pragma once

#include "compat/commonry/HostServices.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/trellis/CxListCtrl.h"
#include "compat/ui/CWnd.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CFunDLLInfo.h"
#include "modules/MediaShelf/TransferLogEntry.h"
#include "sdk/CxString.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/gui/GuiTest.h"
#include "sdk/tests/support/gui/QueueRelay.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace verdigo::test {

// The view is made of args (the module's state).
template<class View, class... Args>
std::unique_ptr<View> ShowMediaView(int width, int height, Args&&... args)
{
    auto view = std::make_unique<View>(std::forward<Args>(args)...);
    view->resize(width, height);
    view->show();
    view->OnInitialUpdate();
    pumpUntilIdle();
    return view;
}

inline CFunItemInfo* HandsetFolderNode(CFunDLLInfo& descriptor, int i)
{
    return static_cast<CFunItemInfo*>(descriptor.GetHSItemInfo()->m_Children.GetItem(i));
}

// The engine link comes; the view lists the phone's folders.
template<class View>
void ConnectPhone(View& view, CFunDLLInfo& descriptor, int folders)
{
    view.SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    ASSERT_TRUE(
        pumpUntil([&] { return descriptor.GetHSItemInfo()->m_Children.GetCount() == folders && view.showsFolders(); }));
}

// The engine link comes while another module holds the phone (the suite's
// automatic-sync lock, under a token of the test's): nothing is listed
// then, and the folders come once that module lets go.
template<class View>
void ConnectWhileThePhoneIsHeldElsewhere(View& view, CFunDLLInfo& descriptor, int folders)
{
    const int other = 0;
    ASSERT_TRUE(LockAutoSync(&other));
    view.SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    for (int pass = 0; pass < 3; ++pass)
        pumpUntilIdle();
    const int early = descriptor.GetHSItemInfo()->m_Children.GetCount();
    UnlockAutoSync(&other);
    EXPECT_EQ(early, 0) << "listed while another module held the phone";
    ASSERT_TRUE(pumpUntil([&] { return descriptor.GetHSItemInfo()->m_Children.GetCount() == folders; }))
        << "the folders never came";
}

// The sidebar opens a phone folder; the view lists its rows.
template<class View>
void OpenPhoneFolder(View& view, CFunItemInfo* node, int rows)
{
    view.SendMessage(modmsg::WM_UPDATE_OP, 1, reinterpret_cast<LPARAM>(node));
    ASSERT_TRUE(pumpUntil([&] { return view.handsetList().GetItemCount() == rows; }));
}

// Exactly these rows selected.
// What a slot chooser offered: its entries (for a list, "text|second
// column").
inline std::vector<std::u16string> OfferedEntries(QWidget* dialog)
{
    std::vector<std::u16string> entries;
    if (auto* combo = dialog->findChild<QComboBox*>()) {
        for (int i = 0; i < combo->count(); ++i)
            entries.push_back(combo->itemText(i).toStdU16String());
    } else if (auto* tree = dialog->findChild<QTreeWidget*>()) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            entries.push_back(
                (tree->topLevelItem(i)->text(0) + QLatin1Char('|') + tree->topLevelItem(i)->text(1)).toStdU16String());
    }
    return entries;
}

inline void ChooseEntry(QWidget* dialog, int entry)
{
    if (auto* combo = dialog->findChild<QComboBox*>())
        combo->setCurrentIndex(entry);
    else if (auto* tree = dialog->findChild<QTreeWidget*>())
        tree->setCurrentItem(tree->topLevelItem(entry));
}

inline void SelectRows(CxListCtrl& list, const std::vector<int>& rows)
{
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, 0, LVIS_SELECTED);
    for (int row : rows)
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
}

// Takes act once, from the event loop the test runs, when the relay holds
// the request its HoldAt named, then lets that request go.
class ActWhenHeld
{
public:
    ActWhenHeld(QueueRelay& relay, std::function<void()> act)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this, &relay, act = std::move(act)] {
            if (m_acted || !relay.Holding())
                return;
            m_acted = true;
            act();
            relay.Release();
        });
        m_poll.start();
    }
    ActWhenHeld(const ActWhenHeld&) = delete;
    ActWhenHeld& operator=(const ActWhenHeld&) = delete;

    bool acted() const { return m_acted; }

private:
    QTimer m_poll;
    bool m_acted = false;
};

// A line a quiet run's log must hold: its text begins so, at that level.
struct LogLine
{
    std::u16string start;
    int level;
};

// The log holds these lines, in order.
inline void ExpectLogLines(const mediashelf::TransferLog& log, const std::vector<LogLine>& lines)
{
    EXPECT_EQ(log.size(), lines.size());
    auto entry = log.begin();
    for (auto line = lines.begin(); line != lines.end() && entry != log.end(); ++line, ++entry) {
        EXPECT_EQ(entry->text.rfind(line->start, 0), 0u) << compat::utf16ToUtf8(entry->text);
        EXPECT_EQ(entry->level, line->level) << compat::utf16ToUtf8(entry->text);
    }
}

// The host's main window as far as a media view asks it: the active module
// (what the host answers WM_SET_ACTIVE_DLLINFO with), and the status texts posted with
// WM_SET_STATUS_TEXT. Any other message goes to onMessage first; true takes it.
class HostStatusCatcher : public CWndT<QWidget>
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == modmsg::WM_SET_ACTIVE_DLLINFO && lParam == 0)
            return reinterpret_cast<LRESULT>(active);
        if (message == modmsg::WM_SET_STATUS_TEXT) {
            const auto text = compat::adoptPosted<CxString>(lParam);
            texts.push_back(text ? std::u16string(static_cast<const char16_t*>(*text)) : std::u16string());
            return 0;
        }
        if (onMessage && onMessage(message, wParam, lParam))
            return 0;
        return CWndT<QWidget>::WindowProc(message, wParam, lParam);
    }

    CFunDLLInfo* active = nullptr;
    std::vector<std::u16string> texts;
    std::function<bool(UINT, WPARAM, LPARAM)> onMessage;
};

} // namespace verdigo::test
