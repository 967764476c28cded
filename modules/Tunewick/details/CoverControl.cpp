/*
 * Decodes, paints and re-encodes a cover picture. Bytes from memory and picture files go through
 * one reader, which tests the declared size before it decodes, and the result becomes the
 * control's picture. Painting crops that picture to the control's proportions, or uses the default
 * picture when there is none. Loading, setting or clearing a picture lowers the changed flag; only
 * a successful click choice raises it. Encoding is not a read-only step, since it can replace the
 * picture by a smaller copy.
 */
#include "modules/Tunewick/details/CoverControl.h"

#include "compat/ui/CImageList.h"
#include "compat/ui/FileDialogService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/TextCodec.h"
#include "modules/Tunewick/store/MusicTrack.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>

#include <filesystem>
#include <system_error>

namespace tunewick {

namespace {

// The colour is 0xRRGGBB, with red in the high byte, the reverse of a COLORREF: 0x102030 gives red
// 0x10, green 0x20 and blue 0x30.
QColor coverColour(std::uint32_t rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QImage readCover(QIODevice& device)
{
    QImageReader reader(&device);
    reader.setAutoTransform(false);
    // The declared size is tested before the pixels are decoded, so a huge picture costs no image
    // memory. A picture whose reader reports no size is refused too.
    const QSize declared = reader.size();
    if (!reader.canRead() || !declared.isValid() || declared.width() > kMaxCoverSide
        || declared.height() > kMaxCoverSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

QImage DecodeCover(const std::uint8_t* bytes, std::size_t size)
{
    // The limit is tested before setData, which copies the bytes.
    if (!bytes || size == 0 || size > kMaxCoverBytes)
        return {};
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readCover(buffer);
}

QRect CentreCrop(QSize picture, QSize box)
{
    // An empty box would otherwise lead to a division by zero below.
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // A 1600 x 900 picture in a 300 x 300 box: 1600 * 300 is more than 900 * 300, so the height
    // stays 900, the width becomes 900 and the crop starts at x = 350, y = 0.
    int width = picture.width();
    int height = picture.height();
    // Wider than the box's proportions: keep the full height.
    if (qint64{picture.width()} * box.height() > qint64{picture.height()} * box.width())
        width = static_cast<int>(qint64{picture.height()} * box.width() / box.height());
    else
        height = static_cast<int>(qint64{picture.width()} * box.height() / box.width());
    return QRect((picture.width() - width) / 2, (picture.height() - height) / 2, width, height);
}

CCoverPictureCtrl::CCoverPictureCtrl(QWidget* parent)
    : CWndT<QWidget>(parent)
{
    // Qt no longer clears the background before painting, so paintEvent has to cover the client
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CCoverPictureCtrl::SetDefaultPicture(unsigned bitmapId)
{
    // A failed load keeps the earlier default picture.
    QImage picture = compat::ui::loadImage(bitmapId);
    if (picture.isNull())
        return false;
    m_default = std::move(picture);
    update();
    return true;
}

bool CCoverPictureCtrl::SetOverlay(unsigned bitmapId)
{
    // Unlike the default picture, the overlay is replaced even when the load fails, which removes
    // the earlier one.
    m_overlay = compat::ui::loadImage(bitmapId, COLORREF{0xFF00FF});
    update();
    return !m_overlay.isNull();
}

void CCoverPictureCtrl::SetHint(const std::u16string& text)
{
    m_hint = compat::ui::toQString(text);
    setCursor(m_hint.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

bool CCoverPictureCtrl::ShowSongCover(CMusicTrack* song, bool force)
{
    if (!song)
        return false;
    // Songs are compared by address, so new cover bytes in the same record show through this call
    // only when forced.
    if (!force && song == m_song)
        return true;
    // The song is recorded only after its bytes decoded. The result is true even without a usable
    // cover: it tells only that a song was given.
    if (!song->cover.empty() && SetPictureBytes(song->cover.data(), song->cover.size()))
        m_song = song;
    return true;
}

bool CCoverPictureCtrl::SetPictureBytes(const std::uint8_t* bytes, std::size_t size)
{
    m_changed = false;
    ++m_decodes;
    // Bytes that do not decode leave a null picture, so the default one shows again.
    m_picture = DecodeCover(bytes, size);
    update();
    return !m_picture.isNull();
}

bool CCoverPictureCtrl::LoadPictureFile(const std::u16string& path)
{
    m_changed = false;
    // Only a regular file: the open of a pipe chosen as the cover would hold
    // the window until a writer came.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(compat::utf16ToUtf8(path)), error))
        return false;
    QFile file(compat::ui::toQString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kMaxCoverBytes))
        return false;
    // Decoded into a local first, so an unreadable file leaves the present picture in place.
    QImage picture = readCover(file);
    if (picture.isNull())
        return false;
    m_picture = std::move(picture);
    // The picture no longer belongs to a song; the next ShowSongCover must not take it for that
    // song's cover.
    m_song = nullptr;
    update();
    return true;
}

void CCoverPictureCtrl::SetPicture(const QImage& picture)
{
    m_changed = false;
    m_picture = picture;
    m_song = nullptr;
    update();
}

void CCoverPictureCtrl::ClearPicture()
{
    m_changed = false;
    m_song = nullptr;
    if (!m_picture.isNull()) {
        m_picture = QImage();
        update();
    }
}

bool CCoverPictureCtrl::EncodeJpeg(std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (m_picture.isNull())
        return false;
    if (m_picture.width() > kStoredCoverSide || m_picture.height() > kStoredCoverSide) {
        // The proportions are kept: 1600 x 1200 becomes 800 x 600.
        m_picture = m_picture.scaled(kStoredCoverSide, kStoredCoverSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        update();
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(m_picture)) {
        // The first attempt may have left partial output, so the buffer is rewound and emptied
        // before the retry as plain 24-bit RGB.
        buffer.seek(0);
        encoded.clear();
        if (!writer.write(m_picture.convertToFormat(QImage::Format_RGB888)))
            return false;
    }
    bytes.assign(encoded.begin(), encoded.end());
    return !bytes.empty();
}

void CCoverPictureCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const QImage& shown = m_picture.isNull() ? m_default : m_picture;
    if (shown.isNull()) {
        painter.fillRect(client, coverColour(kBackground));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(client, shown, CentreCrop(shown.size(), client.size()));
        if (!m_overlay.isNull())
            painter.drawImage(QPoint(0, 0), m_overlay);
    }
    // The hint shows over the default picture as well, but not over a picture of the control's
    // own.
    if (!m_hint.isEmpty() && m_picture.isNull()) {
        QFont font = parentWidget() ? parentWidget()->font() : QFont(QStringLiteral("Arial"));
        if (!parentWidget()) {
            font.setPixelSize(15);
            font.setBold(true);
        }
        painter.setFont(font);
        painter.setPen(coverColour(kHintColour));
        const QRect box = client.adjusted(5, 0, -5, 0);
        const QFontMetrics metrics(font);
        // The line count is estimated from the text's width on a single line: 250 pixels in a box
        // of 100 gives 250 / 100 + 1 = 3 lines. With a text height of 16 and a client height of
        // 200, the top is 100 - 24 = 76. The lower bound of 1 guards a very narrow control against
        // division by zero.
        const int lines = metrics.horizontalAdvance(m_hint) / std::max(1, box.width()) + 1;
        const int top = client.height() / 2 - metrics.height() * lines / 2;
        painter.drawText(QRect(box.left(), top, box.width(), client.height() - top),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_hint);
    }
}

void CCoverPictureCtrl::mousePressEvent(QMouseEvent* event)
{
    if (m_hint.isEmpty() || event->button() != Qt::LeftButton)
        return;
    compat::ui::FileDialogRequest request;
    request.owner = GetSafeHwnd();
    request.filter = compat::ui::loadString(11269);
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    // The flag is set after the load because LoadPictureFile clears it. A cancelled choice leaves
    // the flag and the picture as they were.
    if (chosen && !chosen->empty() && LoadPictureFile(*chosen))
        m_changed = true;
}

} // namespace tunewick
