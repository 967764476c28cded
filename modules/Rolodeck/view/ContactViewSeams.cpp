/*
 * Supplies the index bar and photo well that the contact view works with. MakeIndexBar and
 * MakePhotoWell first ask the shared table for a registered factory; an empty entry, or a factory
 * that returns null, leads to the plain class defined here. The caller therefore gets an object
 * either way and owns it.
 */
#include "modules/Rolodeck/view/ContactViewSeams.h"

#include "compat/ui/CImageList.h"
#include "modules/Rolodeck/editors/EditorMessages.h"
#include "modules/Rolodeck/view/ContactIndexTabs.h"

#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <algorithm>

#include <vector>

namespace rolodeck {

namespace {

constexpr UINT kNoPhotoBitmap = 4032;

// Keeps the tab ids and tells the view of a chosen tab; draws nothing.
class PlainIndexBar : public ViewIndexBar
{
public:
    explicit PlainIndexBar(CWnd& view)
        : m_view(view)
    { }
    void AddTab(const std::u16string&, int id, UINT, UINT) override { m_ids.push_back(id); }
    // The message is sent, not posted, so the view has handled it before true is returned. An id
    // that AddTab never received sends nothing.
    bool SelectTab(int id) override
    {
        if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
            return false;
        m_view.SendMessage(WM_INDEX_TAB_SELECTED, static_cast<WPARAM>(id), 0);
        return true;
    }
    CWnd* Window() override { return nullptr; }

private:
    CWnd& m_view;
    std::vector<int> m_ids;
};

// Shows the contact's first photo field, or the no-photo picture, scaled
// into the control with its proportions kept.
class PlainPhotoWell : public ViewPhotoWell
{
public:
    explicit PlainPhotoWell(QLabel* label)
        : m_label(label)
    {
        if (m_label) {
            m_label->setAlignment(Qt::AlignCenter);
            m_label->setStyleSheet(QStringLiteral("background: white; border: 1px solid #A0A1A2;"));
        }
    }
    void SetContact(CPersonalInfo* contact, DWORD_PTR) override
    {
        if (!m_label)
            return;
        QImage picture;
        if (contact) {
            for (int i = 0; i < contact->GetContactInfoCount(); ++i) {
                const CContactInfo& field = contact->GetContactInfo(i);
                if (field.GetType() == kPhotoField) {
                    picture = QImageReader(QString::fromUtf16(field.GetInfoString())).read();
                    // Only the first photo field counts: if its file cannot be read, the picture
                    // stays null and the no-photo bitmap is used, not a later field.
                    break;
                }
            }
        }
        if (picture.isNull())
            picture = compat::ui::loadImage(kNoPhotoBitmap);
        // A label of 100 by 80 leaves room for 96 by 76. At 4 pixels or less in either direction
        // the room is empty and the label is cleared.
        const QSize room = m_label->size() - QSize(4, 4);
        m_label->setPixmap(picture.isNull() || room.isEmpty()
                ? QPixmap()
                : QPixmap::fromImage(picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    void DragAcceptFiles(bool accept) override
    {
        if (m_label)
            m_label->setAcceptDrops(accept);
    }

private:
    // Does not own the label: it turns null when the label is destroyed, which the checks in the
    // methods rely on.
    QPointer<QLabel> m_label;
};

} // namespace

ContactViewSeams& contactViewSeams()
{
    static ContactViewSeams seams;
    return seams;
}

std::unique_ptr<ViewIndexBar> MakeIndexBar(CWnd& view, const RECT& place)
{
    if (const auto& make = contactViewSeams().makeIndexBar)
        if (auto bar = make(view, place))
            return bar;
    return std::make_unique<PlainIndexBar>(view);
}

std::unique_ptr<ViewPhotoWell> MakePhotoWell(CWnd& view, UINT id)
{
    if (const auto& make = contactViewSeams().makePhotoWell)
        if (auto well = make(view, id))
            return well;
    CWnd* control = view.GetDlgItem(static_cast<int>(id));
    // The cast gives null for a control that is not a QLabel; the well then ignores its calls.
    return std::make_unique<PlainPhotoWell>(control ? qobject_cast<QLabel*>(control->widget()) : nullptr);
}

} // namespace rolodeck
