/*
 * Puts pictures on a progress dialog's icon labels and animates the busy ones. Attach remembers
 * the dialog, paints the three dot pictures and loads the fixed icons; each Advance then shows one
 * busy icon and hides the others. The dialog is held by plain pointer, so it must outlive the
 * calls to Advance.
 */
#include "modules/Rolodeck/view/BusyAnimation.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"

#include <QImageReader>

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace rolodeck {

namespace {

QPixmap dots(int lit, QSize size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a 32 by 32 label the diameter is min(30, 6) = 6 and the gap (32 - 18) / 4 = 3, so the
    // dots start at x 3, 12 and 21.
    const int diameter = std::min(size.height() - 2, size.width() / 5);
    const int gap = (size.width() - 3 * diameter) / 4;
    for (int i = 0; i < 3; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(i == lit ? QColor(0x1F, 0x8A, 0x85) : QColor(0xA8, 0xA8, 0xA8));
        painter.drawEllipse(QRect(gap + i * (diameter + gap), (size.height() - diameter) / 2, diameter, diameter));
    }
    return picture;
}

// The largest picture an icon resource holds (its files carry 16 and 32).
QImage largestPicture(UINT id)
{
    compat::ui::registerResourceImages();
    const compat::ImageEntry* entry = compat::ResourceChain::process().findImage(id);
    if (!entry)
        return {};
    QImageReader reader(QString::fromStdString(entry->path));
    QImage best;
    // imageCount can be 0 when the format does not tell its count, so at least one read is tried.
    // A failed read has width 0 and never replaces best.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToNextImage())
            break;
        const QImage picture = reader.read();
        if (picture.width() > best.width())
            best = picture;
    }
    return best;
}

} // namespace

void BusyAnimation::PaintBusyIcons(CDialog& dialog, const int (&icons)[3])
{
    for (int i = 0; i < 3; ++i) {
        if (auto* label = dialog.widget()->findChild<QLabel*>(QStringLiteral("c%1").arg(icons[i])))
            label->setPixmap(dots(i, label->size()));
    }
}

void BusyAnimation::Attach(CDialog& dialog)
{
    m_dialog = &dialog;
    PaintBusyIcons(dialog, kIcons);
    for (const int id : kFixedIcons) {
        auto* label = dialog.widget()->findChild<QLabel*>(QStringLiteral("c%1").arg(id));
        const QImage picture = label ? largestPicture(static_cast<UINT>(id)) : QImage();
        // A missing label leaves the picture null, so this test covers both. The size bound only
        // shrinks: a 32 pixel picture on a 20 pixel label becomes 20, a 16 pixel one stays 16.
        if (!picture.isNull())
            label->setPixmap(QPixmap::fromImage(picture.scaled(
                label->size().boundedTo(picture.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

void BusyAnimation::Advance()
{
    if (m_dialog) {
        for (int i = 0; i < 3; ++i) {
            if (CWnd* icon = m_dialog->GetDlgItem(kIcons[i]))
                icon->ShowWindow(i == m_counter % 3 ? SW_SHOW : SW_HIDE);
        }
    }
    // Counts on even with no dialog attached.
    ++m_counter;
}

} // namespace rolodeck
