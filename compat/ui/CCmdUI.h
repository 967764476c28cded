// One update-UI request: the command id and the user-interface element that
// shows it (a menu action, a control, or nothing when a caller only wants
// the answer). Handlers call Enable, SetCheck and SetText; the last state
// asked for is also kept, so callers and tests can read it. GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class CCmdTarget;
class QAction;
class QWidget;

class VERDIGOUI_EXPORT CCmdUI
{
public:
    CCmdUI() = default;
    explicit CCmdUI(UINT id)
        : m_nID(id)
    { }
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(std::u16string_view text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks target for the state; with disableIfNoHandler, a command nobody
    // handles is disabled. TRUE when some handler answered.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    QAction* m_pAction = nullptr;
    QWidget* m_pOther = nullptr;
    BOOL m_bContinueRouting = FALSE;

    std::optional<bool> enabled;
    std::optional<int> checked;
    std::optional<std::u16string> text;
};

// Asks target for the state of the controls whose clicks it handles itself,
// each widget with its command id (the general dialog-control update leaves
// those to the window). Widgets not made yet are passed over.
VERDIGOUI_EXPORT void UpdateOwnControls(CCmdTarget* target, std::initializer_list<std::pair<QWidget*, UINT>> controls);
