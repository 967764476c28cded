// The PC pane's file list: a row whose file was cut to the clipboard is
// drawn faded until it is pasted or the mark is cleared. GUI thread only.
#pragma once

#include "dossola_export.h"

#include "compat/trellis/CiList.h"

namespace dossola {

class DOSSOLA_EXPORT PcFileList : public CiList
{
public:
    // The opacity a cut row is drawn with.
    static constexpr double kCutOpacity = 0.45;

protected:
    void DrawItem(CiListDrawItem& item) override;
};

} // namespace dossola
