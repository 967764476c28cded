// The video module's page. For now an empty page: the video lists and the
// preview player are not on it yet.
#pragma once

#include "reelhouse_export.h"

#include "compat/ui/CView.h"

class REELHOUSE_EXPORT CVideoMgrViewVideo : public CView
{
public:
    CVideoMgrViewVideo() = default;
};
