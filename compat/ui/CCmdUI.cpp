/*
 * Carries one update request to a target and applies the handler's answer to the action or widget
 * that shows the command. DoUpdate sends the object itself through OnCmdMsg; the handler then
 * calls the setters, which record the state and pass it on to whichever elements are set.
 */
#include "compat/ui/CCmdUI.h"

#include "compat/ui/CCmdTarget.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

void CCmdUI::Enable(BOOL on)
{
    enabled = on != FALSE;
    if (m_pAction)
        m_pAction->setEnabled(on);
    if (m_pOther)
        m_pOther->setEnabled(on);
}

void CCmdUI::SetCheck(int check)
{
    checked = check;
    if (m_pAction) {
        // An action that isn't checkable ignores setChecked, so this has to come first.
        m_pAction->setCheckable(true);
        m_pAction->setChecked(check != 0);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(m_pOther); button && button->isCheckable())
        button->setChecked(check != 0);
}

void CCmdUI::SetRadio(BOOL on)
{
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(std::u16string_view value)
{
    text = std::u16string(value);
    // The length is passed because a string_view need not end in a null.
    const QString qt = QString::fromUtf16(value.data(), static_cast<qsizetype>(value.size()));
    if (m_pAction)
        m_pAction->setText(qt);
    if (auto* button = qobject_cast<QAbstractButton*>(m_pOther))
        button->setText(qt);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target || m_nID == 0)
        return FALSE;
    m_bContinueRouting = FALSE;
    if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this))
        return TRUE;
    if (disableIfNoHandler) {
        // A handler that continued the routing with nobody else answering also leads here, so the
        // probe's result replaces any enabled state it set.
        CommandProbe probe;
        target->OnCmdMsg(m_nID, CN_COMMAND, &probe);
        Enable(probe.found ? TRUE : FALSE);
    }
    return FALSE;
}

void UpdateOwnControls(CCmdTarget* target, std::initializer_list<std::pair<QWidget*, UINT>> controls)
{
    for (const auto& [widget, id] : controls) {
        if (!widget)
            continue;
        // A fresh request for each widget keeps one control's recorded state out of the next.
        CCmdUI ui(id);
        ui.m_pOther = widget;
        ui.DoUpdate(target, FALSE);
    }
}
