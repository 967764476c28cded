#include "modules/Rolodeck/editors/CContactEditorBase.h"

#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/store/ContactLists.h"

using namespace rolodeck;

namespace {

constexpr UINT kImageFilter = 12019;

} // namespace

CContactEditorBase::CContactEditorBase(UINT templateId, CWnd* parent)
    : CEditorDialog(templateId, parent)
{ }

CContactEditorBase::~CContactEditorBase() = default;

void CContactEditorBase::ChoosePhoto()
{
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Open;
    request.owner = m_hWnd;
    request.filter = compat::ui::loadString(kImageFilter);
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
    m_contact.Del(kVoicemailField);
    m_contact.SetFlag(kFlagChangedPhoto);
    m_contact.Add(kVoicemailField, checked ? u"1" : u"0");
}

std::vector<int> CContactEditorBase::SelectedRows(const CListCtrl& list)
{
    std::vector<int> rows;
    for (int item = list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = list.GetNextItem(item, LVNI_SELECTED))
        rows.push_back(item);
    return rows;
}
