/*
 * Keeps one picture, either the contact's own or the default, and paints it into a white,
 * grey-edged pixmap that becomes the label's content. ShowContact finds the path, ShowPicture
 * loads it, and Present draws it.
 */
#include "modules/Postwise/view/CContactPhotoFrame.h"

#include "compat/ui/CImageList.h"
#include "modules/Postwise/model/MessageModel.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace postwise {

void CContactPhotoFrame::ShowContact(const CPersonalInfo* contact)
{
    m_contact = contact;
    const std::u16string path = contact ? ContactPicturePath(*contact) : std::u16string();
    ShowPicture(path.empty() ? nullptr : &path);
}

bool CContactPhotoFrame::ShowPicture(const std::u16string* path)
{
    m_path.clear();
    bool loaded = true;
    if (path && !path->empty()) {
        QImage picture(QString::fromStdU16String(*path));
        // A named file that can't be read makes the result false even though the default picture
        // is then shown; a null or empty path isn't a failure.
        loaded = !picture.isNull();
        if (loaded) {
            m_image = std::move(picture);
            m_path = *path;
        }
    }
    // A picture that does not load shows the default one all the same.
    if (m_path.empty())
        m_image = compat::ui::loadImage(kDefaultPicture);
    Present();
    return loaded && !m_image.isNull();
}

// For a 100 x 100 frame and a 200 x 100 picture, h is 50 and the rectangle starts at y 25; the
// inset leaves 96 x 46 at (2, 27). A zero or negative picture size gives an empty rectangle.
QRect PhotoRect(int frameWidth, int frameHeight, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QRect r(0, 0, frameWidth, frameHeight);
    if (width > height) {
        const int h = frameHeight * height / width;
        r = QRect(0, (frameHeight - h) / 2, frameWidth, h);
    } else {
        const int w = frameWidth * width / height;
        r = QRect((frameWidth - w) / 2, 0, w, frameHeight);
    }
    return r.adjusted(2, 2, -2, -2);
}

void CContactPhotoFrame::Present()
{
    QLabel* label = control();
    if (!label)
        return;
    const QSize size = label->size();
    if (size.isEmpty())
        return;
    QPixmap frame(size);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.setPen(QColor(160, 161, 162));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(PhotoRect(size.width(), size.height(), m_image.width(), m_image.height()), m_image);
    }
    painter.end();
    label->setPixmap(frame);
}

} // namespace postwise
