// The video module's page, the template's view. For now the handset layer
// alone: the PC video lists and the preview player are not on it yet.
#pragma once

#include "reelhouse_export.h"

#include "modules/Reelhouse/view/CVideoMgrViewBase.h"

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CVideoMgrViewBase
{
public:
    CVideoMgrViewVideo() = default;
};
