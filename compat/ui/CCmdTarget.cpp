/*
 * Finds the handler of a command by walking the message tables from the object's own class up
 * through its bases, the first match winning. GetMessageMap is virtual, so the walk starts at the
 * most derived table. The code and extra arguments decide whether a match is run, only reported to
 * a probe, or asked to update a user-interface element.
 */
#include "compat/ui/CCmdTarget.h"

#include "compat/ui/CCmdUI.h"

CCmdTarget::~CCmdTarget() = default;

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    // The lone End entry stops the scan of entries, and the null base stops the walk.
    static const MessageMapEntry entries[] = {MessageMapEntry{}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra)
{
    return DispatchOwnCmdMsg(id, code, extra);
}

BOOL CCmdTarget::DispatchOwnCmdMsg(UINT id, int code, void* extra)
{
    using Kind = MessageMapEntry::Kind;
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->kind != Kind::End; ++e) {
            if (id < e->first || id > e->last)
                continue;
            if (code == CN_UPDATE_COMMAND_UI && e->kind == Kind::UpdateUI) {
                auto* ui = static_cast<CCmdUI*>(extra);
                // Cleared before each handler, or a request passed on by one would seem passed on
                // by the next.
                ui->m_bContinueRouting = FALSE;
                e->update(this, ui);
                // A handler may pass the request on (CCmdUI::ContinueRouting).
                if (!ui->m_bContinueRouting)
                    return TRUE;
                continue;
            }
            // Only the low 16 bits of the code count: -12 is compared as 65524.
            if (code != CN_UPDATE_COMMAND_UI && e->kind == Kind::Command
                && e->code == static_cast<UINT>(static_cast<WORD>(code))) {
                if (extra) {
                    static_cast<CommandProbe*>(extra)->found = true;
                    return TRUE;
                }
                e->command(this, id);
                return TRUE;
            }
        }
    }
    return FALSE;
}
