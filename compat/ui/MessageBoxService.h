// Message boxes go through one replaceable service: the real one shows a
// QMessageBox (buttons, icon and default button from the MB_* style,
// right to left with MB_RTLREADING) centred over its owner, or over the
// window a person sees when the owner does not show; tests install a fake
// that records and answers. AfxMessageBox uses the application's name ("Verdigo") as caption.
// GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <string>
#include <string_view>

namespace compat::ui {

struct MessageBoxRequest
{
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
    // A check box under the text when not empty; its state goes in and
    // comes back through checked.
    std::u16string checkText;
    bool* checked = nullptr;
};

class VERDIGOUI_EXPORT MessageBoxService
{
public:
    virtual ~MessageBoxService() = default;
    // Returns the id of the button chosen (IDOK, IDYES, ...).
    virtual int show(const MessageBoxRequest& request) = 0;

    static MessageBoxService& current();
    // Null puts the real service back. Not owned.
    static void install(MessageBoxService* service);
};

// Ends every box the real service shows now as its Esc key would, the
// innermost first: a program told to stop never waits on a person.
VERDIGOUI_EXPORT void closeMessageBoxes();

// The base library's boxes (compat::showMessageBox, showCheckMessageBox) go
// through the service, its notices (compat::showNotice) through the notice
// service.
VERDIGOUI_EXPORT void installMessageBoxHook();

} // namespace compat::ui

VERDIGOUI_EXPORT int AfxMessageBox(std::u16string_view text, UINT type = MB_OK, UINT helpId = 0);
VERDIGOUI_EXPORT int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
