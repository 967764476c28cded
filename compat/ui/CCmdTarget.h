// The root of everything that receives commands: a message table chained to
// the base class, and OnCmdMsg, which runs the matching command or update-UI
// handler. GUI thread only.
#pragma once

#include "compat/ui/MessageMap.h"
#include "verdigoui_export.h"

// Passed as the extra argument of a CN_COMMAND lookup to ask whether a
// handler exists without running it.
struct CommandProbe
{
    bool found = false;
};

class VERDIGOUI_EXPORT CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // code: CN_COMMAND (or a control notification) with extra null or a
    // CommandProbe*; CN_UPDATE_COMMAND_UI with extra a CCmdUI*. TRUE when a
    // handler took it. Routing classes extend the search to other targets.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra);

    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

protected:
    // Searches this object's own tables only.
    BOOL DispatchOwnCmdMsg(UINT id, int code, void* extra);
};
