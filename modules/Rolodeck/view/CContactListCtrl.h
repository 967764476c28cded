// The contact list on the left of the contact view: one row per contact of
// the document's working list that is not flagged deleted and passes the
// search text and the index tab; an account icon and the name under the name
// order; rows not yet written to the phone in red. Each row's item data is
// the address of its contact in the working list, which the list does not
// own: the view refills it after every change that removes contacts. A row
// holds nothing else: its icon and name are drawn from the contact (a phone
// book has tens of thousands of rows). Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CiList.h"
#include "compat/ui/CImageList.h"
#include "modules/Rolodeck/store/ContactLists.h"

#include <string>
#include <vector>

class ROLODECK_EXPORT CContactListCtrl : public CiList
{
public:
    // To the message window.
    static constexpr UINT WM_CONTACT_LIST_DELETE = 0x0EDE;
    static constexpr UINT WM_CONTACT_LIST_SIZED = 0x0EDF;

    CContactListCtrl();
    ~CContactListCtrl() override;

    void Setup(CWnd* view);
    void SetSource(rolodeck::ContactList* contacts, const rolodeck::AccountList* accounts);
    void SetIndexFilter(int mode, const char16_t* letters, int count);
    void SetSearchText(const char16_t* text);
    const std::u16string& searchText() const { return m_search; }
    int indexMode() const { return m_nIndexMode; }

    void Refill();
    int InsertContact(int row, CPersonalInfo* node);
    void Sort();
    int FindContactRow(const CPersonalInfo* node) const;
    void RefreshNames();
    void FitNameColumn();
    void SelectAll();

    CPersonalInfo* NodeAt(int row) const;
    // The name under the name order of the last fill or refresh; the icon.
    std::u16string ShownText(int row, int column) const override;
    int ShownImage(int row) const override;
    // Typing in the list finds names, whichever column it is sorted by.
    int SearchColumn() const override { return 1; }
    // The account icon of a contact: its account type's row of the table.
    int AccountIcon(const CPersonalInfo& contact) const;
    bool Matches(const CPersonalInfo& contact) const;

    void DrawItem(CiListDrawItem& item) override;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnKeyDownMsg(WPARAM key, LPARAM);
    LRESULT OnSizeMsg(WPARAM, LPARAM);
    LRESULT OnColumnClickMsg(WPARAM column, LPARAM);

private:
    // What a row is sorted by, made once per row and sort: the account icon
    // (column 0) or the name folded for a comparison without case (column 1).
    struct RowKey
    {
        int icon = 0;
        std::u32string name;
    };

    static int CompareContactRows(const RowKey& a, const RowKey& b, const CContactListCtrl& list);
    void sortRows();
    int insertRow(int row, CPersonalInfo* node);
    bool passesIndex(const CPersonalInfo& contact) const;

    rolodeck::ContactList* m_pContacts = nullptr;
    const rolodeck::AccountList* m_pAccounts = nullptr;
    std::u16string m_search;
    int m_nIndexMode = 0;
    int m_nNameOrder = 0;
    std::vector<char16_t> m_letters;
    CImageList m_images;
    bool m_ctrlMark = false;
    bool m_coloursTaken = false;
    COLORREF m_crFirstText = 0;
    COLORREF m_crFirstSelText = 0;
};
