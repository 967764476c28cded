// A progress record of the test's own behind g_pCommunicationInfo for the
// life of the object; the one there before is put back after, even when the
// test stops early.
#pragma once

#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"

class ScopedProgressRecord
{
public:
    ScopedProgressRecord()
        : m_saved(g_pCommunicationInfo)
    {
        g_pCommunicationInfo = &m_record;
    }
    ~ScopedProgressRecord() { g_pCommunicationInfo = m_saved; }
    ScopedProgressRecord(const ScopedProgressRecord&) = delete;
    ScopedProgressRecord& operator=(const ScopedProgressRecord&) = delete;

    commonry::SharedProgress& operator*() { return m_record; }
    commonry::SharedProgress* operator->() { return &m_record; }

private:
    commonry::SharedProgress m_record;
    commonry::SharedProgress* m_saved;
};
