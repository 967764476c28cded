#include "modules/Postwise/view/CContactPhotoFrame.h"

#include "compat/ui/CImageList.h"
#include "modules/Postwise/model/MessageModel.h"

#include <QLabel>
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
    m_image = QImage();
    if (path && !path->empty()) {
        QImage picture(QString::fromStdU16String(*path));
        if (!picture.isNull()) {
            m_image = std::move(picture);
            m_path = *path;
        }
    }
    if (m_image.isNull())
        m_image = compat::ui::loadImage(kDefaultPicture);
    Present();
    return !m_image.isNull();
}

void CContactPhotoFrame::Present()
{
    QLabel* label = control();
    if (!label)
        return;
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: white; border: 1px solid #A8A8A8;"));
    const QSize room = label->size() - QSize(4, 4);
    if (m_image.isNull() || room.isEmpty()) {
        label->setPixmap(QPixmap());
        return;
    }
    // Small pictures are not blown up: the default picture stays sharp.
    QImage shown = m_image;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(QPixmap::fromImage(shown));
}

} // namespace postwise
