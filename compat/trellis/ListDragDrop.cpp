/*
 * Adds dragging rows out and dropping files in to a list's item views. An event filter on each
 * viewport turns a left press and enough movement into the list's BeginDrag, and passes drags over
 * the viewport to the list's CanTakeDrop and TakeDrop. A frame over the viewport shows while a
 * drop would be taken. Drag data carries file URLs plus a private record of the source window,
 * which is believed only if it holds this process's random token.
 */
#include "compat/trellis/ListDragDrop.h"

#include "compat/trellis/CxListCtrl.h"
#include "compat/ui/COleDataObject.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTreeWidget>
#include <QUrl>

#include <cstdint>
#include <cstring>

namespace compat::trellis {

namespace {

// The brand teal marks where a drop lands.
const QColor kDropColour(0x16, 0x8A, 0x80);

// A frame over the whole viewport; mouse and drops pass through it.
class DropFrame : public QWidget
{
public:
    // Ignoring the mouse lets events reach the viewport underneath, and having no system
    // background lets the rows show through the faint tint.
    explicit DropFrame(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("verdigo.dropFrame"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor tint = kDropColour;
        tint.setAlpha(28);
        p.fillRect(rect(), tint);
        p.setPen(QPen(kDropColour, 2));
        // The pen is 2 pixels wide and centred on the outline, so an inset of 1 keeps its full
        // width inside the widget.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

const QString kSourceFormat = QStringLiteral("application/x-verdigo-list-source");

// A number no other process knows: a drag from elsewhere cannot pose as one
// of this process's lists.
std::uint64_t processToken()
{
    // Drawn once, on first use, and the same for the life of the process, so data made earlier
    // still matches.
    static const std::uint64_t token = QRandomGenerator::system()->generate64();
    return token;
}

} // namespace

// Takes paths separated by newlines and skips empty ones, so two paths with a blank line between
// them give two URLs. The caller owns the returned object.
QMimeData* makeListDragData(const std::u16string& paths, HWND source)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : compat::ui::toQString(paths).split(QChar(u'\n'), Qt::SkipEmptyParts))
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    // The record is 16 bytes: the process token, then the window handle widened to 64 bits. It is
    // read back in the same order by listDragSource.
    const std::uint64_t words[2]
        = {processToken(), static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(source))};
    data->setData(kSourceFormat, QByteArray(reinterpret_cast<const char*>(words), sizeof(words)));
    return data;
}

// Returns null for missing data, a wrong length or a foreign token. The token is compared before
// the second word becomes a handle, because a handle value from another process means nothing
// here.
HWND listDragSource(const QMimeData* data)
{
    const QByteArray bytes = data ? data->data(kSourceFormat) : QByteArray();
    std::uint64_t words[2] = {};
    if (bytes.size() != static_cast<qsizetype>(sizeof(words)))
        return nullptr;
    // Copied and not cast, as the byte array need not be aligned for 64-bit words.
    std::memcpy(words, bytes.constData(), sizeof(words));
    if (words[0] != processToken())
        return nullptr;
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(words[1]));
}

// Draws the first selected row's icon and first-column text, with a count badge when several rows
// are selected. Without a selection the pixmap is null.
QPixmap listDragPixmap(const CxListCtrl& list)
{
    const int first = list.GetNextItem(-1, LVNI_SELECTED);
    if (first < 0)
        return {};
    const bool tiles = (list.GetStyle() & LVS_TYPEMASK) == LVS_ICON;
    const QPixmap icon = list.rowIcon(first, tiles, true);
    // What the row shows: a list that draws its texts from elsewhere keeps
    // none of its own.
    const QString text = compat::ui::toQString(list.ShownText(first, 0));
    const int count = static_cast<int>(list.GetSelectedCount());
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, 200);
    const int iconWidth = icon.isNull() ? 0 : icon.width() + 4;
    const int height = std::max(icon.height(), metrics.height()) + 6;
    const QString badge = count > 1 ? QString::number(count) : QString();
    const int badgeWidth = badge.isEmpty() ? 0 : metrics.horizontalAdvance(badge) + 12;
    // An icon 16 wide takes 20, a text of 60 stays 60, and a badge digit of 7 takes 19; with the
    // margin of 12 the picture is 111 wide. Without an icon or badge their parts are 0.
    QPixmap picture(iconWidth + metrics.horizontalAdvance(shown) + badgeWidth + 12, height);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QColor back(0xFD, 0xCE, 0x92);
    back.setAlpha(200);
    p.setPen(QPen(kDropColour, 1));
    p.setBrush(back);
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
    // under antialiasing.
    p.drawRoundedRect(QRectF(picture.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (!icon.isNull())
        p.drawPixmap(4, (height - icon.height()) / 2, icon);
    p.setFont(font);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(QRect(4 + iconWidth, 0, metrics.horizontalAdvance(shown) + 2, height), Qt::AlignVCenter, shown);
    if (!badge.isEmpty()) {
        const QRect pill(
            picture.width() - badgeWidth - 2, (height - metrics.height()) / 2, badgeWidth, metrics.height());
        p.setPen(Qt::NoPen);
        p.setBrush(kDropColour);
        p.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    return picture;
}

ListDragDrop::ListDragDrop(CxListCtrl* list, QObject* parent)
    : QObject(parent)
    , m_list(list)
{ }

// The filter goes on the viewport because that is where an item view receives mouse and drop
// events. Whether drops are accepted is read once here; refresh applies a later change.
void ListDragDrop::watch(QAbstractItemView* view)
{
    view->viewport()->installEventFilter(this);
    view->viewport()->setAcceptDrops(m_list && m_list->IsDropEnabled());
    view->setProperty("verdigo.listDrops", true);
}

void ListDragDrop::refresh()
{
    if (!m_list)
        return;
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_list->control()),
             static_cast<QAbstractItemView*>(m_list->m_iconView.data())})
        if (view)
            view->viewport()->setAcceptDrops(m_list->IsDropEnabled());
}

void ListDragDrop::showFrame(QWidget* viewport, bool show)
{
    if (!show) {
        delete m_frame;
        return;
    }
    // The frame is a child of one viewport, so a drag over another viewport needs a new one.
    if (!m_frame || m_frame->parentWidget() != viewport) {
        delete m_frame;
        m_frame = new DropFrame(viewport);
    }
    // Set on each call, so the frame follows a viewport that was resized during the drag.
    m_frame->setGeometry(viewport->rect());
    m_frame->show();
    m_frame->raise();
}

bool ListDragDrop::eventFilter(QObject* watched, QEvent* event)
{
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!m_list || !view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressAt = mouse->position().toPoint();
        // Only a left press on a row can become a drag; a press on empty space stays with the
        // view, for example for a selection rectangle.
        m_pressed = mouse->button() == Qt::LeftButton && view->indexAt(m_pressAt).isValid();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down begins a drag, and 5 and 4 does not.
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton)
            || (mouse->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared before the drag begins, so further moves of the same press do not start another
        // one.
        m_pressed = false;
        // The list's own drag takes the pressed row along, as a click would;
        // otherwise the owner hears of it and the view keeps its selection.
        const bool own = m_list->IsDragEnabled();
        const QModelIndex pressed = view->indexAt(m_pressAt);
        if (own && pressed.isValid() && !view->selectionModel()->isSelected(pressed))
            view->selectionModel()->select(pressed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_list->BeginDrag();
        // For the list's own drag the move is consumed, so the view does not also treat it as a
        // selection. Otherwise the view still gets it.
        return own;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter events derive from move events in Qt, so this cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Qt gives a drag a source object only when it began in this application, so the flag
        // tells inside drags from outside ones.
        COleDataObject data(drag->mimeData(), drag->source() != nullptr);
        const bool take = m_list->CanTakeDrop(&data);
        showFrame(viewport, take);
        if (take) {
            // Copy is preferred whenever the source offers it; otherwise the action it proposed
            // stands.
            drag->setDropAction(drag->possibleActions() & Qt::CopyAction ? Qt::CopyAction : drag->proposedAction());
            drag->accept();
        } else {
            drag->ignore();
        }
        // Consumed whether taken or refused, so the view's own drop handling does not override the
        // answer.
        return true;
    }
    case QEvent::DragLeave:
        showFrame(viewport, false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Removed before the outcome is known, because no leave event follows a drop to clear it.
        showFrame(viewport, false);
        COleDataObject data(drop->mimeData(), drop->source() != nullptr);
        // The list is asked again, since its answer may have changed after the last move. The
        // paths are handed over only on a yes.
        if (m_list->CanTakeDrop(&data)) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            m_list->TakeDrop(&data);
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace compat::trellis
