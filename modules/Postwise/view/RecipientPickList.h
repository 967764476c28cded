// The add-recipient dialog's list: three text columns (name, number, type)
// and a tick picture per row, sorted by the column last clicked, each click
// on the same column turning the order round. Every row keeps its texts in
// a record the list owns. GUI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/trellis/CiList.h"

#include <memory>
#include <string>
#include <vector>

struct PickRow
{
    std::u16string texts[3];
};

class POSTWISE_EXPORT RecipientPickList : public CiList
{
public:
    RecipientPickList();
    ~RecipientPickList() override;

    // A row at the end with its texts and picture; its index.
    int AppendRow(const std::u16string& name, const std::u16string& number, const std::u16string& type, int image);
    // Frees every row's record and deletes all rows.
    void ClearRows();
    // Sorts by the first column in the kept direction.
    void SortByFirstColumn();
    void SortRows();
    int PickSortColumn() const { return m_nPickColumn; }
    const PickRow* RowAt(int row) const;
    // Negative when a sorts before b by the sort column and direction.
    int CompareRows(const PickRow& a, const PickRow& b) const;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnColumnClickMsg(WPARAM column, LPARAM);

private:
    int m_nPickColumn = 0;
    std::vector<std::unique_ptr<PickRow>> m_records;
};
