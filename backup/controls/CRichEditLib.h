// The rich edit's start for the wizard library: one per load of the
// library, made ready on first use by a note control and kept until the
// library ends. A failed start is tried again the next time. GUI thread only.
#pragma once

#include "safekeepdll_export.h"

#include "compat/ui/UiTypes.h"

namespace safekeep {

class SAFEKEEPDLL_EXPORT CRichEditLib
{
public:
    static CRichEditLib& instance();

    // Whether the window side that carries rich edits is up (the
    // application object exists); what the library's InitSafekeep answers.
    static BOOL InitRichEdit();

    // 1 when rich edits can be made, starting them the first time.
    BOOL Load();
    bool loaded() const { return m_loaded; }
    // How often a start was made in this load of the library.
    int starts() const { return m_starts; }

private:
    bool m_loaded = false;
    int m_starts = 0;
};

} // namespace safekeep
