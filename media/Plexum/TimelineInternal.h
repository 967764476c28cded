// What the timeline's parts share inside the library.
#pragma once

#include "media/Plexum/Timeline.h"

namespace Plexum::detail {

// Stops and drops the render pipeline, taking the timeline back out of it.
void releaseRenderEngine(TimelineInterfaces& intf);
// Puts an effect node on its source's clip; false when the clip is not made
// yet or the effect has no stand-in.
bool placeEffect(TimelineSourceInterfaces& source, TimelineEffectInterfaces& effect);
// Puts each effect that covers only part of its source on the layer above
// the source's, for that part of its time; one that covers it all stays on the clip.
void applyEffectSpans(Timeline& timeline);
// Keeps every layer quiet in a muted group's track, or plays it again.
void applyGroupMute(TimelineGroupInterfaces& group);
// Takes an effect's span clip out of the timeline.
void dropSpanClip(TimelineEffectInterfaces& effect);
// Gives the transitions of every track to the GES transitions their spans cover.
void applyTransitions(Timeline& timeline);

} // namespace Plexum::detail
