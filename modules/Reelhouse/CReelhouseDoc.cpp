/*
 * Builds the document around a shared state pointer, moved into place.
 */
#include "modules/Reelhouse/CReelhouseDoc.h"

#include <utility>

CReelhouseDoc::CReelhouseDoc(std::shared_ptr<reelhouse::VideoState> state)
    : m_state(std::move(state))
{ }
