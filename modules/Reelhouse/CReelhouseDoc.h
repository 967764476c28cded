// The video module's document: it holds the module's state, which the
// descriptor made and the views share.
#pragma once

#include "reelhouse_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Reelhouse/VideoState.h"

#include <memory>

class REELHOUSE_EXPORT CReelhouseDoc : public CDocument
{
public:
    explicit CReelhouseDoc(std::shared_ptr<reelhouse::VideoState> state);

    reelhouse::VideoState& State() const { return *m_state; }
    const std::shared_ptr<reelhouse::VideoState>& SharedState() const { return m_state; }

private:
    std::shared_ptr<reelhouse::VideoState> m_state;
};
