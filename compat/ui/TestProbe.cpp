/*
 * Lets another process read and drive the program's Qt windows by text commands. The window made
 * by startIfAsked takes WM_COPYDATA requests in probeProc; TestProbe::handle turns the JSON into
 * positional fields, dispatch picks a command by name and field count, and its text answer goes
 * back as JSON in a second WM_COPYDATA. TestProbe::request and readAnswer are the asker's ends of
 * the same two formats, so a change on one side needs the other. Reads run at once, while clicks
 * and posted commands run from a timer after the reply.
 */
#include "compat/ui/TestProbe.h"

#include "compat/ui/CListCtrl.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/ControlClasses.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace compat::ui {

namespace {

struct Box
{
    int answer;
    UINT style;
    std::u16string text;
};

// Records every box and answers it without showing anything.
class RecordingBoxes : public MessageBoxService
{
public:
    int show(const MessageBoxRequest& request) override
    {
        // A scripted answer serves one box, oldest first; with none left the box gets the default
        // for its style. The script is not checked against the buttons in the style, so it has to
        // name an answer the caller expects.
        int answer = compat::defaultMessageBoxAnswer(request.style);
        if (!m_script.empty()) {
            answer = m_script.front();
            m_script.pop_front();
        }
        m_boxes.push_back({answer, request.style, request.text});
        return answer;
    }

    // Grows with each box and is not cleared, so the boxes command lists them from the start of
    // the run.
    std::vector<Box> m_boxes;
    std::deque<int> m_script;
};

// One object for the process: startIfAsked installs it as the message box service, and dispatch
// lists and scripts that same object.
RecordingBoxes& boxes()
{
    static RecordingBoxes service;
    return service;
}

// Marks the probe posted to itself, and the last one its window took: every
// message posted on this thread before a mark was handled before it.
struct Marks
{
    // Null until startIfAsked has made the window; the mark command answers with an error until
    // then.
    HWND probe = nullptr;
    // Raised after a post succeeded, so the number of a failed mark is given out again.
    unsigned long long posted = 0;
    unsigned long long reached = 0;
};

Marks& marks()
{
    static Marks state;
    return state;
}

constexpr UINT kProbeMark = WM_APP + 0x3F1;

// Keeps a field free of the tabs and newlines that separate fields and rows in the text answers.
// The backslash is doubled too, or unescape could not tell a real backslash followed by t from a
// tab.
std::string escape(const QString& text)
{
    std::string out;
    for (char c : text.toStdString()) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to join with and is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Other characters after a backslash stand for themselves, which is how a doubled
        // backslash becomes one again.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Gives one part more than there are separators, empty ones included: "a,,b" split on a comma
// gives "a", "" and "b", and an empty text gives one empty part. Columns therefore keep their
// places when a cell is empty.
std::vector<std::string> splitOn(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// A JSON request back into the fields the commands take, in their order.
std::optional<std::vector<std::string>> requestFields(std::string_view json)
{
    QJsonParseError error{};
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    // A JSON document may also be an array, which has no named fields to read.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Missing keys and values of another type read as an empty text here and as 0 in id, so they
    // are not errors at this point; dispatch judges the fields.
    const auto text = [&](const char* key) { return object.value(QLatin1String(key)).toString().toStdString(); };
    const auto id = [&] { return std::to_string(object.value(QLatin1String("id")).toInt()); };
    const std::string command = text("command");
    std::vector<std::string> fields{command};
    if (command == "answer" || command == "marked") {
        fields.push_back(id());
    } else if (command == "timers") {
        fields.push_back(text("window"));
    } else if (command == "grab") {
        fields.push_back(text("window"));
        fields.push_back(text("name"));
    } else if (command != "windows" && command != "boxes" && command != "mark") {
        fields.push_back(text("window"));
        fields.push_back(id());
        // Tests for the key and not for an empty value: typing an empty text must still give the
        // four fields dispatch wants for "type".
        if (object.contains(QLatin1String("text")))
            fields.push_back(text("text"));
        // At most one flag is added, and "double" wins over "last". With no text the flag moves up
        // to fourth place, which is where the items command looks for "last".
        if (object.value(QLatin1String("double")).toBool())
            fields.emplace_back("double");
        else if (object.value(QLatin1String("last")).toBool())
            fields.emplace_back("last");
    }
    return fields;
}

// The text answer ("ok" and tab-separated rows, or "error <why>") as JSON.
std::string answerJson(const std::string& text)
{
    const auto lines = splitOn(text, '\n');
    QJsonObject answer;
    // Success needs a first line of exactly "ok". For a failure that first line alone is passed
    // on, without its "error " prefix.
    if (lines.empty() || lines.front() != "ok") {
        const std::string why = lines.empty() ? std::string() : lines.front();
        answer.insert(QLatin1String("ok"), false);
        answer.insert(QLatin1String("error"), QString::fromStdString(why.starts_with("error ") ? why.substr(6) : why));
    } else {
        QJsonArray rows;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // Answers with rows end in a newline, which splitOn turns into an empty last line.
            if (lines[i].empty())
                continue;
            QJsonArray row;
            // Splitting comes before unescaping; the other way round, a tab inside a window title
            // would start a new column.
            for (const auto& field : splitOn(lines[i], '\t'))
                row.append(QString::fromStdString(unescape(field)));
            rows.append(row);
        }
        answer.insert(QLatin1String("ok"), true);
        answer.insert(QLatin1String("rows"), rows);
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// Declared ahead because TestProbe::handle calls it before its body, which stands in the second
// unnamed namespace.
std::string dispatch(const std::vector<std::string>& fields);

bool number(const std::string& text, int& value)
{
    // The whole text has to be a number that fits an int: "12x" stops before the end and "" has no
    // digits, so both fail. value may still have changed on failure ("12x" leaves 12), so callers
    // use it after a true result.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

std::string rectText(const QWidget* widget)
{
    // Screen position and size of the widget itself; for a top-level window the frame is left out,
    // since both mapToGlobal(0, 0) and size() leave it out.
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + ","
        + std::to_string(r.height());
}

QString widgetText(const QWidget* widget)
{
    if (widget->isWindow())
        return widget->windowTitle();
    const ControlClass* kind = controlClassOf(widget);
    if (kind && kind->text)
        return kind->text(widget);
    // A widget that paints its own text names it for accessibility.
    return widget->accessibleName();
}

// The shown window with that title; the newest when several have it.
QWidget* findWindow(const std::string& title)
{
    const QString wanted = QString::fromStdString(title);
    QWidget* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == wanted)
            found = window;
    }
    return found;
}

// Sends the events straight to the widget, so they are handled before this returns and the real
// pointer does not move. at is in target's own coordinates. A release carries no buttons because
// Qt reports the state after the event, and a double click is press, release, double click,
// release, the order Qt widgets expect.
void mouseClick(QWidget* target, QPoint at, bool twice)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (twice) {
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

// Runs after the answer went out: the action may open a modal window.
void later(QWidget* widget, std::function<void(QWidget*)> action)
{
    // The widget may be destroyed before the timer fires; the guard is null by then and the action
    // is dropped. qApp as context runs the action in the application's thread.
    QPointer<QWidget> guard(widget);
    QTimer::singleShot(0, qApp, [guard, action = std::move(action)] {
        if (guard)
            action(guard.data());
    });
}

// Every row of a model, depth first.
void collectRows(const QAbstractItemModel* model, const QModelIndex& parent, std::vector<QModelIndex>& rows)
{
    // Walks the model and not the view, so rows under collapsed parents are listed too. A parent
    // comes before its children.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows.push_back(index);
        collectRows(model, index, rows);
    }
}

// Shown views with that id (several panes may each hold one), in the
// window's order.
std::vector<QAbstractItemView*> viewsWithId(QWidget* window, int id)
{
    std::vector<QAbstractItemView*> views;
    for (auto* view : window->findChildren<QAbstractItemView*>())
        if (view->isVisible() && controlId(view) == id)
            views.push_back(view);
    return views;
}

std::vector<QAbstractItemView*> itemViews(QWidget* window, int id)
{
    std::vector<QAbstractItemView*> views;
    // Id 0 means no particular control and gives every shown view of the window. With another id,
    // shown views that carry it come first.
    if (id != 0) {
        views = viewsWithId(window, id);
        if (!views.empty())
            return views;
        // No shown view has the id itself, so it may name a container: the views inside it are
        // taken then, shown or not.
        QWidget* control = findControl(window, id);
        if (auto* view = qobject_cast<QAbstractItemView*>(control))
            views.push_back(view);
        else if (control)
            for (auto* inner : control->findChildren<QAbstractItemView*>())
                views.push_back(inner);
        return views;
    }
    for (auto* view : window->findChildren<QAbstractItemView*>())
        if (view->isVisible())
            views.push_back(view);
    return views;
}

// The list control that owns the view, when it is one.
const CListCtrl* ownerList(const QAbstractItemView* view)
{
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        const auto* list = dynamic_cast<const CListCtrl*>(CWnd::fromWidget(w));
        // Being inside a list control is not enough. The view must be the control's own, or
        // ShownText would be asked about rows of a different view.
        if (list && static_cast<const QAbstractItemView*>(list->control()) == view)
            return list;
    }
    return nullptr;
}

// What a person reads in the cell: lists that draw their own texts keep
// none in the model, so their control is asked.
QString cellText(const QModelIndex& row, int column, const CListCtrl* list = nullptr)
{
    const QString text = row.sibling(row.row(), column).data(Qt::DisplayRole).toString();
    // The control is asked just for top-level rows, because ShownText takes a plain row number and
    // a nested row's number counts within its parent.
    if (!text.isEmpty() || !list || row.parent().isValid())
        return text;
    return QString::fromStdU16String(list->ShownText(row.row(), column));
}

std::string listWindows()
{
    std::string out = "ok\n";
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        out += "window\t" + escape(window->windowTitle()) + "\t" + window->metaObject()->className() + "\t"
            + rectText(window) + "\t" + (window->isEnabled() ? "1" : "0") + "\n";
        for (QWidget* child : window->findChildren<QWidget*>()) {
            const int id = controlId(child);
            // Id 0 marks a child without a control id. The window() test drops children of dialogs
            // parented to this window: findChildren returns them as well, but they belong to the
            // dialog's own row.
            if (id == 0 || !child->isVisibleTo(window) || child->window() != window)
                continue;
            out += "control\t" + std::to_string(id) + "\t" + child->metaObject()->className() + "\t"
                + escape(widgetText(child)) + "\t" + rectText(child) + "\t" + (child->isEnabled() ? "1" : "0") + "\n";
        }
    }
    return out;
}

std::string listItems(QWidget* window, int id, bool lastView)
{
    const auto views = itemViews(window, id);
    if (views.empty())
        return "error no list or tree " + std::to_string(id);
    std::string out = "ok\n";
    // One view is read even when several match: the first, or the last when asked, so that two
    // panes with the same id can be told apart.
    QAbstractItemView* view = lastView ? views.back() : views.front();
    std::vector<QModelIndex> rows;
    collectRows(view->model(), QModelIndex(), rows);
    const int columns = view->model()->columnCount();
    const CListCtrl* list = ownerList(view);
    for (const QModelIndex& row : rows) {
        // The row index is the one at column 0, so a row counts as selected when its first cell
        // is.
        const bool selected = view->selectionModel() && view->selectionModel()->isSelected(row);
        out += std::string("item\t") + (selected ? "1" : "0");
        for (int column = 0; column < columns; ++column)
            out += "\t" + escape(cellText(row, column, list));
        out += "\n";
    }
    return out;
}

// A row's first-column texts from the top of its tree, joined by "/".
QString rowPath(const QModelIndex& row)
{
    QString path = row.data(Qt::DisplayRole).toString();
    // For a row "B" under "A" the path starts as "B" and the loop puts "A/" in front of it.
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
        path = up.data(Qt::DisplayRole).toString() + u'/' + path;
    return path;
}

// The first row with a cell of that text, scrolled into view; an error when
// there is none or a person could not see it. A text no cell has that holds
// a "/" is a path of rows ("Videos/[Downloads from Handset]"), for rows of
// one name under several parents.
std::string findRow(QWidget* window, int id, const std::string& text, bool lastView, QAbstractItemView*& found,
    QPersistentModelIndex& cell)
{
    const QString wanted = QString::fromStdString(text);
    auto views = itemViews(window, id);
    // Two trees may both hold the text (the sidebar's PC and handset
    // sides); "last" looks in the later one first.
    if (lastView)
        std::reverse(views.begin(), views.end());
    const bool path = wanted.contains(u'/');
    // The first pass compares cells in all the views and the second compares row paths, so a cell
    // that really contains a slash wins over a path. For "A/B" with no such cell, the second pass
    // finds row "B" under "A". A text without a slash gets the first pass only.
    for (int byPath = 0; byPath < (path ? 2 : 1); ++byPath) {
        for (QAbstractItemView* view : views) {
            std::vector<QModelIndex> rows;
            collectRows(view->model(), QModelIndex(), rows);
            const int columns = view->model()->columnCount();
            const CListCtrl* list = ownerList(view);
            for (const QModelIndex& row : rows) {
                for (int column = 0; column < columns; ++column) {
                    if (byPath ? column != 0 || rowPath(row) != wanted : cellText(row, column, list) != wanted)
                        continue;
                    cell = QPersistentModelIndex(row.sibling(row.row(), column));
                    // A row a person cannot see yet (a pane still laid out at
                    // no height) cannot be clicked: the asker tries again.
                    view->scrollTo(cell);
                    // Both rectangles are in viewport coordinates, and the centre is the point
                    // clickItem aims at. The first match decides: when it is off screen, the
                    // search ends with the error and does not go on to another match.
                    if (!view->viewport()->rect().contains(view->visualRect(cell).center()))
                        return "error item \"" + text + "\" is not on screen";
                    found = view;
                    return {};
                }
            }
        }
    }
    return "error no item \"" + text + "\"";
}

std::string clickItem(QWidget* window, int id, const std::string& text, bool twice, bool lastView)
{
    QAbstractItemView* view = nullptr;
    // Persistent, because rows may be added or moved between the answer and the click. Qt keeps it
    // on the same cell, or makes it invalid when the cell is removed.
    QPersistentModelIndex cell;
    if (std::string error = findRow(window, id, text, lastView, view, cell); !error.empty())
        return error;
    later(view, [cell, twice](QWidget* widget) {
        auto* target = static_cast<QAbstractItemView*>(widget);
        if (!cell.isValid())
            return;
        // Scrolls and measures again, since the view may have moved after findRow looked.
        target->scrollTo(cell);
        mouseClick(target->viewport(), target->visualRect(cell).center(), twice);
    });
    return "ok\n";
}

// Where the row shows on the screen, for a click through the window system.
std::string whereItem(QWidget* window, int id, const std::string& text, bool lastView)
{
    QAbstractItemView* view = nullptr;
    QPersistentModelIndex cell;
    if (std::string error = findRow(window, id, text, lastView, view, cell); !error.empty())
        return error;
    // Cut to the visible part, so that points inside the rectangle lie within the viewport. A cell
    // at 0,40 of 300 by 20 in a viewport of 200 by 100 gives 200 by 20, with the corner then
    // mapped to the screen.
    const QRect r = view->visualRect(cell).intersected(view->viewport()->rect());
    const QPoint at = view->viewport()->mapToGlobal(r.topLeft());
    return "ok\n" + std::to_string(at.x()) + "," + std::to_string(at.y()) + "," + std::to_string(r.width()) + ","
        + std::to_string(r.height()) + "\n";
}

std::string typeText(QWidget* control, const std::string& text)
{
    const ControlClass* kind = controlClassOf(control);
    // type is optional in a control class, and a class without it cannot be typed into. Its result
    // goes back as the answer, so it has to keep to the "ok" or "error" form.
    if (!kind || !kind->type)
        return "error not an edit box";
    return kind->type(control, QString::fromStdString(text));
}

// Letters, digits, "-", "_" and "." only. Without a slash the name cannot lead to another folder,
// and the rule on the first character turns away ".." and hidden files.
bool plainName(const std::string& name)
{
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name) {
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!fine)
            return false;
    }
    return true;
}

std::string grab(QWidget* window, const std::string& name)
{
    const auto root = compat::suiteRoot();
    if (!root)
        return "error VERDIGO_ROOT is not set";
    if (!plainName(name))
        return "error the name is not a plain file name";
    const auto folder = *root / "probe";
    std::error_code error;
    // Takes an error code so that it does not throw. If the folder could not be made, the save
    // below fails and reports it.
    std::filesystem::create_directories(folder, error);
    const auto path = folder / (name + ".png");
    if (!window->grab().save(QString::fromStdString(path.string()), "PNG"))
        return "error the picture could not be saved";
    return "ok\n" + path.string() + "\n";
}

std::string listBoxes()
{
    std::string out = "ok\n";
    for (const Box& box : boxes().m_boxes)
        out += "box\t" + std::to_string(box.answer) + "\t" + std::to_string(box.style) + "\t"
            + escape(toQString(box.text)) + "\n";
    return out;
}

// The window timers set on the window or on a window inside it.
std::string listTimers(QWidget* window)
{
    std::string out = "ok\n";
    for (const auto& [handle, id] : ::WindowTimers()) {
        const CWnd* owner = CWnd::FromHandlePermanent(handle);
        const QWidget* widget = owner ? owner->widget() : nullptr;
        // isAncestorOf stays within one window, so timers of a dialog opened over this window are
        // not listed; ask for them by the dialog's title.
        if (widget && (widget == window || window->isAncestorOf(widget)))
            out += std::string("timer\t") + widget->metaObject()->className() + "\t" + std::to_string(id) + "\n";
    }
    return out;
}

LRESULT probeProc(HWND probe, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kProbeMark) {
        // The mark's number travels in wParam. Taking the larger value means reached can only
        // rise.
        marks().reached = std::max<unsigned long long>(marks().reached, wParam);
        return 0;
    }
    if (message != WM_COPYDATA)
        return DefWindowProc(probe, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    HWND sender = reinterpret_cast<HWND>(wParam);
    // Only a window of the process that sent this may get the answer.
    if (!data || data->dwData != TestProbe::kRequest || !sender || !copyDataSenderTrusted(wParam))
        return 0;
    // Copied by length, because the data has no promised end mark and belongs to the message.
    const std::string request(static_cast<const char*>(data->lpData), data->cbData);
    const std::string answer = TestProbe::handle(request);
    // reply only points into answer, which must live until the send below returns. The const_cast
    // is there because lpData is a plain pointer.
    COPYDATASTRUCT reply{TestProbe::kAnswer, static_cast<DWORD>(answer.size()), const_cast<char*>(answer.data())};
    // An asker that never takes its answer must not hold this thread.
    DWORD_PTR result = 0;
    ::SendMessageTimeout(sender, WM_COPYDATA, reinterpret_cast<WPARAM>(probe), reinterpret_cast<LPARAM>(&reply),
        SMTO_NORMAL, TestProbe::kAnswerTimeoutMs, &result);
    // Says that the request was handled, even when the asker did not take the answer in time.
    return 1;
}

} // namespace

// The process id is part of the name, so an asker can find the probe of one process among several:
// process 1234 has "VerdigoTestProbe 1234".
std::u16string TestProbe::className(DWORD processId)
{
    return u"VerdigoTestProbe " + compat::utf8ToUtf16(std::to_string(processId));
}

// Does nothing unless the variable is exactly "1", and acts once however often it is called. From
// then on RecordingBoxes answers message boxes instead of the service in use before.
void TestProbe::startIfAsked()
{
    static bool started = false;
    const char* asked = std::getenv("VERDIGO_TEST_PROBE");
    if (started || !asked || std::string_view(asked) != "1")
        return;
    started = true;
    MessageBoxService::install(&boxes());
    // No title: the probe is never taken for the program's main window.
    marks().probe = compat::createWindow(className(compat::currentProcessId()), u"", probeProc);
}

std::string TestProbe::handle(std::string_view request)
{
    const auto fields = requestFields(request);
    if (!fields)
        return answerJson("error the request is not a JSON object");
    // dispatch reads fields[0] unchecked; requestFields puts the command there even when it is
    // empty.
    return answerJson(dispatch(*fields));
}

// Turns positional fields into the named keys that requestFields reads back. The branches for
// single commands come first because their second field is not followed by a control id.
std::string TestProbe::request(const std::vector<std::string>& fields)
{
    QJsonObject object;
    if (fields.empty())
        return "{}";
    const std::string& command = fields[0];
    object.insert(QLatin1String("command"), QString::fromStdString(command));
    int id = 0;
    if ((command == "answer" || command == "marked") && fields.size() > 1 && number(fields[1], id)) {
        object.insert(QLatin1String("id"), id);
    } else if (command == "timers" && fields.size() > 1) {
        object.insert(QLatin1String("window"), QString::fromStdString(fields[1]));
    } else if (command == "grab" && fields.size() > 2) {
        object.insert(QLatin1String("window"), QString::fromStdString(fields[1]));
        object.insert(QLatin1String("name"), QString::fromStdString(fields[2]));
    } else if (fields.size() > 2) {
        object.insert(QLatin1String("window"), QString::fromStdString(fields[1]));
        // A text that is no number goes out as -1 and not as 0, since 0 would make itemViews take
        // every shown view of the window.
        object.insert(QLatin1String("id"), number(fields[2], id) ? id : -1);
        if (fields.size() > 3)
            object.insert(QLatin1String("text"), QString::fromStdString(fields[3]));
        // The flag's own name becomes the key, so just the two names requestFields knows are let
        // through.
        if (fields.size() > 4 && (fields[4] == "double" || fields[4] == "last"))
            object.insert(QString::fromStdString(fields[4]), true);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

TestProbe::Answer TestProbe::readAnswer(std::string_view json)
{
    Answer answer;
    QJsonParseError error{};
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        answer.error = "the answer is not a JSON object";
        return answer;
    }
    const QJsonObject object = document.object();
    // A missing key reads as false, an empty text or no rows, so an answer without "ok" counts as
    // a failure.
    answer.ok = object.value(QLatin1String("ok")).toBool();
    answer.error = object.value(QLatin1String("error")).toString().toStdString();
    for (const QJsonValue row : object.value(QLatin1String("rows")).toArray()) {
        std::vector<std::string> fields;
        for (const QJsonValue field : row.toArray())
            fields.push_back(field.toString().toStdString());
        answer.rows.push_back(std::move(fields));
    }
    return answer;
}

namespace {

// The order of the tests matters: commands without a window come first, then those with a window,
// then those with an id, and last those that need the control itself. The field count is part of
// each match, so a known command with a wrong count falls through to a later error.
std::string dispatch(const std::vector<std::string>& fields)
{
    const std::string& command = fields[0];
    if (command == "windows" && fields.size() == 1)
        return listWindows();
    if (command == "boxes" && fields.size() == 1)
        return listBoxes();
    int id = 0;
    if (command == "answer" && fields.size() == 2 && number(fields[1], id)) {
        // Queued for boxes still to come: after "answer 6" and "answer 7" the next box returns 6,
        // the one after it 7, and later ones their defaults.
        boxes().m_script.push_back(id);
        return "ok\n";
    }
    if (command == "mark" && fields.size() == 1) {
        // The asker gets this number back and asks "marked" with it until the probe window has
        // taken the message.
        const unsigned long long mark = marks().posted + 1;
        if (!marks().probe || !::PostMessage(marks().probe, kProbeMark, WPARAM(mark), 0))
            return "error the mark could not be posted";
        marks().posted = mark;
        return "ok\nmark\t" + std::to_string(mark) + "\n";
    }
    // At least, not equal: when mark 4 was reached, a question about mark 3 is answered "ok" as
    // well.
    if (command == "marked" && fields.size() == 2 && number(fields[1], id))
        return marks().reached >= static_cast<unsigned long long>(id) ? "ok\n" : "error not reached yet";
    if (command == "timers" && fields.size() == 2) {
        QWidget* window = findWindow(fields[1]);
        return window ? listTimers(window) : "error no window \"" + fields[1] + "\"";
    }
    if (fields.size() < 3)
        return "error unknown request \"" + command + "\"";
    QWidget* window = findWindow(fields[1]);
    if (!window)
        return "error no window \"" + fields[1] + "\"";
    // Stands before the id is parsed, because the third field of grab is a file name.
    if (command == "grab" && fields.size() == 3)
        return grab(window, fields[2]);
    if (!number(fields[2], id))
        return "error \"" + fields[2] + "\" is not a control id";
    // The item commands run before findControl, so they also work with id 0 and with an id that
    // several panes share.
    if (command == "items" && (fields.size() == 3 || (fields.size() == 4 && fields[3] == "last")))
        return listItems(window, id, fields.size() == 4);
    if (command == "item"
        && (fields.size() == 4 || (fields.size() == 5 && (fields[4] == "double" || fields[4] == "last"))))
        return clickItem(window, id, fields[3], fields.size() == 5 && fields[4] == "double",
            fields.size() == 5 && fields[4] == "last");
    if (command == "where" && (fields.size() == 4 || (fields.size() == 5 && fields[4] == "last")))
        return whereItem(window, id, fields[3], fields.size() == 5);
    if ((command == "command" || command == "send") && fields.size() == 3) {
        CWnd* owner = CWnd::fromWidget(window);
        if (!owner || !owner->m_hWnd)
            return "error the window takes no commands";
        // Sent, so the handler has finished when the answer goes out. A handler that opens a modal
        // window holds the answer back until that window closes; "command" does not wait.
        if (command == "send") {
            ::SendMessage(owner->m_hWnd, WM_COMMAND, WPARAM(id), 0);
            return "ok\n";
        }
        // Posted behind the clicks asked before it: a command must not
        // overtake a click the asker already saw answered.
        later(window, [id](QWidget* target) {
            // The window is looked up again, as its handle may be gone when the timer fires.
            if (CWnd* wnd = CWnd::fromWidget(target); wnd && wnd->m_hWnd)
                ::PostMessage(wnd->m_hWnd, WM_COMMAND, WPARAM(id), 0);
        });
        return "ok\n";
    }
    QWidget* control = findControl(window, id);
    if (!control)
        return "error no control " + fields[2];
    if (command == "type" && fields.size() == 4)
        return typeText(control, fields[3]);
    if (command == "click" && fields.size() == 3) {
        // Tested at the time of asking, so the asker hears of a disabled control instead of
        // getting "ok" for a click without effect.
        if (!control->isEnabled())
            return "error control " + fields[2] + " is disabled";
        later(control, [](QWidget* target) {
            // click() runs the button's own press and release and emits its signals, wherever the
            // button lies. Other controls get mouse events at their centre.
            if (auto* button = qobject_cast<QAbstractButton*>(target))
                button->click();
            else
                mouseClick(target, target->rect().center(), false);
        });
        return "ok\n";
    }
    return "error unknown request \"" + command + "\"";
}

} // namespace

} // namespace compat::ui
