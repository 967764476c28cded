/*
 * Carries out the photo, voicemail and list actions shared by the editors. A photo change goes
 * into m_contact first, then to the photo well, then to the button states, so the screen follows
 * the contact. For the list, SetUpList makes the two columns that ShowRows fills, and SelectedRows
 * tells SetListButtonStates what the user has picked.
 */
#include "modules/Rolodeck/editors/CContactEditorBase.h"

#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/store/ContactLists.h"
#include "rolodeck_ids.h"

#include <QTreeWidget>

#include <filesystem>
#include <fstream>

using namespace rolodeck;

CContactEditorBase::CContactEditorBase(UINT templateId, CWnd* parent)
    : CEditorDialog(templateId, parent)
{ }

CContactEditorBase::~CContactEditorBase() = default;

void CContactEditorBase::ChoosePhoto()
{
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Open;
    request.owner = m_hWnd;
    request.filter = compat::ui::loadString(rolodeck::ids::kImageFilter);
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    if (!chosen)
        return;
    CxString thumbnail;
    const CxString source(chosen->c_str());
    if (!MakeContactThumbnail(source, thumbnail)) {
        ReportUnreadablePicture(source);
        return;
    }
    SetContactPhoto(m_contact, thumbnail);
    m_photoWell.SetContact(&m_contact, 0);
    m_photoWell.Invalidate();
    SetButtonStates();
}

void CContactEditorBase::ClearPhoto()
{
    // Clearing without a photo stops here, so the contact is not flagged as changed for nothing.
    if (m_contact.FindContactIndex(kPhotoField) < 0)
        return;
    m_contact.Del(kPhotoField);
    m_contact.SetFlag(kFlagChangedPhoto);
    m_photoWell.SetContact(&m_contact, 0);
    m_photoWell.Invalidate();
    SetButtonStates();
}

void CContactEditorBase::StoreVoicemail(bool checked)
{
    // The old field goes before the new one is added, so repeated toggles do not pile up. An
    // unticked box is stored as "0", not as a missing field.
    m_contact.Del(kVoicemailField);
    m_contact.SetFlag(kFlagChangedPhoto);
    m_contact.Add(kVoicemailField, checked ? u"1" : u"0");
}

std::vector<int> CContactEditorBase::SelectedRows() const
{
    std::vector<int> rows;
    // The search starts before the first row with -1 and resumes after each hit until no selected
    // row is left.
    for (int item = m_list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = m_list.GetNextItem(item, LVNI_SELECTED))
        rows.push_back(item);
    return rows;
}

void CContactEditorBase::SelectListRow(int index)
{
    // Each row's state is written, so an index outside the list, such as -1, clears the selection.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetItemState(i, i == index ? LVIS_SELECTED : 0, LVIS_SELECTED);
    if (index >= 0 && index < m_list.GetItemCount())
        m_list.EnsureVisible(index, FALSE);
    SetButtonStates();
}

void CContactEditorBase::SetUpList(int typeWidth, int contentWidth)
{
    m_list.control()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list.InsertColumn(0, compat::ui::loadString(rolodeck::ids::kTypeColumnText).c_str(), 0, typeWidth);
    m_list.InsertColumn(1, compat::ui::loadString(rolodeck::ids::kContentColumnText).c_str(), 0, contentWidth);
}

void CContactEditorBase::ShowRows(const std::vector<std::array<std::u16string, 2>>& rows)
{
    m_list.DeleteAllItems();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int item = m_list.InsertItem(static_cast<int>(i), rows[i][0].c_str());
        m_list.SetItemText(item, 1, rows[i][1].c_str());
    }
}

void CContactEditorBase::SetListButtonStates()
{
    // No selected row disables both Modify and Delete, one enables both, and three leave only
    // Delete enabled. Clear depends on m_contact, so call this after the contact has changed.
    const auto selected = SelectedRows().size();
    m_btnModify.EnableWindow(selected == 1);
    m_btnDelete.EnableWindow(selected >= 1);
    m_btnClear.EnableWindow(m_contact.FindContactIndex(kPhotoField) >= 0);
}

void CContactEditorBase::PlacePhotoWell()
{
    RECT clear{};
    RECT set{};
    m_btnClear.GetWindowRect(&clear);
    m_btnSet.GetWindowRect(&set);
    // GetWindowRect gives screen coordinates, while MoveWindow needs the dialog's own.
    const QPoint clearTopLeft = mapFromGlobal(QPoint(clear.left, clear.top));
    const QPoint setTopLeft = mapFromGlobal(QPoint(set.left, set.top));
    const int left = clearTopLeft.x();
    const int right = setTopLeft.x() + (set.right - set.left);
    const int size = CPhotoWell::kThumbnailSize;
    // If the size were 100, buttons spanning 20 to 220 would put the well at x = 20 + (200 - 100)
    // / 2 = 70, with its bottom 10 above the Clear button.
    m_photoWell.MoveWindow(left + (right - left - size) / 2, clearTopLeft.y() - 10 - size, size, size);
}

void CContactEditorBase::DropUnreadablePhoto()
{
    // Unlike ClearPhoto, this sets no change flag and does not refresh the photo well.
    const CxString photo = FirstFieldText(m_contact, kPhotoField);
    if (photo.IsEmpty())
        return;
    std::ifstream file(std::filesystem::path(compat::ui::toQString(static_cast<const char16_t*>(photo)).toStdString()));
    if (!file.good())
        m_contact.Del(kPhotoField);
}
