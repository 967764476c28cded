/*
 * Answers whether rich edits can be made, testing for the application object on each load and
 * counting the first success.
 */
#include "backup/controls/CRichEditLib.h"

#include <QApplication>

namespace safekeep {

CRichEditLib& CRichEditLib::instance()
{
    static CRichEditLib library;
    return library;
}

BOOL CRichEditLib::InitRichEdit()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? TRUE : FALSE;
}

BOOL CRichEditLib::Load()
{
    if (!InitRichEdit())
        return FALSE;
    // Nothing clears m_loaded, so m_starts is 0 or 1.
    if (!m_loaded) {
        m_loaded = true;
        ++m_starts;
    }
    return TRUE;
}

} // namespace safekeep
