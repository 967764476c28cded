// The commands a pop-up menu offered, caught instead of shown.
#pragma once

#include "compat/ui/CMenu.h"

#include <vector>

namespace dossola::test {

class MenuCatcher
{
public:
    MenuCatcher()
    {
        // The capture keeps a pointer to this object, hence no copying. Each menu replaces the
        // last list; items with id 0 are left out.
        CMenu::setPopupCapture([this](CMenu& menu, CWnd*) {
            offered.clear();
            for (int i = 0; i < menu.GetMenuItemCount(); ++i)
                if (const UINT id = menu.GetMenuItemID(i))
                    offered.push_back(id);
        });
    }
    // Clears the capture rather than restoring an earlier one, so catchers must not overlap.
    ~MenuCatcher() { CMenu::setPopupCapture({}); }
    MenuCatcher(const MenuCatcher&) = delete;
    MenuCatcher& operator=(const MenuCatcher&) = delete;
    std::vector<UINT> offered;
};

} // namespace dossola::test
