// The album module's document: it holds the module's state, which the
// descriptor made and the views share.
#pragma once

#include "pictora_export.h"

#include "compat/ui/CDocument.h"
#include "modules/Pictora/AlbumState.h"

#include <memory>

class PICTORA_EXPORT CPictoraDoc : public CDocument
{
public:
    explicit CPictoraDoc(std::shared_ptr<pictora::AlbumState> state);

    pictora::AlbumState& State() const { return *m_state; }
    const std::shared_ptr<pictora::AlbumState>& SharedState() const { return m_state; }

private:
    std::shared_ptr<pictora::AlbumState> m_state;
};
