// The video module's page, the template's view: the handset layer and the
// PC layer with the preview; the library grid and online pages are not on
// it yet.
#pragma once

#include "reelhouse_export.h"

#include "modules/Reelhouse/view/CVideoMgrViewPhoto.h"

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CVideoMgrViewPhoto
{
public:
    CVideoMgrViewVideo() = default;
};
