// Where the contact view reaches the module's editors, dialogs, index bar
// and photo well. Each is a replaceable entry: the classes that implement
// them register themselves here, and tests script them. An empty entry
// behaves as a cancelled dialog (the view changes nothing), an index bar
// that holds only the tab "All" and is never shown, and a photo well that
// shows the contact's photo file scaled into its control. Host UI thread
// only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CWnd.h"
#include "modules/Rolodeck/store/ContactLists.h"

#include <functional>
#include <memory>
#include <string>

namespace rolodeck {

// The strip of index tabs above the contact list.
class ROLODECK_EXPORT ViewIndexBar
{
public:
    virtual ~ViewIndexBar() = default;
    virtual void AddTab(const std::u16string& caption, int id, UINT normalBitmap, UINT selectedBitmap) = 0;
    // Marks the tab and sends WM_INDEX_TAB_SELECTED to the view, even when
    // it was current already; false when there is no such tab.
    virtual bool SelectTab(int id) = 0;
    // Null when the bar has no window.
    virtual CWnd* Window() = 0;
};

// The framed picture of the current contact (control 4209 of the view).
class ROLODECK_EXPORT ViewPhotoWell
{
public:
    virtual ~ViewPhotoWell() = default;
    // The contact is the view's (not owned; null for none); the tag comes
    // back with WM_CONTACT_PHOTO_DBLCLK.
    virtual void SetContact(CPersonalInfo* contact, DWORD_PTR tag) = 0;
    virtual void DragAcceptFiles(bool accept) = 0;
};

struct ContactViewSeams
{
    // The contact editor: mode 0 the basic one, 1 the full one; edits the
    // contact in place and returns the dialog's result.
    std::function<int(int mode, CPersonalInfo& contact, const AccountList* accounts, const GroupList* groups)>
        runContactEditor;
    // The name-order dialog; IDOK when the order may have changed.
    std::function<int()> runNameOrderDialog;
    // The contact select dialog for a picture; IDOK when contacts changed.
    std::function<int(const std::u16string& picture, ContactList& contacts)> runContactSelectDialog;
    // The index bar as a child of the view at the rectangle.
    std::function<std::unique_ptr<ViewIndexBar>(CWnd& view, const RECT& place)> makeIndexBar;
    // The photo well on the view's control of that id.
    std::function<std::unique_ptr<ViewPhotoWell>(CWnd& view, UINT id)> makePhotoWell;
};

ROLODECK_EXPORT ContactViewSeams& contactViewSeams();

// What the view uses when an entry is empty.
ROLODECK_EXPORT std::unique_ptr<ViewIndexBar> MakeIndexBar(CWnd& view, const RECT& place);
ROLODECK_EXPORT std::unique_ptr<ViewPhotoWell> MakePhotoWell(CWnd& view, UINT id);

} // namespace rolodeck
