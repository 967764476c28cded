// The pictures of the progress dialogs: the fixed handset and PC icons at
// either end (4042, 4237, 4043, from the module's resources) and the three
// busy icons between them (4226, 4227, 4228) that take turns, one step per
// reply, drawn here as three dots, one of them lit. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/ui/CDialog.h"

namespace rolodeck {

class ROLODECK_EXPORT BusyAnimation
{
public:
    static constexpr int kIcons[3] = {4226, 4227, 4228};
    static constexpr int kFixedIcons[3] = {4042, 4237, 4043};

    // Puts the pictures on the dialog's icon controls.
    void Attach(CDialog& dialog);
    // Puts the three busy pictures on the icon controls of these ids.
    static void PaintBusyIcons(CDialog& dialog, const int (&icons)[3]);
    // Shows icon (counter mod 3), hides the other two, counts on.
    void Advance();
    int counter() const { return m_counter; }

private:
    CDialog* m_dialog = nullptr;
    int m_counter = 0;
};

} // namespace rolodeck
