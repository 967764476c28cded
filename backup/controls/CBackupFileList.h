// The list of backup files on the restore select page: file name and date
// of each entry, an image that marks the chosen one, sorting by either
// column (the direction CiList keeps), and the Delete key passed to the
// page. Rows carry their entries as item data; the entries belong to the
// page, which calls FillList again after changing them. GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "backup/wizard/CBackupListEntry.h"
#include "compat/trellis/CiList.h"
#include "compat/ui/CImageList.h"

#include <cstdint>
#include <string>

namespace safekeep {

// To the message window: the Delete key (wParam 0, lParam 0).
inline constexpr UINT WM_BACKUP_LIST_DELETE = 0x2729;
// To the message window: the list's size changed, the Date column wants
// fitting again.
inline constexpr UINT WM_BACKUP_LIST_REFIT = 0x0EDF;

inline constexpr UINT kBitmapChosen = 10637;
inline constexpr UINT kBitmapNotChosen = 10638;
inline constexpr UINT kBitmapSelectedRow = 10636;
inline constexpr UINT kBitmapSortUp = 10639;
inline constexpr UINT kBitmapSortDown = 10640;

class SAFEKEEPDLL_EXPORT CBackupFileList : public CiList
{
public:
    CBackupFileList();
    ~CBackupFileList() override;

    void InitList(CWnd* messageWindow, BackupEntries* entries);
    void FitDateColumn();
    void FillList();
    int InsertEntry(int row, CBackupListEntry* entry);
    void SortItems();
    CBackupListEntry* EntryAt(int row) const;

    // Empty for -1; else the local time as "YYYY-MM-DD hh:mm:ss".
    static std::u16string FormatEntryTime(std::int64_t time);
    // By path (case folded) or time, as the sort column says; negated for a
    // descending sort; 0 for any other column.
    static int CompareEntries(LPARAM entry1, LPARAM entry2, LPARAM list);

    // The width a vertical scroll bar takes.
    static constexpr int kScrollBarWidth = 17;

    void DrawItem(CiListDrawItem& item) override;
    // With row lines on, each row's line runs on past the last column and
    // the client area below the last row is ruled one row height apart;
    // column lines run on to the bottom.
    void DrawBelowRows(QPainter& painter);

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnColumnClickMsg(WPARAM column, LPARAM lParam);
    LRESULT OnKeyDownMsg(WPARAM key, LPARAM lParam);

private:
    BackupEntries* m_entries = nullptr;
    CImageList m_images;
    CWnd* m_messageWindow = nullptr;
};

} // namespace safekeep
