/*
 * A label that paints itself in layers: the background, then the loaded pixmap, else the default
 * picture, else grey, and last the prompt. LoadPicture and ClearPicture change the label's pixmap,
 * and its being null is what brings back the default picture and the prompt at the next paint. A
 * click runs the file dialog and passes the choice to LoadPicture.
 */
#include "modules/Reelhouse/preview/SkinPictureStatic.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/FileDialogService.h"
#include "compat/win/ContainedFiles.h"
#include "compat/win/TextCodec.h"

#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace reelhouse {

namespace {

constexpr int kPictureKeptColumns = 10;

} // namespace

CSkinPictureStatic::CSkinPictureStatic(QWidget* parent)
    : QLabel(parent)
{ }

bool CSkinPictureStatic::SetDefaultBitmap(UINT bitmapId)
{
    return SetDefaultPicture(compat::ui::loadImage(bitmapId));
}

bool CSkinPictureStatic::SetDefaultPicture(const QImage& picture)
{
    m_default = picture;
    update();
    return !m_default.isNull();
}

BOOL CSkinPictureStatic::SetExtraBitmap(UINT bitmapId)
{
    m_extra = compat::ui::loadImage(bitmapId);
    m_extraSet = !m_extra.isNull();
    return m_extraSet ? TRUE : FALSE;
}

void CSkinPictureStatic::SetBackgroundBitmap(UINT bitmapId)
{
    SetBackgroundPicture(compat::ui::loadImage(bitmapId, 0xFF00FF));
}

void CSkinPictureStatic::SetBackgroundPicture(const QImage& picture)
{
    m_background = picture;
    update();
}

void CSkinPictureStatic::ClearPicture()
{
    m_bPictureChanged = false;
    // A null pixmap is the state paintEvent reads as nothing shown.
    setPixmap({});
    update();
}

bool CSkinPictureStatic::LoadPicture(const std::u16string& path)
{
    m_bPictureChanged = false;
    // Only a regular file: a pipe chosen as the picture would hold the open,
    // and the window, until a writer came.
    compat::UniqueFd fd = compat::openRegularFileForReading(std::filesystem::path(compat::utf16ToUtf8(path)));
    QFile file;
    // AutoCloseHandle makes the QFile close the descriptor. If the open fails, fd still owns it
    // and closes it on return.
    if (!fd || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    // The QFile owns the descriptor from here; without the release it would be closed twice.
    fd.release();
    QImageReader reader(&file);
    // The format comes from the file's bytes, so a wrong or missing extension does not matter.
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    setPixmap(QPixmap::fromImage(picture));
    update();
    return true;
}

void CSkinPictureStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull()) {
        // The source is split at column 10. For a 50 wide background on a 200 wide label, columns
        // 0 to 9 keep their width and the other 40 are stretched over 190 pixels. A background of
        // 10 columns or fewer has no second part.
        const int kept = std::min(kPictureKeptColumns, m_background.width());
        painter.drawImage(
            QRect(0, 0, std::min(kept, width()), height()), m_background, QRect(0, 0, kept, m_background.height()));
        if (width() > kept && m_background.width() > kept)
            painter.drawImage(QRect(kept, 0, width() - kept, height()), m_background,
                QRect(kept, 0, m_background.width() - kept, m_background.height()));
    }
    const QPixmap loaded = pixmap();
    if (!loaded.isNull()) {
        // A picture larger than the label gets a negative offset, so it is cropped evenly on
        // opposite sides.
        painter.drawPixmap((width() - loaded.width()) / 2, (height() - loaded.height()) / 2, loaded);
    } else if (!m_default.isNull()) {
        painter.drawImage((width() - m_default.width()) / 2, (height() - m_default.height()) / 2, m_default);
    } else {
        painter.fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
    }
    if (!loaded.isNull() || m_strPrompt.empty())
        return;
    const QFont font = parentWidget() ? parentWidget()->font() : this->font();
    painter.setFont(font);
    painter.setPen(QColor(0x5A, 0x5A, 0x5A));
    const QString text = compat::ui::toQString(m_strPrompt);
    const QFontMetrics metrics(font);
    // At least 1, because the line count below divides by it. A label 110 wide gives a box of 100,
    // and a text 250 wide then counts as 250 / 100 + 1 = 3 lines.
    const int boxWidth = std::max(1, width() - 10);
    // Centred for the lines its width needs.
    const int lines = metrics.horizontalAdvance(text) / boxWidth + 1;
    const int top = (height() - lines * metrics.height()) / 2;
    // The box reaches down to the label's bottom, so word wrap that needs more lines than
    // estimated still has room below.
    painter.drawText(QRect(5, top, boxWidth, height() - top), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void CSkinPictureStatic::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || m_strPrompt.empty())
        return;
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Open;
    // The dialog's owner is this control's own CWnd if it has one, else that of its top-level
    // window; with neither, the request keeps its default owner.
    if (CWnd* owner = CWnd::fromWidget(this) ? CWnd::fromWidget(this) : CWnd::fromWidget(window()))
        request.owner = owner->GetSafeHwnd();
    const std::optional<std::u16string> chosen = compat::ui::FileDialogService::current().choose(request);
    // The flag is set after LoadPicture because that call clears it. A cancelled dialog changes
    // neither the picture nor the flag.
    if (chosen && !chosen->empty() && LoadPicture(*chosen))
        m_bPictureChanged = true;
}

} // namespace reelhouse
