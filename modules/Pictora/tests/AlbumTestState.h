// The album state of a test program: one object that the fixtures reset and
// fill, handed to the descriptors and views the tests make.
#pragma once

#include "modules/Pictora/AlbumState.h"

#include <memory>

namespace pictora::test {

inline const std::shared_ptr<AlbumState>& TestAlbumState()
{
    static const std::shared_ptr<AlbumState> state = std::make_shared<AlbumState>();
    return state;
}

inline AlbumState& album()
{
    return *TestAlbumState();
}

} // namespace pictora::test
