// The steps the media modules' view tests share: show a view, link the
// engine and wait for the phone's folders, open a phone folder and wait for
// its rows, and select rows of a list. GUI thread only.
#pragma once

#include "compat/trellis/CxListCtrl.h"
#include "datamodel/CFunDLLInfo.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace verdigo::test {

template<class View>
std::unique_ptr<View> ShowMediaView(int width, int height)
{
    auto view = std::make_unique<View>();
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
    view.SendMessage(View::kEngineConnect, 1, 0);
    ASSERT_TRUE(
        pumpUntil([&] { return descriptor.GetHSItemInfo()->m_Children.GetCount() == folders && view.showsFolders(); }));
}

// The sidebar opens a phone folder; the view lists its rows.
template<class View>
void OpenPhoneFolder(View& view, CFunItemInfo* node, int rows)
{
    view.SendMessage(View::kUpdateOp, 1, reinterpret_cast<LPARAM>(node));
    ASSERT_TRUE(pumpUntil([&] { return view.handsetList().GetItemCount() == rows; }));
}

// Exactly these rows selected.
inline void SelectRows(CxListCtrl& list, const std::vector<int>& rows)
{
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, 0, LVIS_SELECTED);
    for (int row : rows)
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    QApplication::processEvents();
}

} // namespace verdigo::test
