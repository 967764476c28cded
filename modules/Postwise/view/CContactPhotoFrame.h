// The contact picture of the messages view: the contact's picture file,
// scaled into the frame, or the module's default picture when there is no
// contact or its picture does not load. GUI thread only.
#pragma once

#include "postwise_export.h"

#include "compat/ui/CStatic.h"

#include <QImage>
#include <QRect>

#include <string>

class CPersonalInfo;

namespace postwise {

// Where a w x h picture goes in a W x H frame: the whole width for a wide
// picture (centred vertically), else the whole height (centred
// horizontally), 2 pixels in from every side.
POSTWISE_EXPORT QRect PhotoRect(int frameWidth, int frameHeight, int width, int height);

class POSTWISE_EXPORT CContactPhotoFrame : public CStatic
{
public:
    static constexpr UINT kDefaultPicture = 14041;

    void ShowContact(const CPersonalInfo* contact);
    // True when a picture was set; a null or unreadable path gives the
    // default picture.
    bool ShowPicture(const std::u16string* path);
    const std::u16string& picturePath() const { return m_path; }
    const CPersonalInfo* contact() const { return m_contact; }
    const QImage& image() const { return m_image; }
    // Draws the frame again at the control's size.
    void Present();

private:
    std::u16string m_path;
    QImage m_image;
    const CPersonalInfo* m_contact = nullptr;
};

} // namespace postwise
