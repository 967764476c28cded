// The wait cursor and cursor changes through one replaceable service;
// CWaitCursor shows the wait cursor for its lifetime. Nested waits count.
// GUI thread only.
#pragma once

#include "verdigoui_export.h"

namespace compat::ui {

class VERDIGOUI_EXPORT CursorService
{
public:
    virtual ~CursorService() = default;
    virtual void beginWait() = 0;
    virtual void endWait() = 0;

    static CursorService& current();
    static void install(CursorService* service);
};

} // namespace compat::ui

class VERDIGOUI_EXPORT CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { }

private:
    compat::ui::CursorService* m_service;
};
