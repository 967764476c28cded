/*
 * Lays out and paints the detail pane of one application. ShowDetails stores the texts, icon and
 * previews, relayout turns them into rectangles in page coordinates with the scroll range, and
 * paintEvent draws from that stored layout, shifted by the scroll position. An empty label means
 * nothing is chosen: the layout is then empty and only the background is drawn. InitPictures
 * belongs before the first ShowDetails, since the separator's height enters the layout and loading
 * the pictures does not lay out again.
 */
#include "modules/Wareshelf/view/CAppInfoWndView.h"

#include "compat/ui/ResourceImages.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"

#include <QImageReader>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <climits>

namespace fs = std::filesystem;

namespace {

constexpr int kPaneIconSide = 48;
const QColor kPaneText(48, 48, 48);
const QColor kPaneEdge(168, 168, 168);

// Text broken at words into lines of width, as many as maxHeight holds; the
// last one ends in "..." when the text goes on.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxHeight)
{
    // QTextLayout breaks at the line separator character, not at a newline. The "\r\n" pairs go
    // first, or their "\r" would stay in the text.
    QString flowing = text;
    flowing.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    // At least one line is returned however small maxHeight is. A height of 100 with a spacing of
    // 16 gives 6 lines.
    const int room = std::max(1, maxHeight / std::max(1, metrics.lineSpacing()));
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
        QString piece = flowing.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        // On the last line that fits, one more line is requested just to learn whether text
        // remains. If so, everything from this line's start is joined with spaces and elided, so
        // the dots appear only when that joined text is wider than width.
        if (lines.size() == room - 1) {
            QTextLine next = layout.createLine();
            if (next.isValid()) {
                QString rest = flowing.mid(line.textStart());
                rest.replace(QChar::LineSeparator, QLatin1Char(' '));
                piece = metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
            }
            lines << piece.trimmed();
            break;
        }
        lines << piece.trimmed();
    }
    layout.endLayout();
    return lines;
}

// Only shrinks, keeping the proportions: 96 x 48 in a 48 x 48 box becomes 48 x 24. Smaller
// pictures, and null ones, come back as they are.
QImage fittedPicture(const QImage& picture, int width, int height)
{
    if (picture.width() <= width && picture.height() <= height)
        return picture;
    return picture.scaled(std::max(1, width), std::max(1, height), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

CAppInfoWndView::CAppInfoWndView(QWidget* parent)
    : CWndT<QAbstractScrollArea>(parent)
{
    setObjectName(QStringLiteral("AppInfoView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
}

CAppInfoWndView::~CAppInfoWndView() = default;

void CAppInfoWndView::InitPictures()
{
    // Without the skin module the pictures stay null; painting skips them and separatorHeight
    // gives 0.
    if (!g_hSkinInstance)
        return;
    m_defaultIcon = compat::ui::loadModuleBitmap(g_hSkinInstance, 7610).toImage();
    m_background = compat::ui::loadModuleBitmap(g_hSkinInstance, 7620).toImage();
    m_separator = compat::ui::loadModuleBitmap(g_hSkinInstance, 7621).toImage();
}

void CAppInfoWndView::MakeFont(const QFont& font)
{
    m_font = font;
    m_fontMade = true;
    // Line breaks and the description's height depend on the font.
    relayout();
}

QFont CAppInfoWndView::paneFont() const
{
    // Measuring in relayout and drawing in paintEvent both take the font from here, so the text
    // fits the space reserved for it. Until MakeFont is called it is the widget's own font.
    return m_fontMade ? m_font : font();
}

std::u16string CAppInfoWndView::stateText() const
{
    return wareshelf::StateText(m_state, m_onMemoryCard);
}

void CAppInfoWndView::ShowDetails(const QImage& icon, const std::u16string& label, const std::u16string& version,
    const std::u16string& size, const std::u16string& description, const fs::path& previewFolder, int state,
    bool onMemoryCard)
{
    m_icon = icon;
    m_label = label;
    m_version = version;
    m_size = size;
    m_description = description;
    m_state = state;
    m_onMemoryCard = onMemoryCard;
    m_previews.clear();
    std::error_code error;
    // The error_code form reports a missing or unreadable folder as false instead of throwing.
    if (!previewFolder.empty() && fs::is_directory(previewFolder, error)) {
        for (int i = 0; i < kMaxPreviews; ++i) {
            QImageReader reader(
                QString::fromStdU16String((previewFolder / ("preview_" + std::to_string(i) + ".jpg")).u16string()),
                "JPEG");
            QImage picture = reader.read();
            // Numbers that are missing or do not load are skipped without leaving a gap: with only
            // preview_0 and preview_2 there are two slots, one below the other.
            if (!picture.isNull())
                m_previews.push_back(std::move(picture));
        }
    }
    // A newly chosen application starts at the top of its page.
    verticalScrollBar()->setValue(0);
    relayout();
    viewport()->update();
}

// The state and the memory card flag are kept, so shownState and stateText still answer for the
// last application shown.
void CAppInfoWndView::ClearDetails()
{
    m_label.clear();
    m_version.clear();
    m_size.clear();
    m_description.clear();
    m_icon = QImage();
    m_previews.clear();
    relayout();
    viewport()->update();
}

void CAppInfoWndView::relayout()
{
    Layout layout;
    const int w = viewport()->width();
    const int h = viewport()->height();
    const int separator = separatorHeight();
    if (!m_label.empty()) {
        layout.head = QRect(10, 0, std::max(0, w - 20), kHeadBand);
        layout.title = QRect(0, kHeadBand, w, kTitleBand);
        layout.iconBox = QRect(0, kHeadBand + 25, w / 2, 75).adjusted(0, 10, -10, -10);
        layout.separators = {kHeadBand, kHeadBand + kTitleBand};
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a separator 2
        // high the title ends at row 199 and top is 202.
        const int top = layout.title.bottom() + 1 + separator;
        // The description may take at most half of the height left under the title. A pane 600
        // high with top at 202 gives (600 - 202) / 2 = 199, less the 10 of margin: 189.
        QRect text = QRect(0, top, w, std::max(0, (h - top) / 2)).adjusted(10, 10, -10, 0);
        const QStringList lines
            = wrappedLines(QString::fromStdU16String(m_description), paneFont(), text.width(), text.height());
        m_shownDescription = m_description.empty() ? QString() : lines.join(QLatin1Char('\n'));
        // Measured in a rectangle of practically no bottom, so the result is the text's real
        // height; the space is then cut down to it and the previews move up under a short
        // description.
        const int needed = QFontMetrics(paneFont())
                               .boundingRect(QRect(0, 0, text.width(), INT_MAX / 2), Qt::AlignLeft | Qt::AlignTop,
                                   m_shownDescription)
                               .height();
        text.setHeight(m_description.empty() ? 0 : std::min(text.height(), needed));
        layout.description = text;
        if (!m_description.empty()) {
            layout.separators.push_back(text.bottom() + 1 + 10);
            layout.previewTop = layout.separators.back() + separator;
        } else {
            layout.previewTop = top;
        }
        const int n = static_cast<int>(m_previews.size());
        // Separators stand between previews, not after the last. With previewTop 288, a separator
        // 2 high and three previews they are at 788 and 1290, and the page is 288 + 2 * 502 + 500
        // + 10 = 1802 high.
        for (int k = 0; k + 1 < n; ++k)
            layout.separators.push_back(layout.previewTop + k * (kPreviewSlot + separator) + kPreviewSlot);
        layout.scrollSize = QSize(w,
            n > 0 ? layout.previewTop + (n - 1) * (kPreviewSlot + separator) + kPreviewSlot + 10
                  : layout.previewTop + 10);
    }
    m_layout = std::move(layout);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, h));
    bar->setSingleStep(20);
    // Comes last, with m_layout already in place: a changed range can show or hide the bar, which
    // changes the viewport's width and leads through resizeEvent back into relayout. An empty
    // layout gives the range 0 to 0.
    bar->setRange(0, std::max(0, m_layout.scrollSize.height() - h));
}

void CAppInfoWndView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CAppInfoWndView::scrollContentsBy(int, int)
{
    // The whole viewport is repainted because the background strip and the edge line stay fixed
    // while the page moves.
    viewport()->update();
}

void CAppInfoWndView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int w = viewport()->width();
    const int h = viewport()->height();
    painter.fillRect(viewport()->rect(), Qt::white);
    // The background strip down every row of the pane.
    if (!m_background.isNull())
        painter.drawTiledPixmap(QRect(0, 0, std::min(w, m_background.width()), h), QPixmap::fromImage(m_background));
    // The edge line is left out while the owner's list shows its scroll bar; a pane without an
    // owner draws it.
    if (!m_owner || !m_owner->ListScrollBarShown()) {
        painter.setPen(kPaneEdge);
        painter.drawLine(1, 0, 1, h - 1);
    }
    if (m_label.empty())
        return;
    // From here on coordinates are those of the page; what was drawn above does not scroll.
    painter.translate(0, -verticalScrollBar()->value());
    const QFont font = paneFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setPen(kPaneText);

    // The icon in an 84 x 73 box at the middle of its place.
    const QImage icon = fittedPicture(m_icon.isNull() ? m_defaultIcon : m_icon, kPaneIconSide, kPaneIconSide);
    if (!icon.isNull()) {
        // QRect::center() rounds down, which the + 1 balances. In a pane 300 wide the icon box is
        // centred on (69, 162), the area starts at (28, 127) and a 48 x 48 icon lands at (46,
        // 139).
        const QRect area(
            m_layout.iconBox.center().x() - 84 / 2 + 1, m_layout.iconBox.center().y() - 73 / 2 + 1, 84, 73);
        painter.drawImage(
            area.left() + (area.width() - icon.width()) / 2, area.top() + (area.height() - icon.height()) / 2, icon);
    }
    const QRect title = m_layout.title.adjusted(10, 10, -10, -10);
    const QRect labelBand(title.left(), title.top(), title.width(), kTitleBand / 3 - 10);
    painter.drawText(labelBand, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(QString::fromStdU16String(m_label), Qt::ElideRight, labelBand.width()));
    // Version and size start just left of the pane's middle, beside the icon: at 139 in a pane 300
    // wide, with 150 left for the text.
    const int left = m_layout.title.center().x() - 10;
    const int textWidth = std::max(0, m_layout.title.right() - 10 - left);
    int y = labelBand.bottom() + 1 + 6;
    for (const std::u16string* line : {&m_version, &m_size}) {
        painter.drawText(QRect(left, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
            metrics.elidedText(QString::fromStdU16String(*line), Qt::ElideRight, textWidth));
        y += metrics.lineSpacing();
    }
    // The state in the middle of the head band.
    const QStringList state
        = wrappedLines(QString::fromStdU16String(stateText()), font, m_layout.head.width(), m_layout.head.height());
    // Two lines at a spacing of 16 start at (100 - 32) / 2 = 34.
    int stateTop = m_layout.head.top() + (m_layout.head.height() - int(state.size()) * metrics.lineSpacing()) / 2;
    for (const QString& line : state) {
        painter.drawText(QRect(m_layout.head.left(), stateTop, m_layout.head.width(), metrics.height()),
            Qt::AlignLeft | Qt::AlignTop, line);
        stateTop += metrics.lineSpacing();
    }
    // Draws the text with the line breaks relayout chose; no wrapping is asked for here, so the
    // two cannot disagree.
    painter.drawText(m_layout.description, Qt::AlignLeft | Qt::AlignTop, m_shownDescription);

    const int separator = separatorHeight();
    for (std::size_t k = 0; k < m_previews.size(); ++k) {
        const int top = m_layout.previewTop + int(k) * (kPreviewSlot + separator) + 10;
        // Scaled on each paint from the full-size picture, so a resized pane needs no reload. The
        // 20 taken off is a margin of 10 on each side.
        const QImage picture = fittedPicture(m_previews[k], w - 20, kPreviewSlot - 20);
        painter.drawImage((w - picture.width()) / 2, top + (kPreviewSlot - 20 - picture.height()) / 2, picture);
    }
    if (!m_separator.isNull()) {
        // A separator wider than the pane starts at its left edge and is cut off at the right.
        const int x = m_separator.width() > w ? 0 : (w - m_separator.width()) / 2;
        for (int at : m_layout.separators)
            painter.drawImage(x, at, m_separator);
    }
}
