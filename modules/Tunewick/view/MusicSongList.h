// One of the music view's song lists: the control library's skinned report
// list, which also draws each row's state mark (playing, paused, missing)
// in the icon column. The view keeps the sort order (a header click reaches
// it as LVN_COLUMNCLICK) and sets the header's mark. GUI thread only.
#pragma once

#include "tunewick_export.h"

#include "compat/trellis/CiList.h"

namespace tunewick {

class TUNEWICK_EXPORT MusicSongList : public CiList
{
public:
    void DrawItem(CiListDrawItem& item) override;

    DECLARE_MESSAGE_MAP()

private:
    LRESULT OnColumnClick(WPARAM, LPARAM) { return 0; }
};

} // namespace tunewick
