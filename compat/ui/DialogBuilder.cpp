#include "compat/ui/DialogBuilder.h"

#include "compat/ui/CWnd.h"
#include "compat/ui/ControlNotifier.h"
#include "compat/ui/FontConfiguration.h"
#include "compat/ui/ListTypeToFind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>

namespace compat::ui {

namespace {

// Up to four dot-separated fields of up to three digits, each at most 255;
// a field may be blank, but two dots never meet.
class AddressValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        const QStringList fields = input.split(QLatin1Char('.'));
        // A dot typed after the one a third digit added is swallowed.
        if (fields.size() > 4 || input.contains(QStringLiteral("..")))
            return Invalid;
        for (const QString& field : fields) {
            if (field.size() > 3)
                return Invalid;
            for (QChar c : field) {
                if (!c.isDigit() || c.unicode() > u'9')
                    return Invalid;
            }
            if (!field.isEmpty() && field.toInt() > 255)
                return Invalid;
        }
        return Acceptable;
    }
};

// The dialog font's average character width and height at 96 dpi.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
// The height of the UI font the templates were laid out for (9 points at
// 96 dpi); a larger UI font grows every dialog by the same ratio, so texts
// keep fitting. Dialogs never shrink below their design size.
constexpr int kDesignFontPixels = 12;
constexpr int kMaxScalePercent = 300;

int mulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// The UI font's height against the design's, in percent.
int scalePercent()
{
    // The first metric: the configuration being loaded ahead is not loaded twice.
    awaitFontConfigurationLoad();
    const int pixels = QFontInfo(QGuiApplication::font()).pixelSize();
    return std::clamp(mulDiv(pixels, 100, kDesignFontPixels), 100, kMaxScalePercent);
}

int scaled(int pixels, int percent)
{
    return mulDiv(pixels, percent, 100);
}

QFont dialogFont(const compat::DialogTemplate& dialog)
{
    QString family = toQString(dialog.fontName);
    if (family.isEmpty() || family == QStringLiteral("MS Sans Serif") || family == QStringLiteral("MS Shell Dlg")
        || family == QStringLiteral("Arial") || family == QStringLiteral("Tahoma"))
        family = QStringLiteral("Liberation Sans");
    QFont font(family);
    // Points at 96 dpi, in pixels, so the font follows the UI font's size
    // only, as the units do.
    font.setPixelSize(scaled(mulDiv(dialog.fontPoints > 0 ? dialog.fontPoints : 8, 96, 72), scalePercent()));
    return font;
}

} // namespace

QRect dialogUnitsToPixels(int x, int y, int width, int height)
{
    const int percent = scalePercent();
    return QRect(scaled(mulDiv(x, kBaseX, 4), percent), scaled(mulDiv(y, kBaseY, 8), percent),
        scaled(mulDiv(width, kBaseX, 4), percent), scaled(mulDiv(height, kBaseY, 8), percent));
}

QWidget* createControl(QWidget* parent, const compat::DialogControl& c)
{
    using compat::ControlKind;
    const QString text = toQString(c.text);
    QWidget* w = nullptr;
    switch (c.kind) {
    case ControlKind::Static:
    case ControlKind::Icon:
    case ControlKind::Picture: {
        auto* label = new QLabel(text, parent);
        // A static shows its text as it is: a file or contact name that
        // looks like markup must not be drawn as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(c.kind == ControlKind::Static && !c.hasStyle(compat::ControlStyle::NoWrap));
        label->setAlignment(Qt::AlignTop
            | (c.hasStyle(compat::ControlStyle::Center)
                    ? Qt::AlignHCenter
                    : (c.hasStyle(compat::ControlStyle::Right) ? Qt::AlignRight : Qt::AlignLeft)));
        if (c.hasStyle(compat::ControlStyle::Notify))
            label->setProperty("verdigo.notify", true);
        w = label;
        break;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        // The default button is fixed by the template; focus does not move it.
        button->setAutoDefault(false);
        button->setDefault(c.hasStyle(compat::ControlStyle::Default));
        w = button;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, parent);
        box->setTristate(c.hasStyle(compat::ControlStyle::ThreeState));
        w = box;
        break;
    }
    case ControlKind::Radio:
        w = new QRadioButton(text, parent);
        break;
    case ControlKind::GroupBox:
        w = new QGroupBox(text, parent);
        break;
    case ControlKind::Edit:
        if (c.hasStyle(compat::ControlStyle::MultiLine)) {
            auto* edit = new QPlainTextEdit(text, parent);
            edit->setReadOnly(c.hasStyle(compat::ControlStyle::ReadOnly));
            w = edit;
        } else {
            auto* edit = new QLineEdit(text, parent);
            if (c.hasStyle(compat::ControlStyle::Password))
                edit->setEchoMode(QLineEdit::Password);
            if (c.hasStyle(compat::ControlStyle::Number))
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            edit->setReadOnly(c.hasStyle(compat::ControlStyle::ReadOnly));
            w = edit;
        }
        break;
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.hasStyle(compat::ControlStyle::DropDown) || c.hasStyle(compat::ControlStyle::Simple));
        w = combo;
        break;
    }
    case ControlKind::ListBox:
        w = new QListWidget(parent);
        break;
    case ControlKind::ListView: {
        QTreeWidget* list = newListViewTree(parent);
        list->setProperty("verdigo.listview", true);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(c.hasStyle(compat::ControlStyle::SingleSel) ? QAbstractItemView::SingleSelection
                                                                           : QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setHeaderHidden(c.hasStyle(compat::ControlStyle::NoColumnHeader));
        w = list;
        break;
    }
    case ControlKind::TreeView: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        w = tree;
        break;
    }
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        w = bar;
        break;
    }
    case ControlKind::Slider:
        w = new QSlider(c.hasStyle(compat::ControlStyle::Vert) ? Qt::Vertical : Qt::Horizontal, parent);
        break;
    case ControlKind::Spin: {
        auto* spin = new QScrollBar(Qt::Vertical, parent);
        spin->setInvertedControls(true);
        spin->setProperty("verdigo.spin", true);
        w = spin;
        break;
    }
    case ControlKind::ScrollBar:
        w = new QScrollBar(c.hasStyle(compat::ControlStyle::Vert) ? Qt::Vertical : Qt::Horizontal, parent);
        break;
    case ControlKind::DateTime:
        w = new QDateTimeEdit(parent);
        break;
    case ControlKind::IpAddress: {
        auto* edit = new QLineEdit(parent);
        edit->setProperty("verdigo.ipaddress", true);
        edit->setValidator(new AddressValidator(edit));
        // A third digit moves on to the next field, as in the system's control.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            const int before = edit->property("verdigo.ipaddress.length").toInt();
            edit->setProperty("verdigo.ipaddress.length", static_cast<int>(text.size()));
            const qsizetype fields = text.count(QLatin1Char('.')) + 1;
            const qsizetype lastDot = text.lastIndexOf(QLatin1Char('.'));
            if (text.size() > before && fields < 4 && edit->cursorPosition() == text.size()
                && text.size() - lastDot - 1 == 3) {
                edit->setText(text + QLatin1Char('.'));
                edit->setProperty("verdigo.ipaddress.length", static_cast<int>(text.size() + 1));
            }
        });
        w = edit;
        break;
    }
    case ControlKind::RichEdit:
        w = new QTextEdit(text, parent);
        break;
    case ControlKind::Custom:
        w = new QWidget(parent);
        break;
    }
    if (c.id != compat::kStaticControlId)
        setControlId(w, c.id);
    if (c.hasStyle(compat::ControlStyle::Group))
        w->setProperty("verdigo.group", true);
    w->setGeometry(dialogUnitsToPixels(c.x, c.y, c.width, c.height));
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // The template's height is the dropped-down list's; the box keeps its own.
        QRect r = w->geometry();
        r.setHeight(combo->sizeHint().height());
        w->setGeometry(r);
    }
    if (c.hasStyle(compat::ControlStyle::Disabled))
        w->setEnabled(false);
    w->setVisible(!c.hasStyle(compat::ControlStyle::Hidden));
    if (c.kind == compat::ControlKind::GroupBox)
        w->lower();
    wireNotifications(w);
    return w;
}

QWidget* createControlAt(QWidget* parent, const compat::DialogControl& control, const QRect& pixels)
{
    QWidget* w = createControl(parent, control);
    if (w)
        w->setGeometry(pixels);
    return w;
}

QWidget* createControlAt(QWidget* parent, compat::DialogControl control, std::uint32_t style, const RECT& rect)
{
    if (!(style & WS_VISIBLE))
        control.addStyle(compat::ControlStyle::Hidden);
    if (style & WS_DISABLED)
        control.addStyle(compat::ControlStyle::Disabled);
    return createControlAt(parent, control, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

bool buildFromTemplate(QWidget* window, const compat::DialogTemplate& dialog)
{
    if (!window || window->property("verdigo.built").toBool())
        return false;
    window->setProperty("verdigo.built", true);
    window->setFont(dialogFont(dialog));
    const QRect size = dialogUnitsToPixels(0, 0, dialog.width, dialog.height);
    window->resize(size.size());
    // A child template (a form view, a page) takes the size its parent
    // gives it, though it is built before it has one.
    if (!dialog.hasStyle(compat::ControlStyle::Resizable) && !dialog.hasStyle(compat::ControlStyle::ThickFrame)
        && !dialog.hasStyle(compat::ControlStyle::Child) && window->isWindow())
        window->setFixedSize(size.size());
    if (!dialog.caption.empty())
        window->setWindowTitle(toQString(dialog.caption));
    for (const auto& control : dialog.controls)
        createControl(window, control);
    return true;
}

} // namespace compat::ui
