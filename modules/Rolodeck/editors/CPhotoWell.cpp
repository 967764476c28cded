/*
 * Draws a contact's photo in a framed static and lets a dropped picture file replace it. An event
 * filter on the underlying widget passes paint events, double clicks and drops to the well, so
 * none of them arrive before SubclassDlgItem or Create has installed it. SetContact chooses the
 * contact that a drop writes to; without one, drops are refused. Loading a picture does not
 * repaint by itself, so the callers here follow it with Invalidate.
 */
#include "modules/Rolodeck/editors/CPhotoWell.h"

#include "compat/ui/UiStrings.h"
#include "modules/Rolodeck/editors/ContactEntryRules.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/editors/EditorPictures.h"
#include "modules/Rolodeck/store/ContactLists.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

using namespace rolodeck;

namespace {

// Paints the well in its widget's paint events and takes its mouse and
// drop events; the widget owns it.
class PhotoWellHooks : public QObject
{
public:
    PhotoWellHooks(CPhotoWell* well, QObject* parent)
        : QObject(parent)
        , m_well(well)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(widget);
            m_well->Paint(painter);
            // Ends the event here, so that the static does not paint its own content over the
            // picture.
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            UINT keys = 0;
            if (mouse->buttons() & Qt::LeftButton)
                keys |= kMkLButton;
            if (mouse->modifiers() & Qt::ShiftModifier)
                keys |= kMkShift;
            if (mouse->modifiers() & Qt::ControlModifier)
                keys |= kMkControl;
            m_well->OnDoubleClick(keys);
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt derives both drag events from QDropEvent, so one cast serves both. Any URL will
            // do at this point; DropFiles decides whether the file is suitable.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls()) {
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            }
            m_well->DropFiles(paths);
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    CPhotoWell* m_well;
};

} // namespace

CPhotoWell::CPhotoWell() = default;

CPhotoWell::~CPhotoWell() = default;

BOOL CPhotoWell::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!CStatic::SubclassDlgItem(id, parent))
        return FALSE;
    InstallHooks();
    return TRUE;
}

BOOL CPhotoWell::Create(const char16_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CStatic::Create(text, style, rect, parent, id))
        return FALSE;
    InstallHooks();
    return TRUE;
}

void CPhotoWell::InstallHooks()
{
    // Installed once only: a second filter would report each double click to the parent twice. The
    // filter is a child of the widget and is deleted with it.
    if (m_hooked || !widget())
        return;
    widget()->installEventFilter(new PhotoWellHooks(this, widget()));
    m_hooked = true;
}

void CPhotoWell::DragAcceptFiles(BOOL accept)
{
    if (widget())
        widget()->setAcceptDrops(accept != FALSE);
}

void CPhotoWell::SetContact(CPersonalInfo* contact, LPARAM tag)
{
    m_pContact = contact;
    m_tag = tag;
    const CxString photo = contact ? FirstFieldText(*contact, kPhotoField) : CxString();
    if (photo.IsEmpty() || !LoadPhoto(photo))
        LoadPhoto(nullptr);
    Invalidate();
}

BOOL CPhotoWell::LoadPhoto(const char16_t* path)
{
    if (!path) {
        m_picture.CreateFmBmpHandle(NoPhotoPicture(kThumbnailSize));
        m_strPath = CxString();
        return TRUE;
    }
    if (m_picture.Load(path, 0)) {
        m_strPath = path;
        return TRUE;
    }
    // The old path must not outlast a failed load, or GetPath would still name the earlier
    // picture.
    m_strPath = CxString();
    return FALSE;
}

// A 200 by 100 picture in a 128 by 128 well gets the height 128 * 100 / 200 = 64 and the top 32,
// then loses 2 pixels on each side: 124 by 60 at (2, 34). The multiplication has to come first, as
// 100 / 200 is 0 in integers. A strip scaled to 4 pixels or less ends up empty, and Paint then
// draws only the frame.
QRect CPhotoWell::PictureRect(int w, int h, int pictureWidth, int pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    QRect rect;
    if (pictureHeight < pictureWidth) {
        const int height = h * pictureHeight / pictureWidth;
        rect = QRect(0, (h - height) / 2, w, height);
    } else {
        const int width = w * pictureWidth / pictureHeight;
        rect = QRect((w - width) / 2, 0, width, h);
    }
    return rect.adjusted(2, 2, -2, -2);
}

bool CPhotoWell::IsDroppableFile(const QString& path)
{
    // Only the part after the last dot counts: a.b.PNG passes, photo.jpeg does not.
    const QString extension = QFileInfo(path).suffix();
    for (const char* known : {"jpg", "bmp", "png", "gif"}) {
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void CPhotoWell::Paint(QPainter& painter)
{
    const QRect client = widget()->rect();
    // The same colour as kFrameColour, whose COLORREF form keeps red in the low byte.
    painter.setPen(QColor(0xA0, 0xA1, 0xA2));
    painter.setBrush(Qt::white);
    // Qt's one-pixel outline reaches one pixel beyond the rectangle's size; without the -1 the
    // right and bottom edges would fall outside the widget.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    const QRect target = PictureRect(client.width(), client.height(), m_picture.GetWidth(), m_picture.GetHeight());
    if (!target.isEmpty()) {
        // Photos are rarely the well's size: scale them smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture.Image());
    }
}

void CPhotoWell::OnDoubleClick(UINT keyFlags)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CONTACT_PHOTO_DBLCLK, keyFlags, m_tag);
}

bool CPhotoWell::DropFiles(const QStringList& paths)
{
    if (!m_pContact || paths.isEmpty())
        return false;
    // Only the first file counts, and its extension is tested after the cut to 260 characters.
    const QString first = paths.front().left(260);
    if (first.isEmpty() || !IsDroppableFile(first))
        return false;
    CxString thumbnail;
    const CxString source(compat::ui::fromQString(first).c_str());
    // Made before anything is changed, so an unreadable picture leaves the contact and the well as
    // they were.
    if (!MakeContactThumbnail(source, thumbnail)) {
        ReportUnreadablePicture(source);
        return false;
    }
    SetContactPhoto(*m_pContact, thumbnail);
    LoadPhoto(thumbnail);
    Invalidate();
    // Posted, not sent, so the parent reacts after this call has returned; a double click is sent
    // and handled at once.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_CONTACT_PHOTO_CHANGED, 0, 0);
    return true;
}
