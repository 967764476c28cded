/*
 * Routes the wait cursor to the installed service, or to Qt's stack of override cursors when none
 * is installed.
 */
#include "compat/ui/CursorService.h"

#include <QApplication>
#include <QCursor>

namespace compat::ui {

namespace {

class RealCursor : public CursorService
{
public:
    void beginWait() override { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    void endWait() override { QApplication::restoreOverrideCursor(); }
};

CursorService* g_cursorService = nullptr;

} // namespace

CursorService& CursorService::current()
{
    static RealCursor real;
    return g_cursorService ? *g_cursorService : static_cast<CursorService&>(real);
}

// Null brings back the built-in service; ownership is not taken.
void CursorService::install(CursorService* service)
{
    g_cursorService = service;
}

} // namespace compat::ui

// The service is remembered, so the wait ends where it began even if another is installed
// meanwhile.
CWaitCursor::CWaitCursor()
    : m_service(&compat::ui::CursorService::current())
{
    m_service->beginWait();
}

CWaitCursor::~CWaitCursor()
{
    m_service->endWait();
}
