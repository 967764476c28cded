/*
 * Runs the installation on a worker thread and paints its progress as a numbered task list over a
 * picture. The constructor works out title, fonts and pictures; the first show starts the worker.
 * The worker's hooks publish the current task through an atomic pointer and queue cursor changes
 * and repaints to the GUI thread, and its questions are shown there while it waits. When the run
 * ends, a queued onComplete joins the worker, shows the closing message and accepts the dialog.
 * Painting reads task states afresh each time, so a change needs just an update().
 */
#include "setup/cdinstall/ui/CTaskDlg.h"

#include "compat/ui/DialogBuilder.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>

namespace setup {

namespace {

QString taskText(const std::string& text)
{
    return QString::fromStdString(text);
}

// A COLORREF keeps red in the lowest byte, the reverse of the usual RRGGBB notation: 0x0000FF
// becomes QColor(255, 0, 0), pure red.
QColor fromColorRef(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
}

// The status words' texts.
struct StatusText
{
    const char* name;
    int id;
};
// Maps a status to its text key and number. The three statuses for a package that is already there
// share one word, and a status without a word gives a null name, which StatusWord turns into an
// empty string.
StatusText statusText(int status)
{
    switch (status) {
    case kTaskInstalled:
        return {"IDS_INST_OK", 800};
    case kTaskCanceled:
        return {"IDS_INST_CANCELED", 801};
    case kTaskFailed:
        return {"IDS_INST_FAILED", 802};
    case kTaskInstalling:
        return {"IDS_INST_IN_PROGRESS", 803};
    case kTaskChecking:
        return {"IDS_INST_CHECK", 804};
    case kTaskAlreadyInstalled:
    case kTaskPackageNewer:
    case kTaskInstalledNewer:
        return {"IDS_INST_OK_ALREADY_INSTALLED", 805};
    case kTaskNoNeed:
        return {"IDS_INST_OK_NO_NEED_TO_INSTALL", 806};
    default:
        return {nullptr, 0};
    }
}

bool errorStatus(int status)
{
    return status == kTaskCanceled || status == kTaskFailed;
}

// The check mark's place: the number column of a finished row.
constexpr char16_t kCheckMark = u'\u2714';
// Width of the rectangles that names and status words are drawn in; the word's rectangle is the
// name's, moved right by the name column.
constexpr int kListWidth = 640;
constexpr int kButtonMargin = 32;
// Taller than any screen: a larger font shows nothing more.
constexpr int kMaxFontPixels = 4096;

} // namespace

CTaskDlg::CTaskDlg(CInstallConfig& config, CTaskList& tasks, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_config(config)
    , m_tasks(tasks)
{
    setObjectName(QStringLiteral("d129"));
    // The template size and the button places below are in dialog units and hold until the
    // maximized size arrives; resizeEvent then moves OK to the corner.
    resize(compat::ui::dialogUnitsToPixels(0, 0, 283, 209).size());
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(taskText(LookupText("IDS_CDINST_TITLE", 1006)));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("c%1").arg(kOk));
    m_ok->setGeometry(compat::ui::dialogUnitsToPixels(208, 169, 60, 14));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("c%1").arg(kCancel));
    m_cancel->setGeometry(compat::ui::dialogUnitsToPixels(208, 185, 60, 14));
    const std::string ok = LookupText("IDS_TEXT_OK", 1001);
    const std::string cancel = LookupText("IDS_TEXT_CANCEL", 1002);
    // A text missing from the string table falls back to English, so a button is not left blank.
    m_ok->setText(ok.empty() ? QStringLiteral("OK") : taskText(ok));
    m_cancel->setText(cancel.empty() ? QStringLiteral("Cancel") : taskText(cancel));
    for (QPushButton* button : {m_ok, m_cancel}) {
        // Both buttons start disabled and hidden. reject() and closeEvent() ask whether Cancel is
        // enabled, so this state is also what holds the window open during the run.
        button->setEnabled(false);
        button->hide();
    }
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });

    const HANDSET_INFO* handset = m_config.SelectedHandset();
    const INTERFACE_INFO* chosen = m_config.SelectedInterface();
    const VENDOR_INFO* vendor = m_config.SelectedVendor();
    // The title needs the whole selection. If one part is missing it stays empty, and paintEvent
    // then starts the list at the configured point without moving it down.
    if (handset && chosen && vendor) {
        switch (m_config.titleKind) {
        case 0:
            break;
        case 2:
            m_title = taskText(handset->displayName + " " + chosen->displayName);
            break;
        case 3:
            m_title = taskText(chosen->displayName);
            break;
        case 4:
            m_title = taskText(handset->displayName);
            break;
        default:
            m_title = taskText(vendor->displayName + " " + handset->displayName + " " + chosen->displayName);
            break;
        }
        // The interface's own description wins over each title kind, even over kind 0, which
        // otherwise leaves the title empty.
        if (!chosen->description.empty())
            m_title = taskText(chosen->description);
    }
    chooseFonts();
    m_install.load(taskText(m_config.installBitmapFile));
    m_complete.load(taskText(m_config.completeBitmapFile));
    placeButtons();
}

CTaskDlg::~CTaskDlg()
{
    // The worker may wait for an answer from this thread: serve it until it ends.
    while (m_worker.joinable() && !m_workerEnded.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The loop above may have run onComplete, which joins the worker itself; joining a second time
    // would throw.
    if (m_worker.joinable())
        m_worker.join();
    // The runner captures this window, so it must not outlive it.
    SetBoxRunner(nullptr);
}

// Takes the first installed face of the list, or keeps the application's font, and derives four
// fonts from its real pixel height. Rows, title and check mark scale separately.
void CTaskDlg::chooseFonts()
{
    const QStringList families = QFontDatabase::families();
    QFont base = QApplication::font();
    for (const char* face : {"Tahoma", "Arial", "Microsoft Sans Serif", "Verdana"}) {
        if (families.contains(QString::fromLatin1(face), Qt::CaseInsensitive)) {
            base.setFamily(QString::fromLatin1(face));
            break;
        }
    }
    const int height = QFontInfo(base).pixelSize();
    LogMessage("Status font: %s (charset = %d)\n", base.family().toUtf8().constData(), 0);
    // The scales come from the disc's file: any number, so the size is
    // bounded before it becomes an int.
    const auto pixels = [height](double scale) {
        const double size = height * scale;
        // With a height of 13 and a scale of 1.5 the size is 19.5, cut to 19. Zero, negative and
        // NaN scales fail the comparison and give 1, since Qt refuses pixel sizes below 1.
        return size >= 1 ? int(std::min(size, double(kMaxFontPixels))) : 1;
    };
    m_normal = base;
    m_normal.setPixelSize(pixels(m_config.fontScaleX));
    m_normal.setWeight(QFont::Normal);
    m_bold = m_normal;
    m_bold.setWeight(QFont::Bold);
    m_title_font = base;
    m_title_font.setPixelSize(pixels(m_config.fontScaleY));
    m_title_font.setWeight(QFont::Bold);
    m_symbol = base;
    m_symbol.setPixelSize(pixels(m_config.fontScaleX * 1.3));
    m_symbol.setWeight(QFont::Normal);
}

QString CTaskDlg::StatusWord(int status)
{
    const StatusText text = statusText(status);
    return text.name ? taskText(LookupText(text.name, text.id)) : QString();
}

QColor CTaskDlg::nameColour(int status) const
{
    switch (status) {
    case kTaskNotStarted:
        return fromColorRef(m_config.colorInstallInit);
    case kTaskInstalled:
    case kTaskAlreadyInstalled:
    case kTaskPackageNewer:
    case kTaskInstalledNewer:
    case kTaskNoNeed:
        return fromColorRef(m_config.colorInstallDone);
    case kTaskCanceled:
    case kTaskFailed:
        return fromColorRef(m_config.colorInstallError);
    default:
        return fromColorRef(m_config.colorInstallNormal);
    }
}

QColor CTaskDlg::wordColour(int status) const
{
    return fromColorRef(errorStatus(status) ? m_config.colorStatusError : m_config.colorStatusNormal);
}

int CTaskDlg::numberColumnWidth() const
{
    // Measured in bold because the current row is drawn bold. With check marks on, one more
    // digit's width leaves room for the mark at the left, as the number itself is aligned right.
    return QFontMetrics(m_bold).horizontalAdvance(
        m_config.checkSymbol ? QStringLiteral("0000. ") : QStringLiteral("000. "));
}

int CTaskDlg::rowHeight() const
{
    return int(QFontMetrics(m_bold).boundingRect(QStringLiteral("A")).height() * 1.5);
}

void CTaskDlg::placeButtons()
{
    // The right and bottom edges stay 32 pixels from the window's: in a window 1920 wide, a button
    // 90 wide goes to x = 1798. Cancel keeps its template place.
    m_ok->move(width() - kButtonMargin - m_ok->width(), height() - kButtonMargin - m_ok->height());
}

void CTaskDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void CTaskDlg::closeEvent(QCloseEvent* event)
{
    // Cancel is never enabled: the window stays until the run is done.
    if (!m_cancel->isEnabled() && !m_done)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void CTaskDlg::reject()
{
    // Escape reaches a QDialog through reject(), so without this check the key would end the
    // dialog while the worker still runs.
    if (m_cancel->isEnabled())
        QDialog::reject();
}

void CTaskDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once. Without m_started a second show would assign to a
    // joinable std::thread, which terminates the program, or run the tasks again.
    if (m_autoStart && !m_started)
        startWorker();
}

// Does what the currentChanged hook does, but directly, as the caller is already on the GUI
// thread.
void CTaskDlg::setCurrentForPicture(CInstallTask* task)
{
    m_current.store(task);
    setCursor(task ? Qt::WaitCursor : Qt::ArrowCursor);
    update();
}

void CTaskDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_front.timerId()) {
        QDialog::timerEvent(event);
        return;
    }
    // Once a second, looks for tasks with a running program and raises its window, so that it does
    // not stay hidden behind this maximized one. A process id of 0 means that the task runs none.
    for (int i = 0; i < m_tasks.Count(); ++i) {
        if (const pid_t running = m_tasks.At(i)->RunningProcessId())
            RaiseProcessWindow(FindProcessWindow(running, true));
    }
}

void CTaskDlg::startWorker()
{
    m_started = true;
    m_front.start(1000, this);
    // Set before the thread starts, so that the worker's first question already finds it. The
    // worker blocks until the GUI thread has the answer, which is why the lambda may capture
    // locals by reference.
    SetBoxRunner([this](const std::function<int()>& show) {
        // A blocking queued call to one's own thread would deadlock, so questions from the GUI
        // thread are shown directly.
        if (QThread::currentThread() == thread())
            return show();
        int answer = 0;
        QMetaObject::invokeMethod(
            this, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
        return answer;
    });
    m_worker = std::thread([this] {
        TaskRunHooks hooks;
        hooks.currentChanged = [this](CInstallTask* task) {
            // Stored at once on the worker, while cursor and repaint are queued, since widgets may
            // be touched on the GUI thread alone. A repaint in between already sees the new task.
            m_current.store(task);
            QMetaObject::invokeMethod(this, [this, task] {
                setCursor(task ? Qt::WaitCursor : Qt::ArrowCursor);
                update();
            });
        };
        hooks.statusChanged = [this] { QMetaObject::invokeMethod(this, [this] { update(); }); };
        hooks.clearResume = [this] { m_config.resume = false; };
        hooks.requestRestart = [this] {
            if (m_restart)
                m_restart();
        };
        RunTasks(m_tasks, hooks);
        // Set before onComplete is queued: a destructor waiting in its event loop must see the end
        // even if that call is never delivered.
        m_workerEnded.store(true);
        QMetaObject::invokeMethod(this, [this] { onComplete(); });
    });
}

void CTaskDlg::onComplete()
{
    // The worker queued this call as its last step, so the join waits just for the thread to wind
    // up.
    if (m_worker.joinable())
        m_worker.join();
    SetBoxRunner(nullptr);
    m_front.stop();
    // Must precede the repaint, because background() picks the completion picture by it once no
    // task is current. repaint() draws at once, so the picture stands behind the message box.
    m_done = true;
    repaint();
    InstallMessage(LookupText("IDS_MSG_INSTALL_COMPLETE", 316), box::MB_ICONINFORMATION | box::MB_OK);
    m_ok->setEnabled(true);
    accept();
}

// A current task's own picture comes first, then the install or completion picture. Task pictures
// are loaded on first use and kept by file name. The returned reference may dangle after the next
// call, as a growing vector moves its entries.
const QImage& CTaskDlg::background() const
{
    if (CInstallTask* task = m_current.load()) {
        if (!task->BackgroundFile().empty()) {
            for (const auto& [file, image] : m_taskBackgrounds) {
                if (file == task->BackgroundFile())
                    return image;
            }
            m_taskBackgrounds.emplace_back(task->BackgroundFile(), QImage(taskText(task->BackgroundFile())));
            if (!m_taskBackgrounds.back().second.isNull())
                return m_taskBackgrounds.back().second;
        }
        return m_install;
    }
    return m_done ? m_complete : m_install;
}

void CTaskDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& picture = background();
    if (picture.isNull())
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawImage(rect(), picture);

    const int numberWidth = numberColumnWidth();
    const int row = rowHeight();
    int nameOffset = 0;
    const QFontMetrics boldMetrics(m_bold);
    // The status words line up behind the widest name. Names are measured in bold, and disabled
    // tasks count too, so the column stays put when the current row changes. A widest name of 200
    // pixels and 16 for the spaces put the words 216 right of the names.
    for (int i = 0; i < m_tasks.Count(); ++i)
        nameOffset = std::max(nameOffset, boldMetrics.horizontalAdvance(taskText(m_tasks.At(i)->DisplayName())));
    nameOffset += boldMetrics.horizontalAdvance(QStringLiteral("    "));

    const InstallPoint start = m_config.taskListPoint;
    QRect number(start.x, start.y, numberWidth, row);
    QRect name(start.x + numberWidth, start.y, kListWidth, row);
    if (!m_title.isEmpty()) {
        painter.setFont(m_title_font);
        painter.setPen(fromColorRef(m_config.colorStatusTitle));
        const QRect titleRect = QFontMetrics(m_title_font).boundingRect(m_title);
        painter.drawText(QRect(start.x, start.y, width() - start.x, titleRect.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
        // The rows move down by 1.8 title heights: a title 20 pixels high shifts them by 36.
        const int down = int(titleRect.height() * 1.8);
        number.translate(0, down);
        name.translate(0, down);
    }
    CInstallTask* current = m_current.load();
    int shown = 0;
    for (int i = 0; i < m_tasks.Count(); ++i) {
        CInstallTask* task = m_tasks.At(i);
        if (!task->IsEnabled())
            continue;
        // Disabled tasks take neither a row nor a number, so the visible list counts 1, 2, 3
        // without gaps.
        ++shown;
        const int status = task->GetStatus();
        painter.setFont(task == current ? m_bold : m_normal);
        // The mark shows that a task has ended, not that it succeeded: cancelled and failed tasks
        // get it too.
        if (m_config.checkSymbol && status != kTaskNotStarted && status != kTaskInstalling && status != kTaskChecking) {
            painter.save();
            painter.setFont(m_symbol);
            painter.setPen(QColor(224, 0, 0));
            painter.drawText(number, Qt::AlignLeft | Qt::AlignVCenter, QString(QChar(kCheckMark)));
            painter.restore();
        }
        painter.setPen(nameColour(status));
        painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1. ").arg(shown));
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, taskText(task->DisplayName()));
        // Relies on the order of the status values: those above kTaskNoNeed get no word.
        const QString word = status > kTaskNoNeed ? QString() : StatusWord(status);
        if (!word.isEmpty()) {
            painter.setPen(wordColour(status));
            painter.drawText(name.translated(nameOffset, 0), Qt::AlignLeft | Qt::AlignVCenter, word);
        }
        number.translate(0, row);
        name.translate(0, row);
    }
}

} // namespace setup
