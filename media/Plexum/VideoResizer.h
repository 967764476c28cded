// Holds the name of a video file; the library resizes nothing.
#pragma once

#include "plexum_export.h"

#include <memory>
#include <string>

namespace Plexum {

class PLEXUM_EXPORT VideoResizer
{
public:
    explicit VideoResizer(const char16_t* name);
    virtual ~VideoResizer();
    VideoResizer(const VideoResizer& other);
    VideoResizer& operator=(const VideoResizer& other);

    // Null when constructed without a name.
    const char16_t* GetName() const { return m_name ? m_name->c_str() : nullptr; }

private:
    std::unique_ptr<std::u16string> m_name;
};

} // namespace Plexum
