// One of the music view's song lists: the control library's skinned report
// list, which also draws each row's state mark (playing, paused, missing)
// in the icon column. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/trellis/CiList.h"

namespace tunewick {

class TUNEWICK_EXPORT MusicSongList : public CiList
{
public:
    void DrawItem(CiListDrawItem& item) override;
};

} // namespace tunewick
