/*
 * Builds two dialogs: one gathers message recipients, the other offers smileys. In the first,
 * CollectEntries turns contacts into numbers, both for the counts in the group box and for the
 * rows of the list. Picks live in m_chosen and are matched by number, so they outlast a change of
 * group, and FillList draws the ticks again from them. Code that changes m_chosen calls ShowChosen
 * and UpdateButtons afterwards. The smiley dialog reports the clicked emoticon's index to its
 * target.
 */
#include "modules/Postwise/view/CAddRecipientDlg.h"

#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/CImageList.h"
#include "compat/ui/UiTypes.h"
#include "postwise_ids.h"

#include "compat/ui/CWnd.h"
#include "compat/ui/UiStrings.h"
#include "modules/Postwise/PostwiseMessages.h"
#include "modules/Postwise/editors/CSxRichEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace postwise {

namespace {

constexpr CINFO_TYPE kMobile = 0x0B03, kMobileHome = 0x0B0C, kMobileWork = 0x0B0D;
constexpr CINFO_TYPE kFavorite = 0x0710, kGroupField = 0x0D05;

// The single test for which contact fields can be recipients. The list and the lookup of a typed
// number share it, so a number that is listed can also be found by typing.
bool qualifies(CINFO_TYPE type)
{
    return type == kMobile || type == kMobileHome || type == kMobileWork;
}

QString label(UINT id)
{
    return QString::fromStdU16String(compat::ui::loadString(id));
}

QString typeLabel(CINFO_TYPE type)
{
    if (type == kMobileHome)
        return QStringLiteral("%1 (%2)").arg(label(14556), label(14552));
    if (type == kMobileWork)
        return QStringLiteral("%1 (%2)").arg(label(14556), label(14554));
    return label(14556);
}

// Reads group ids written as hexadecimal text: "1F" gives 31. Null, empty, malformed or too large
// text gives 0.
std::uint32_t hexId(const char16_t* text)
{
    bool ok = false;
    const std::uint32_t id = QString::fromUtf16(text ? text : u"").toUInt(&ok, 16);
    return ok ? id : 0;
}

// Asked in addition to IsPhoneText, so that text without a single digit, such as "+", is refused.
bool hasDigit(const std::u16string& text)
{
    return text.find_first_of(u"1234567890") != std::u16string::npos;
}

// The host's box picture, or one drawn alike where the resources lack it.
QImage rowPicture(UINT id, bool ticked)
{
    if (QImage stored = compat::ui::loadImage(id); !stored.isNull())
        return stored;
    QImage box(16, 16, QImage::Format_RGB32);
    box.fill(Qt::white);
    QPainter p(&box);
    p.setPen(QColor(90, 90, 90));
    p.drawRect(2, 2, 11, 11);
    if (ticked) {
        p.setPen(QPen(QColor(30, 120, 30), 2));
        p.drawLine(4, 8, 7, 11);
        p.drawLine(7, 11, 12, 4);
    }
    // Ends painting before the image is returned; the painter would otherwise be destroyed only
    // after the return value is made.
    p.end();
    return box;
}

} // namespace

CAddRecipientDlg::CAddRecipientDlg(ContactList* contacts, GroupList* groups, QWidget* parent)
    : QDialog(parent)
    , m_pContacts(contacts)
    , m_pGroups(groups)
{
    setWindowTitle(QStringLiteral("Add Recipient"));
    auto* layout = new QVBoxLayout(this);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("Group:"), this));
    m_groupCombo = new QComboBox(this);
    groupRow->addWidget(m_groupCombo, 1);
    layout->addLayout(groupRow);
    auto* selectRow = new QHBoxLayout;
    m_selectAll = new QPushButton(QStringLiteral("Select All"), this);
    m_deselectAll = new QPushButton(QStringLiteral("Deselect All"), this);
    selectRow->addWidget(m_selectAll);
    selectRow->addWidget(m_deselectAll);
    selectRow->addStretch(1);
    layout->addLayout(selectRow);
    // Has to come before the next line and before the click connection and FillList below, which
    // all use the control it creates.
    SetUpList();
    layout->addWidget(m_list.widget(), 1);
    layout->addWidget(new QLabel(QStringLiteral("Enter a mobile number here:"), this));
    auto* numberRow = new QHBoxLayout;
    m_number = new QLineEdit(this);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    numberRow->addWidget(m_number, 1);
    numberRow->addWidget(m_add);
    layout->addLayout(numberRow);
    m_chosenText = new QPlainTextEdit(this);
    m_chosenText->setReadOnly(true);
    m_chosenText->setMaximumHeight(70);
    layout->addWidget(m_chosenText);
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(420, 440);

    using compat::ui::setControlId;
    setControlId(m_groupCombo, kGroupCombo);
    setControlId(m_selectAll, kSelectAll);
    setControlId(m_deselectAll, kDeselectAll);
    setControlId(m_number, kNumberEdit);
    setControlId(m_add, kAdd);
    setControlId(m_chosenText, kChosen);
    setControlId(m_ok, kOk);
    setControlId(cancel, kCancel);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] { AddTypedNumber(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(m_deselectAll, &QPushButton::clicked, this, [this] { DeselectAll(); });
    // Also fires when code changes the text, so the clear() in AddTypedNumber disables the button
    // again.
    connect(
        m_number, &QLineEdit::textChanged, this, [this](const QString& text) { m_add->setEnabled(!text.isEmpty()); });
    connect(m_list.control(), &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem* item) { ClickRow(m_list.control()->indexOfTopLevelItem(item)); });
    // activated is emitted for a user's choice only, so the setCurrentIndex calls here and
    // elsewhere do not run this handler again.
    connect(m_groupCombo, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // Rebuilding refreshes the counts but loses the current item, which is why the index is
        // set again at the end.
        FillGroups();
        FillList(m_groupCombo->itemData(index).toUInt());
        UpdateButtons();
        m_groupCombo->setCurrentIndex(index);
    });

    FillGroups();
    m_groupCombo->setCurrentIndex(0);
    m_ok->setEnabled(false);
    // The edit starts out empty and textChanged has not fired yet, so the first state is set by
    // hand.
    m_add->setEnabled(false);
    FillList(FILTER_ALL);
    UpdateButtons();
}

void CAddRecipientDlg::SetUpList()
{
    // The rectangle is just a starting size, since the constructor puts the widget into a layout
    // that then sizes it.
    m_list.Create(WS_VISIBLE | LVS_REPORT, RECT{0, 0, 486, 202}, CWnd::ensureFor(this), kList);
    m_images.Create(16, 16, 0, 2, 1);
    // Rows refer to these pictures by position through kTicked and kUnticked, so the order of the
    // two Add calls must agree with those constants.
    m_images.Add(rowPicture(14172, true), 0xFFFFFF);
    m_images.Add(rowPicture(14171, false), 0xFFFFFF);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetHeaderColor(0xEFEFEF, 0xE7E7E7, 0xE7E7E7);
    m_list.SetBorderVisible(true, true, true, true);
    m_list.SetCellBorderVisible(true, true);
    m_list.SetRowCellColor(0xF2F2F2, 0xF2F2F2);
    m_list.SetCellBorderColor(0xD3D3D3, 0xE1E1E1);
    m_list.SetMsgWnd(CWnd::ensureFor(this));
    m_list.SetItemHeight(24);
    m_list.SetSortImage(14036, 14037);
    m_list.SetSelRowBkImage(14040);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // Name, Phone and Type fit the list's width: no sideways scrolling.
    m_list.InsertColumn(0, compat::ui::loadString(14501).c_str(), LVCFMT_LEFT, 130);
    m_list.SetColumnImage(0, kTicked);
    m_list.InsertColumn(1, compat::ui::loadString(14517).c_str(), LVCFMT_LEFT, 120);
    m_list.InsertColumn(2, compat::ui::loadString(14551).c_str(), LVCFMT_LEFT, 100);
    const int order[] = {0, 1, 2};
    m_list.InitColumn(order, 3);
}

// Counts numbers, not people: a contact with two qualifying fields adds 2. With a null out it only
// counts, which is how FillGroups uses it. Without a contact list the result is 0 and out is left
// empty.
int CAddRecipientDlg::CollectEntries(std::uint32_t filter, std::vector<RecipientItem>* out) const
{
    if (out)
        out->clear();
    int count = 0;
    if (!m_pContacts)
        return 0;
    for (const CPersonalInfo& contact : *m_pContacts) {
        bool passes = filter == FILTER_ALL;
        // Stops at the first matching field, so a contact that names the same group twice is still
        // taken once.
        for (int i = 0; !passes && i < contact.GetContactInfoCount(); ++i) {
            const CContactInfo& field = contact.GetContactInfo(i);
            // Any filter other than the two constants is a group id. Ids are compared as numbers,
            // so "0a" and "A" are the same group.
            passes = filter == FILTER_FAVORITE
                ? field.GetType() == kFavorite
                : field.GetType() == kGroupField && hexId(field.GetInfoString()) == filter;
        }
        if (!passes)
            continue;
        // Once a contact passes, all its qualifying numbers are taken, whichever field let it in.
        for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
            const CContactInfo& field = contact.GetContactInfo(i);
            if (!qualifies(field.GetType()))
                continue;
            ++count;
            if (out) {
                RecipientItem item;
                item.name = GetContactDisplayName(contact);
                item.field = field;
                out->push_back(item);
            }
        }
    }
    return count;
}

// Each item carries its filter as data. Favourites and groups without a number are left out, so an
// item's position says nothing about its filter. Callers must restore the selection, because
// clear() drops it.
void CAddRecipientDlg::FillGroups()
{
    m_groupCombo->clear();
    // Added even when the count is 0, so index 0 exists for the constructor to select.
    m_groupCombo->addItem(
        QStringLiteral("%1 (%2)").arg(label(14535)).arg(CollectEntries(FILTER_ALL, nullptr)), QVariant(FILTER_ALL));
    if (const int favourites = CollectEntries(FILTER_FAVORITE, nullptr); favourites > 0)
        m_groupCombo->addItem(QStringLiteral("%1 (%2)").arg(label(14536)).arg(favourites), QVariant(FILTER_FAVORITE));
    if (!m_pGroups)
        return;
    for (const Pim::CGroup& group : *m_pGroups) {
        const std::uint32_t id = hexId(static_cast<const char16_t*>(group.GetHandle()));
        if (const int members = CollectEntries(id, nullptr); members > 0)
            m_groupCombo->addItem(
                QStringLiteral("%1 (%2)").arg(QString::fromUtf16(group.GetName())).arg(members), QVariant(id));
    }
}

int CAddRecipientDlg::AppendRow(const std::u16string& name, const std::u16string& number, const QString& typeText)
{
    // The tick is taken from m_chosen at this moment, so a new pick must be stored before its row
    // is appended. The returned row index lets AddTypedNumber scroll to it.
    return m_list.AppendRow(name, number, typeText.toStdU16String(), IsChosen(number) ? kTicked : kUnticked);
}

void CAddRecipientDlg::FillList(std::uint32_t filter)
{
    std::vector<RecipientItem> entries;
    CollectEntries(filter, &entries);
    QWidget* shown = m_list.widget();
    // Holds back repainting while the rows are replaced. An early return added below would have to
    // switch updates on again.
    shown->setUpdatesEnabled(false);
    m_list.ClearRows();
    for (const RecipientItem& item : entries)
        AppendRow(item.name, item.field.GetInfoString(), typeLabel(item.field.GetType()));
    m_list.SortByFirstColumn();
    shown->setUpdatesEnabled(true);
}

void CAddRecipientDlg::ShowChosen()
{
    QStringList parts;
    // Ann with 123 and Bob with 456 show as "Ann <123>; Bob <456>". Passing both values to one arg
    // call keeps a "%2" inside a name from being replaced.
    for (const RecipientItem& item : m_chosen)
        parts << QStringLiteral("%1 <%2>").arg(
            QString::fromStdU16String(item.name), QString::fromUtf16(item.field.GetInfoString()));
    m_chosenText->setPlainText(parts.join(QStringLiteral("; ")));
}

void CAddRecipientDlg::UpdateButtons()
{
    // OK depends on the picks and the other two buttons on the rows, so OK can be enabled while
    // the shown list is empty. Call this after either changes.
    m_ok->setEnabled(!m_chosen.empty());
    m_selectAll->setEnabled(m_list.GetItemCount() > 0);
    m_deselectAll->setEnabled(m_list.GetItemCount() > 0);
}

bool CAddRecipientDlg::IsChosen(const std::u16string& number) const
{
    // Goes by number alone, as IsSameNumber judges it, so the name a number was picked under plays
    // no part.
    return std::any_of(m_chosen.begin(), m_chosen.end(),
        [&](const RecipientItem& item) { return IsSameNumber(item.field.GetInfoString(), number); });
}

// Stores every pick as kMobile, whatever type its row shows, and does not look for duplicates.
// Callers decide first: ClickRow and SelectAll by the row's tick, AddTypedNumber through IsChosen.
void CAddRecipientDlg::Choose(const std::u16string& name, const std::u16string& number)
{
    RecipientItem item;
    item.name = name;
    item.field.Set(kMobile, number.c_str(), nullptr, 0);
    m_chosen.push_back(item);
}

void CAddRecipientDlg::Unchoose(const std::u16string& number)
{
    // Removes one match per call, the first. A number that is not chosen is ignored.
    const auto it = std::find_if(m_chosen.begin(), m_chosen.end(),
        [&](const RecipientItem& item) { return IsSameNumber(item.field.GetInfoString(), number); });
    if (it != m_chosen.end())
        m_chosen.erase(it);
}

void CAddRecipientDlg::SetTicked(int row, bool ticked)
{
    // The mask names only the image, so the null text and the zeros leave the rest of the row
    // alone.
    m_list.SetItem(row, 0, LVIF_IMAGE, nullptr, ticked ? kTicked : kUnticked, 0, 0, 0);
}

bool CAddRecipientDlg::IsTicked(int row) const
{
    // The picture is the row's only record of its tick; there is no separate flag to keep in step.
    return m_list.GetItemImage(row) == kTicked;
}

void CAddRecipientDlg::ClickRow(int index)
{
    // The index can be -1, which indexOfTopLevelItem gives for an item it does not find. A null
    // row ends the click before anything changes.
    const PickRow* row = m_list.RowAt(index);
    if (!row)
        return;
    const bool ticked = !IsTicked(index);
    SetTicked(index, ticked);
    if (ticked)
        Choose(row->texts[0], row->texts[1]);
    else
        Unchoose(row->texts[1]);
    ShowChosen();
    UpdateButtons();
}

void CAddRecipientDlg::SelectAll()
{
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        // Ticked rows are skipped, as choosing them again would add a second pick for the same
        // row.
        if (IsTicked(i))
            continue;
        SetTicked(i, true);
        if (const PickRow* row = m_list.RowAt(i))
            Choose(row->texts[0], row->texts[1]);
    }
    ShowChosen();
    UpdateButtons();
}

void CAddRecipientDlg::DeselectAll()
{
    // Covers only the rows now listed. Picks made under another group stay in m_chosen and keep OK
    // enabled.
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        if (!IsTicked(i))
            continue;
        SetTicked(i, false);
        if (const PickRow* row = m_list.RowAt(i))
            Unchoose(row->texts[1]);
    }
    ShowChosen();
    UpdateButtons();
}

void CAddRecipientDlg::AddTypedNumber()
{
    const std::u16string text = m_number->text().toStdU16String();
    if (text.empty())
        return;
    // Both tests come before any change, so a refused number stays in the edit for correction and
    // touches neither contacts nor picks.
    if (!IsPhoneText(text) || !hasDigit(text)) {
        ShowPostwiseMessage(
            compat::ui::loadString(postwise::ids::kInvalidNumber), postwise::ids::kInvalidNumber, MB_OK);
        return;
    }
    // Stays empty until a contact with this number is found; the inner loop's condition and the
    // break below both rely on that.
    std::u16string name;
    if (m_pContacts) {
        for (const CPersonalInfo& contact : *m_pContacts) {
            for (int i = 0; name.empty() && i < contact.GetContactInfoCount(); ++i) {
                const CContactInfo& field = contact.GetContactInfo(i);
                if (qualifies(field.GetType()) && IsSameNumber(field.GetInfoString(), text))
                    name = GetContactDisplayName(contact);
            }
            if (!name.empty())
                break;
        }
        // An unknown number becomes a new contact named after itself, in the list the dialog was
        // given. It is added after the loop, since push_back inside it could invalidate the
        // iteration.
        if (name.empty()) {
            CPersonalInfo added;
            added.SetName(text.c_str());
            added.AddPhone(kMobile, text.c_str(), nullptr, nullptr);
            m_pContacts->push_back(added);
        }
    }
    if (name.empty())
        name = text;
    // Typing a number that is already picked does not pick it twice.
    if (!IsChosen(text)) {
        Choose(name, text);
        ShowChosen();
    }
    // Saved because FillGroups empties the box. The refill comes after the contact was added, so
    // the counts include it.
    const int selected = m_groupCombo->currentIndex();
    FillGroups();
    m_groupCombo->setCurrentIndex(selected);
    // Appended whatever group is shown and without sorting, then scrolled into view. The next
    // FillList rebuilds the rows from the contacts.
    m_list.EnsureVisible(AppendRow(name, text, label(14553)), FALSE);
    m_number->clear();
    UpdateButtons();
}

CSmileyDlg::CSmileyDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Smiley"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    const auto& table = EmoticonTable();
    CWnd* self = CWnd::ensureFor(this);
    // Bounded by both the table and the button array, so a longer table does not run past
    // m_buttons.
    for (std::size_t i = 0; i < table.size() && i < m_buttons.size(); ++i) {
        CxSkinButton& button = m_buttons[i];
        // Seven buttons to a row, 30 pixels apart: i = 8 falls in column 1 of row 1, at x = 40 and
        // y = 40.
        const int x = int(i % 7) * 30 + 10, y = int(i / 7) * 30 + 10;
        button.Create(u"", WS_VISIBLE, RECT{x, y, x + 25, y + 25}, self, UINT(kButtonIds[i]));
        button.SetToolTipText(compat::ui::loadString(table[i].nameId).c_str());
        std::array<HBITMAP, 3> faces{};
        for (std::size_t k = 0; k < faces.size(); ++k) {
            const QImage face = compat::ui::loadImage(kPictures[i][k]);
            // A picture that cannot be loaded leaves a null face, and the button is created all
            // the same.
            faces[k] = face.isNull() ? nullptr : CreateBitmapFromImage(face);
        }
        button.SetSkinByHBITMAP(faces[0], faces[1], faces[2], nullptr);
        for (HBITMAP face : faces)
            DeleteObject(face);
        // The index comes from the table entry, not from the button's position, and is copied into
        // the handler, which outlives this loop.
        const int index = table[i].index;
        if (auto* clickable = qobject_cast<QAbstractButton*>(button.widget())) {
            connect(clickable, &QAbstractButton::clicked, this, [this, index] {
                // Checked at the moment of the click, so the target may be set after construction;
                // without one the click does nothing.
                if (m_target)
                    m_target->OnSmileyPicked(index);
            });
        }
    }
    // Fits two rows of seven: the last column ends at 190 + 25 = 215 and the second row at 40 + 25
    // = 65, each plus a margin of 10. A third row would need more height.
    setFixedSize(225, 75);
}

CSmileyDlg::~CSmileyDlg() = default;

} // namespace postwise
