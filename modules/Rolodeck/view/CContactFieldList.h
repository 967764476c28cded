// The two-column "Type" / "Content" list of one contact's fields: a row for
// the name, each phone, e-mail, IM address and website, the groups, each
// event, organization and address, and each note. Each row owns copies of
// the fields it shows, so the editor can hand a row to a field dialog; the
// list frees them with the row. Shared by the contact view and the full
// editor. Host UI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/trellis/CiList.h"
#include "compat/ui/CImageList.h"
#include "modules/Rolodeck/store/ContactLists.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ROLODECK_EXPORT CContactFieldList : public CiList
{
public:
    using FieldRow = std::vector<CContactInfo>;

    // To the parent on a double click: wParam mouse key flags, lParam tag.
    static constexpr UINT WM_CONTACT_PHOTO_DBLCLK = 0x0EE0;

    CContactFieldList();
    ~CContactFieldList() override;

    void Setup(CWnd* msgWnd, const rolodeck::AccountList* accounts, const rolodeck::GroupList* groups,
        COLORREF rowColour, BOOL columnColours);
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }
    int ShowContact(const CPersonalInfo* contact, DWORD_PTR tag);
    DWORD_PTR tag() const { return m_tag; }
    void DeleteAllRows();
    int AddFieldRow(const CContactInfo& field);
    int AddEntryRow(int kind, const FieldRow& fields);
    void ReplaceFieldRow(int row, const CContactInfo& field);
    void ReplaceEntryRow(int row, int kind, const FieldRow& fields);
    BOOL HasEntryOfKind(int kind) const;
    // The fields a row shows; null for no such row.
    const FieldRow* RowFields(int row) const;

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnKeyDownMsg(WPARAM key, LPARAM lParam) { return CiList::OnKeyDown(key, lParam); }
    LRESULT OnDoubleClick(WPARAM keys, LPARAM);
    LRESULT OnDestroyMsg(WPARAM, LPARAM);
    LRESULT OnColumnClickMsg(WPARAM column, LPARAM);

private:
    // Inserts a row at index (-1: the end) showing the texts; the row owns
    // the fields. The index, -1 when nothing was inserted.
    int insertRow(int index, int kind, const std::u16string& type, const std::u16string& content, FieldRow fields);
    int insertFieldRow(int index, const CContactInfo& field, bool eventForm);
    int insertEntryRow(int index, int kind, const FieldRow& fields, bool editorAddress);
    int insertAddressRow(int index, const FieldRow& fields, bool editorForm);
    void removeRow(int row);

    CPersonalInfo m_contact;
    DWORD_PTR m_tag = 0;
    const rolodeck::AccountList* m_pAccounts = nullptr;
    const rolodeck::GroupList* m_pGroups = nullptr;
    int m_nMode = 1;
    CImageList m_images;
    std::unordered_map<const FieldRow*, std::unique_ptr<FieldRow>> m_rows;
};
