/*
 * Owns an optional name and deep-copies it, so each copy has its own string and a missing name
 * stays missing through construction, copying and assignment.
 */
#include "media/Plexum/VideoResizer.h"

namespace Plexum {

VideoResizer::VideoResizer(const char16_t* name)
{
    if (name)
        m_name = std::make_unique<std::u16string>(name);
}

VideoResizer::~VideoResizer() = default;

VideoResizer::VideoResizer(const VideoResizer& other)
    : m_name(other.m_name ? std::make_unique<std::u16string>(*other.m_name) : nullptr)
{ }

VideoResizer& VideoResizer::operator=(const VideoResizer& other)
{
    if (this != &other)
        m_name = other.m_name ? std::make_unique<std::u16string>(*other.m_name) : nullptr;
    return *this;
}

} // namespace Plexum
