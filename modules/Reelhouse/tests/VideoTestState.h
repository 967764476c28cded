// The video state of a test program: one object that the fixtures reset and
// fill, handed to the descriptors and views the tests make.
#pragma once

#include "modules/Reelhouse/VideoState.h"

#include <memory>

namespace reelhouse::test {

inline const std::shared_ptr<VideoState>& TestVideoState()
{
    static const std::shared_ptr<VideoState> state = std::make_shared<VideoState>();
    return state;
}

inline VideoState& video()
{
    return *TestVideoState();
}

} // namespace reelhouse::test
