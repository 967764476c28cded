/*
 * Lets the user narrow a choice from vendor to handset to interface in three combo boxes and
 * records it in the CInstallConfig. A change in one box refills those after it and ends in
 * updateOk, which enables OK only for a full choice. OK applies the choice to the tasks, may ask
 * about a warning and checks for the needed disc before the dialog is accepted. The boxes carry
 * indexes or numbers as item data, so their sorted order is independent of the config's.
 */
#include "setup/cdinstall/ui/CSelectDlg.h"

#include "compat/ui/DialogBuilder.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/OpenService.h"
#include "compat/win/Locale.h"
#include "compat/win/TextCodec.h"
#include "setup/cdinstall/DiscChange.h"
#include "setup/cdinstall/InstallTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace setup {

namespace {

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

QRect pixels(int x, int y, int width, int height)
{
    return compat::ui::dialogUnitsToPixels(x, y, width, height);
}

// The parent given here deletes the control with itself. The object name is "c" and the id, so id
// 7 gives "c7".
template<class T>
T* makeControl(QWidget* parent, int id, const QRect& where)
{
    auto* widget = new T(parent);
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    widget->setGeometry(where);
    return widget;
}

// The right and bottom edges lie just outside the rectangle, while QRect's two-point form counts
// them in, hence the -1: left 10 and right 60 give a width of 50. Equal edges give a width of 0,
// which layOut takes as no button.
QRect rectOf(const InstallRect& r)
{
    // The settings file may put an edge anywhere: kept within what a screen
    // could hold, so that no arithmetic on it wraps.
    static constexpr int kFar = 1 << 24;
    const auto near = [](int edge) { return std::clamp(edge, -kFar, kFar); };
    return QRect(QPoint(near(r.left), near(r.top)), QPoint(near(r.right) - 1, near(r.bottom) - 1));
}

// The label's text, set only when the configured text is not empty.
void setTextIfAny(QWidget* widget, const char* name, int resource)
{
    const std::string text = LookupText(name, resource);
    if (text.empty())
        return;
    if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setText(qText(text));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(qText(text));
}

} // namespace

// Returns indexes into names: the leading keys, then the rest by collation, then the trailing
// keys. For names B, A, C with keys b, a, c, leading c and trailing a, the sort gives 1, 0, 2 and
// the result is 2, 0, 1. Names and keys must have the same length.
std::vector<int> CSelectDlg::DisplayOrder(const std::vector<std::string>& names, const std::vector<std::string>& keys,
    const StringList& leading, const StringList& trailing)
{
    std::vector<int> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The sort is stable, so entries with equal names stay in the order of the config.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return compat::compareCollated(
                   compat::utf8ToUtf16(names[std::size_t(a)]), compat::utf8ToUtf16(names[std::size_t(b)]), true)
            < 0;
    });
    // Follows the order of the key list, not the alphabet, and skips keys that match nothing. An
    // entry taken is erased from the rest, so it cannot appear twice; for a key in both lists the
    // leading group wins because it is taken first.
    auto takeGroup = [&](const StringList& groupKeys) {
        std::vector<int> group;
        for (const std::string& key : groupKeys) {
            const auto at
                = std::find_if(order.begin(), order.end(), [&](int index) { return keys[std::size_t(index)] == key; });
            if (at != order.end()) {
                group.push_back(*at);
                order.erase(at);
            }
        }
        return group;
    };
    std::vector<int> front = takeGroup(leading);
    const std::vector<int> back = takeGroup(trailing);
    front.insert(front.end(), order.begin(), order.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A task list without tasks is treated as none, so the other methods need to test only the
// pointer. The texts set here stay wherever the lookup gives an empty one.
CSelectDlg::CSelectDlg(CInstallConfig& config, CTaskList* tasks, QWidget* parent)
    : QDialog(parent)
    , m_config(config)
    , m_tasks(tasks && tasks->Count() > 0 ? tasks : nullptr)
{
    setObjectName(QStringLiteral("CSelectDlg"));
    setWindowTitle(qText(LookupText("IDS_CDINST_TITLE", 1006)));
    setFixedSize(pixels(0, 0, 365, 257).size());

    m_vendors = makeControl<QComboBox>(this, kVendorList, pixels(198, 142, 134, 14));
    m_handsets = makeControl<QComboBox>(this, kHandsetList, pixels(198, 168, 134, 14));
    m_interfaces = makeControl<QComboBox>(this, kInterfaceList, pixels(198, 195, 134, 14));
    m_ok = makeControl<QPushButton>(this, kOk, pixels(254, 236, 50, 14));
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_cancel = makeControl<QPushButton>(this, kCancel, pixels(308, 236, 50, 14));
    m_cancel->setText(QStringLiteral("Cancel"));
    const char* labelTexts[] = {"Select Phone Brand:", "Select Handset:", "Select Interface:"};
    const int labelTops[] = {132, 159, 186};
    for (int i = 0; i < 3; ++i) {
        // The ids go up in steps of two from kVendorLabel. The labels serve as holders of a text
        // and a place, which drawLabel reads.
        m_labels[i] = makeControl<QLabel>(this, kVendorLabel + 2 * i, pixels(198, labelTops[i], 134, 8));
        m_labels[i]->setText(QString::fromLatin1(labelTexts[i]));
        // Drawn onto the picture instead (paintEvent).
        m_labels[i]->hide();
    }
    m_help = makeControl<QPushButton>(this, kHelp, pixels(198, 236, 50, 14));
    m_help->setText(QStringLiteral("Help"));

    layOut();
    setTextIfAny(m_ok, "IDS_TEXT_OK", 1001);
    setTextIfAny(m_cancel, "IDS_TEXT_CANCEL", 1002);
    setTextIfAny(m_labels[0], "IDS_TEXT_VENDOR_COLON", 1003);
    setTextIfAny(m_labels[1], "IDS_TEXT_HANDSET_COLON", 1004);
    setTextIfAny(m_labels[2], "IDS_TEXT_INTERFACE_COLON", 1005);
    setTextIfAny(m_help, "IDS_TEXT_HELP", 1007);

    fillVendors();
    // With one entry or none there is nothing to choose, so the box is disabled.
    m_handsets->setEnabled(m_handsets->count() > 1);
    m_interfaces->setEnabled(m_interfaces->count() > 1);
    if (m_config.SelectionComplete()) {
        // Handset and interface are read before any handler runs, because the handlers end in a
        // Select with a null interface, which would lose the earlier choice.
        HANDSET_INFO* handset = m_config.SelectedHandset();
        INTERFACE_INFO* chosen = m_config.SelectedInterface();
        m_config.selectedVendorName = handset->vendorName;
        m_vendors->setCurrentIndex(m_vendors->findText(qText(m_config.SelectedVendor()->displayName)));
        onVendorChange();
        // The item data is the handset's index in the config's vector, and the pointer difference
        // gives that index.
        m_handsets->setCurrentIndex(m_handsets->findData(int(handset - m_config.handsets.data())));
        onHandsetChange();
        m_interfaces->setCurrentIndex(m_interfaces->findData(chosen->number));
        onInterfaceChange();
    }
    // A single vendor is chosen for the user, but only when no vendor name is set yet.
    if (m_vendors->count() == 1 && m_config.selectedVendorName.empty()) {
        m_vendors->setCurrentIndex(0);
        onVendorChange();
    }
    updateOk();
    // OK still needs a vendor name when the vendor row is hidden, and the user can no longer
    // supply it here.
    if (m_config.hideVendorSelection) {
        m_labels[0]->hide();
        m_vendors->hide();
    }

    // activated fires for the user's own choice and not for setCurrentIndex. That is why code that
    // sets an index calls the handler itself, and why refilling a box does not set off further
    // calls.
    connect(m_vendors, qOverload<int>(&QComboBox::activated), this, [this] { onVendorChange(); });
    connect(m_handsets, qOverload<int>(&QComboBox::activated), this, [this] { onHandsetChange(); });
    connect(m_interfaces, qOverload<int>(&QComboBox::activated), this, [this] { onInterfaceChange(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { onOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_help, &QPushButton::clicked, this, [this] { onHelp(); });
}

// Places the controls in three steps, each working on the result of the one before: the picture's
// size, the configured point for the group, and the configured button rectangles.
void CSelectDlg::layOut()
{
    m_background.load(qText(m_config.selectionBitmapFile));
    QWidget* group[] = {m_labels[0], m_vendors, m_labels[1], m_handsets, m_labels[2], m_interfaces};
    // Only a picture larger than 320 by 240 in both directions sets the dialog's size. The
    // controls move by the growth, which keeps their distance from the lower right corner: 100
    // pixels wider and 50 higher moves them 100 right and 50 down.
    if (!m_background.isNull() && m_background.width() > 320 && m_background.height() > 240) {
        const QSize before = size();
        setFixedSize(m_background.size());
        const QPoint shift(width() - before.width(), height() - before.height());
        for (QWidget* widget : group)
            widget->move(widget->pos() + shift);
        m_ok->move(m_ok->pos() + shift);
        m_cancel->move(m_cancel->pos() + shift);
    }
    // A negative coordinate means that no point is configured. Otherwise the vendor label goes to
    // the point and the other five follow by the same shift, so the spacing stays.
    const InstallPoint point = m_config.selectionGroupPoint;
    if (point.x >= 0 && point.y >= 0) {
        const QPoint shift = QPoint(point.x, point.y) - m_labels[0]->pos();
        for (QWidget* widget : group)
            widget->move(widget->pos() + shift);
    }
    // These rectangles replace whatever place the buttons had until now.
    m_help->setGeometry(rectOf(m_config.helpButton));
    m_ok->setGeometry(rectOf(m_config.okButton));
    m_cancel->setGeometry(rectOf(m_config.cancelButton));
    m_help->setVisible(m_help->width() > 0 && m_help->height() > 0);
}

void CSelectDlg::fillVendors()
{
    m_vendors->clear();
    std::vector<std::string> names;
    std::vector<std::string> keys;
    for (const VENDOR_INFO& vendor : m_config.vendors) {
        names.push_back(vendor.displayName);
        keys.push_back(vendor.name);
    }
    for (int index : DisplayOrder(names, keys, m_config.leadingKeys, m_config.trailingKeys))
        m_vendors->addItem(qText(names[std::size_t(index)]), index);
    // A combo box selects the first item added to it while empty, so the selection is taken back
    // to show that nothing is chosen.
    m_vendors->setCurrentIndex(-1);
}

void CSelectDlg::onVendorChange()
{
    const int index = m_vendors->currentIndex();
    if (index < 0)
        return;
    m_config.selectedVendorName = m_config.vendors[std::size_t(m_vendors->itemData(index).toInt())].name;
    fillHandsets(m_config.selectedVendorName);
    updateOk();
}

// Handsets without interfaces are left out, as no choice could be completed with them. The three
// vectors run in parallel: DisplayOrder gives a position in them, and candidates turns it into the
// index in the config.
void CSelectDlg::fillHandsets(const std::string& vendor)
{
    m_handsets->clear();
    std::vector<int> candidates;
    std::vector<std::string> names;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < m_config.handsets.size(); ++i) {
        const HANDSET_INFO& handset = m_config.handsets[i];
        if (handset.vendorName == vendor && !handset.interfaces.empty()) {
            candidates.push_back(int(i));
            names.push_back(handset.displayName);
            keys.push_back(handset.key);
        }
    }
    for (int at : DisplayOrder(names, keys, m_config.leadingKeys, m_config.trailingKeys))
        m_handsets->addItem(qText(names[std::size_t(at)]), candidates[std::size_t(at)]);
    m_handsets->setEnabled(m_handsets->count() > 1);
    if (m_handsets->count() == 1) {
        m_handsets->setCurrentIndex(0);
        fillInterfaces(m_config.handsets[std::size_t(candidates.front())].key);
    } else {
        // No handset is chosen yet. The empty key clears the interface box, which also leaves the
        // config without an interface and OK disabled.
        m_handsets->setCurrentIndex(-1);
        fillInterfaces({});
    }
    // For a single handset this stores its key and fills the interfaces again, now that
    // onInterfaceChange can look the handset up by that key. Without a current handset it only
    // clears the tips.
    onHandsetChange();
}

void CSelectDlg::onHandsetChange()
{
    setTips({});
    const int index = m_handsets->currentIndex();
    if (index < 0)
        return;
    const HANDSET_INFO& handset = m_config.handsets[std::size_t(m_handsets->itemData(index).toInt())];
    m_config.selectedHandsetKey = handset.key;
    fillInterfaces(handset.key);
    // Set after fillInterfaces, because that runs onInterfaceChange, which clears the tips or puts
    // the interface's own there.
    setTips(qText(handset.tip));
    updateOk();
}

// The tasks adapt the catalogue before it is read, so their changes show in the box. The handset
// is looked up after that for the same reason. Interfaces not marked as listed are skipped, and a
// single one left is chosen at once.
void CSelectDlg::fillInterfaces(const std::string& handsetKey)
{
    if (m_tasks)
        m_tasks->AdaptCatalogue(m_config, 1);
    m_interfaces->clear();
    if (HANDSET_INFO* handset = handsetKey.empty() ? nullptr : m_config.FindHandset(handsetKey)) {
        for (const INTERFACE_INFO& info : handset->interfaces) {
            if (info.listed)
                m_interfaces->addItem(qText(info.displayName), info.number);
        }
    }
    m_interfaces->setEnabled(m_interfaces->count() > 1);
    m_interfaces->setCurrentIndex(m_interfaces->count() == 1 ? 0 : -1);
    onInterfaceChange();
}

// The interface is first set to null and then to the entry whose number matches the item data. An
// empty box or one without a choice therefore leaves the handset without an interface, and
// updateOk disables OK.
void CSelectDlg::onInterfaceChange()
{
    setTips({});
    HANDSET_INFO* handset = m_config.FindHandset(m_config.selectedHandsetKey);
    m_config.Select(handset, nullptr);
    const int index = m_interfaces->currentIndex();
    if (index >= 0 && handset) {
        const int number = m_interfaces->itemData(index).toInt();
        for (INTERFACE_INFO& info : handset->interfaces) {
            if (info.number == number) {
                m_config.Select(handset, &info);
                setTips(qText(info.tip));
            }
        }
    }
    updateOk();
}

void CSelectDlg::updateOk()
{
    m_ok->setEnabled(!m_config.selectedVendorName.empty() && !m_config.selectedHandsetKey.empty()
        && m_config.SelectedInterface() != nullptr);
}

// The dialog and its three boxes share one tip, so it shows wherever the mouse rests among them.
void CSelectDlg::setTips(const QString& text)
{
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_vendors),
             static_cast<QWidget*>(m_handsets), static_cast<QWidget*>(m_interfaces)})
        widget->setToolTip(text);
}

// Goes from the tasks to the warning to the disc. A return on the way leaves the dialog open for
// another choice, except after a disc change, which has already closed it with its own result.
void CSelectDlg::onOk()
{
    INTERFACE_INFO* chosen = m_config.SelectedInterface();
    if (!chosen)
        return;
    if (m_tasks) {
        // Has to come before the loop, since it decides from the choice which tasks are enabled.
        m_tasks->ApplySelection(m_config);
        std::vector<CInstallTask*> enabled;
        for (int i = 0; i < m_tasks->Count(); ++i) {
            if (m_tasks->At(i)->IsEnabled())
                enabled.push_back(m_tasks->At(i));
        }
        if (enabled.empty())
            return;
        // When the unlisted task is the only one left, it runs right here and the dialog stays
        // open.
        if (enabled.size() == 1 && enabled.front()->SectionName() == kNotListedSection) {
            enabled.front()->Install();
            return;
        }
        // A text of blanks counts as no warning. Cancel goes back to the dialog with the choice
        // kept.
        const std::string warning
            = m_tasks->DriverTask() ? TrimWhite(m_tasks->DriverTask()->WarningText()) : std::string();
        if (!warning.empty()) {
            compat::ui::MessageBoxRequest request;
            request.text = compat::utf8ToUtf16(warning);
            request.caption = compat::utf8ToUtf16(LookupText("IDS_APPNAME", 200));
            request.style = MB_OKCANCEL | MB_ICONWARNING;
            if (compat::ui::MessageBoxService::current().show(request) == IDCANCEL)
                return;
        }
    }
    // A negative index means the interface is tied to no disc, and both checks below are passed
    // over. With a program name set, a disc change is offered, and the dialog ends with
    // kDiscChange only if PromptChangeDisc succeeds.
    const int disc = m_config.DiscIndexOf(*chosen);
    if (disc >= 0 && !m_config.IsDiscPresent(disc, "") && !m_program.empty()) {
        if (PromptChangeDisc(m_config, disc, m_program))
            done(kDiscChange);
        return;
    }
    if (disc >= 0 && !m_config.IsDiscPresent(disc, "")) {
        // Changing discs is not offered by this installer: say which disc it needs.
        compat::ui::MessageBoxRequest request;
        request.text = compat::utf8ToUtf16(
            FillText(LookupText("IDS_MSG_INSERT_DISC", 319), {m_config.discs[std::size_t(disc)].prompt}));
        request.caption = compat::utf8ToUtf16(LookupText("IDS_APPNAME", 200));
        request.style = MB_OK | MB_ICONWARNING;
        compat::ui::MessageBoxService::current().show(request);
        return;
    }
    accept();
}

void CSelectDlg::onHelp()
{
    if (FileExists(m_config.helpFile))
        ShellExecute(nullptr, u"open", compat::utf8ToUtf16(m_config.helpFile).c_str(), nullptr, nullptr, 1);
}

// Draws the text six times in white, each time one pixel off, and then once in black on top. The
// white rim keeps it readable on a dark part of the picture.
void CSelectDlg::drawLabel(QPainter& painter, QLabel* label)
{
    const QRect where = label->geometry();
    const QString text = label->text();
    painter.setPen(Qt::white);
    for (const QPoint offset : {QPoint(-1, -1), QPoint(-1, 0), QPoint(0, -1), QPoint(1, 1), QPoint(1, 0), QPoint(0, 1)})
        painter.drawText(where.translated(offset), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.setPen(Qt::black);
    painter.drawText(where, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Works from back to front: ground, picture, then the label texts, which the picture would
// otherwise cover.
void CSelectDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without its picture the dialog is white, as its controls' ground.
    painter.fillRect(rect(), Qt::white);
    if (!m_background.isNull())
        painter.drawImage(0, 0, m_background);
    painter.setFont(font());
    if (!m_config.hideVendorSelection)
        drawLabel(painter, m_labels[0]);
    drawLabel(painter, m_labels[1]);
    drawLabel(painter, m_labels[2]);
}

} // namespace setup
