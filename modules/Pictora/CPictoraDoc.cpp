/*
 * Takes a share in the album state, keeping it alive with the document.
 */
#include "modules/Pictora/CPictoraDoc.h"

#include <utility>

CPictoraDoc::CPictoraDoc(std::shared_ptr<pictora::AlbumState> state)
    : m_state(std::move(state))
{ }
