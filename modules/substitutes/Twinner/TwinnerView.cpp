/*
 * Runs the Sync page: it keeps the list of folder pairs, asks other modules to synchronise
 * folders, photos and videos, and starts the contacts and calendar libraries. Requests to modules
 * go by message through sendGuarded, and what they put into the request's log is shown on the
 * page. A library run blocks in runPimSync while its stages come in through WindowProc. Both ways
 * can run nested message loops, so m_busy keeps a second run from starting, and a QPointer tells
 * whether the page outlived the call.
 */
#include "modules/substitutes/Twinner/TwinnerView.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CDocument.h"
#include "compat/ui/CWinApp.h"
#include "compat/win/Messages.h"
#include "modules/MediaShelf/MediaSyncRequest.h"
#include "modules/substitutes/Twinner/TwinnerControls.h"
#include "sdk/CxRegSDK.h"
#include "sdk/DateTimeHelpers.h"
#include "sdk/ModuleMessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// String resource ids. The numbers 15110 to 15112 are kept for the direction texts, which are
// picked by a task's mode.
enum : unsigned {
    kHeading = 15101,
    kContactsText = 15102,
    kContactsAction = 15103,
    kCalendarAction = 15104,
    kNotInstalled = 15105,
    kText = 15106,
    kPcColumn = 15107,
    kPhoneColumn = 15108,
    kDirectionColumn = 15109,
    kDirectionFirst = 15110, // one text per direction, in mode order
    kAddText = 15113,
    kEditText = 15114,
    kDeleteText = 15115,
    kSyncFoldersText = 15116,
    kSyncPhotosText = 15117,
    kSyncVideosText = 15118,
    kTimeColumn = 15119,
    kEventColumn = 15120,
    kPhotosRefused = 15121,
    kVideosRefused = 15122,
    kPairsDamaged = 15123,
    kPairsNotSaved = 15124,
    kLogHeading = 15125,
    kCancelPimSync = 15139,
};

// Wider than kCardWidth, so addCard also gives this card the larger share of its row.
constexpr int kPageWidth = 760;
const QColor kFailureColour(0xB0, 0x26, 0x1E);

QString text(unsigned id)
{
    return compat::ui::toQString(compat::ResourceChain::process().loadString(id));
}

QString folderText(const std::u16string& folder)
{
    return QString::fromStdU16String(folder);
}

QPushButton* makeButton(unsigned label, int id, QWidget* parent)
{
    auto* button = new QPushButton(text(label), parent);
    compat::ui::setControlId(button, id);
    return button;
}

// The log's lines end in blanks and line feeds where the senders format
// them so; the list wraps a line itself, to its column.
QString logLine(const std::u16string& line)
{
    return QString::fromStdU16String(line).simplified();
}

// Row heights of a wrapping list: the style wraps text only within a width
// it is given, which the tree does not give when it measures a row.
class WrappingRows : public QStyledItemDelegate
{
public:
    explicit WrappingRows(QTreeWidget* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    { }

    // Measures the last column as if its cell were already as wide as the column, so that the
    // height covers the wrapped lines.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The last column wraps; the others size the columns to their text.
        if (index.column() != m_list->columnCount() - 1)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem within(option);
        // A rect of height 0 is not valid in Qt, hence at least 1.
        within.rect = QRect(0, 0, m_list->columnWidth(index.column()), std::max(option.rect.height(), 1));
        return QStyledItemDelegate::sizeHint(within, index);
    }

private:
    QTreeWidget* m_list;
};

} // namespace

TwinnerView::TwinnerView()
    : SubstituteView(text(kHeading), text(kText), {}, {}, kPageWidth)
{
    QVBoxLayout* card = firstCard();
    QWidget* owner = card->parentWidget();

    m_pairs = new QTreeWidget(owner);
    compat::ui::setControlId(m_pairs, twinner::kPairList);
    m_pairs->setRootIsDecorated(false);
    m_pairs->setHeaderLabels({text(kPcColumn), text(kPhoneColumn), text(kDirectionColumn)});
    m_pairs->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pairs->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_pairs->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_pairs->header()->setStretchLastSection(false);
    // A long folder shows its start and its own name.
    m_pairs->setTextElideMode(Qt::ElideMiddle);
    m_pairs->setMinimumHeight(110);
    card->addWidget(m_pairs, 2);

    auto* folderRow = new QHBoxLayout;
    m_add = makeButton(kAddText, twinner::kAddButton, owner);
    m_edit = makeButton(kEditText, twinner::kEditButton, owner);
    m_delete = makeButton(kDeleteText, twinner::kDeleteButton, owner);
    m_syncFolders = makeButton(kSyncFoldersText, twinner::kSyncFoldersButton, owner);
    for (QPushButton* button : {m_add, m_edit, m_delete})
        folderRow->addWidget(button);
    folderRow->addStretch(1);
    folderRow->addWidget(m_syncFolders);
    card->addLayout(folderRow);

    auto* mediaRow = new QHBoxLayout;
    m_syncPhotos = makeButton(kSyncPhotosText, twinner::kSyncPhotosButton, owner);
    m_syncVideos = makeButton(kSyncVideosText, twinner::kSyncVideosButton, owner);
    mediaRow->addWidget(m_syncPhotos);
    mediaRow->addWidget(m_syncVideos);
    mediaRow->addStretch(1);
    card->addLayout(mediaRow);

    auto* logTitle = new QLabel(text(kLogHeading), owner);
    logTitle->setObjectName(QStringLiteral("text"));
    card->addWidget(logTitle);
    m_log = new QTreeWidget(owner);
    compat::ui::setControlId(m_log, twinner::kLogList);
    m_log->setRootIsDecorated(false);
    m_log->setHeaderLabels({text(kTimeColumn), text(kEventColumn)});
    m_log->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A summary is read whole, on as many lines as it takes.
    m_log->setWordWrap(true);
    m_log->setTextElideMode(Qt::ElideNone);
    m_log->setItemDelegate(new WrappingRows(m_log));
    // Row heights follow the column's width (the view keeps them otherwise).
    QObject::connect(m_log->header(), &QHeaderView::sectionResized, m_log, [log = m_log] { log->doItemsLayout(); });
    m_log->setMinimumHeight(110);
    card->addWidget(m_log, 3);

    addPimSyncs();

    QObject::connect(m_add, &QPushButton::clicked, owner, [this] { addPair(); });
    QObject::connect(m_edit, &QPushButton::clicked, owner, [this] { editPair(); });
    QObject::connect(m_delete, &QPushButton::clicked, owner, [this] { deletePair(); });
    QObject::connect(m_syncFolders, &QPushButton::clicked, owner, [this] { syncFolders(); });
    QObject::connect(m_syncPhotos, &QPushButton::clicked, owner,
        [this] { syncMedia(mediashelf::WM_PHOTO_SYNC, mediashelf::kAlbumTemplate, kPhotosRefused); });
    QObject::connect(m_syncVideos, &QPushButton::clicked, owner,
        [this] { syncMedia(mediashelf::WM_VIDEO_SYNC, mediashelf::kVideoTemplate, kVideosRefused); });
    QObject::connect(m_pairs, &QTreeWidget::itemSelectionChanged, owner, [this] { updateButtons(); });
    QObject::connect(m_pairs, &QTreeWidget::itemChanged, owner, [this](QTreeWidgetItem* item) { pairChanged(item); });
    QObject::connect(m_pairs, &QTreeWidget::itemDoubleClicked, owner, [this] { editPair(); });

    if (!m_tasks.Load()) {
        // Load has renamed the file; its new name is put together again here to show it in the
        // log, so the two endings must agree.
        std::filesystem::path aside = m_tasks.File();
        aside += ".damaged";
        appendLog(
            true, GetCurDateTime(), text(kPairsDamaged).replace(QStringLiteral("%s"), folderText(aside.u16string())));
    }
    fillPairs();
}

// The cancel is only posted. The run's own call, further up the stack, later sees by its QPointer
// that the page is gone.
TwinnerView::~TwinnerView()
{
    // A run still going when the page goes is stopped.
    cancelPimSync();
}

// Finds another module's window by the id of its document template: the first view of the first
// document that has one. Null means that there is no application object, no such template or no
// open view, and the buttons that need the module stay off.
CWnd* TwinnerView::ModuleView(int templateId)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return nullptr;
    for (const auto& docTemplate : app->templates()) {
        if (!docTemplate || static_cast<int>(docTemplate->m_nIDResource) != templateId)
            continue;
        for (CDocument* document : docTemplate->documents())
            if (document && !document->views().empty())
                return document->views().front();
    }
    return nullptr;
}

void TwinnerView::showEvent(QShowEvent* event)
{
    SubstituteView::showEvent(event);
    // The other modules may have come or gone since the page was made.
    updateButtons();
}

// Rebuilds the rows from the list. Each row carries its task's address under Qt::UserRole, which
// is how selectedTask and pairChanged get from a row back to its task.
void TwinnerView::fillPairs()
{
    // Changes to a row below emit itemChanged; the flag keeps pairChanged from taking them for a
    // tick set by the user.
    m_filling = true;
    // Read before clear(), which deletes the rows and the selection with them.
    const dossola::FOLDERSYNC_TASK* selected = selectedTask();
    m_pairs->clear();
    for (const auto& task : m_tasks.Tasks()) {
        auto* item = new QTreeWidgetItem(m_pairs);
        item->setText(0, folderText(task->pcFolder));
        item->setText(1, folderText(task->hsFolder));
        // The lowest mode, SYNC_MODE_PC_TO_HANDSET, gives text 15110 and the next one 15111.
        item->setText(2, text(kDirectionFirst + static_cast<unsigned>(task->mode - dossola::SYNC_MODE_PC_TO_HANDSET)));
        item->setToolTip(0, item->text(0));
        item->setToolTip(1, item->text(1));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, task->enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(task.get())));
        if (task.get() == selected)
            m_pairs->setCurrentItem(item);
    }
    m_filling = false;
    updateButtons();
}

// Brings the controls in line with m_busy, the selection and the modules whose views are open, so
// it is called after a change to one of these. The contacts and calendar buttons are not handled
// here: runPimSync switches them.
void TwinnerView::updateButtons()
{
    const bool files = !m_busy && ModuleView(dossola::kFileManagerTemplate);
    const bool chosen = selectedTask() != nullptr;
    m_add->setEnabled(files);
    m_edit->setEnabled(files && chosen);
    m_delete->setEnabled(files && chosen);
    m_syncFolders->setEnabled(files && !m_tasks.Tasks().empty());
    m_syncPhotos->setEnabled(!m_busy && ModuleView(mediashelf::kAlbumTemplate));
    m_syncVideos->setEnabled(!m_busy && ModuleView(mediashelf::kVideoTemplate));
    // The list is off during a run, so that the user cannot tick or edit pairs another module is
    // working on.
    m_pairs->setEnabled(!m_busy);
}

// Returns the address in the selected row only if the list still holds that task. The address is
// compared before it is followed, so the row of a task just removed yields null.
dossola::FOLDERSYNC_TASK* TwinnerView::selectedTask() const
{
    const auto items = m_pairs->selectedItems();
    if (items.isEmpty())
        return nullptr;
    auto* task = static_cast<dossola::FOLDERSYNC_TASK*>(items.front()->data(0, Qt::UserRole).value<void*>());
    for (const auto& kept : m_tasks.Tasks())
        if (kept.get() == task)
            return task;
    return nullptr;
}

// Sends a request that may open dialogs and returns when the other module is done. False means
// that the page was destroyed meanwhile: the caller must then return at once and use no member,
// and the answer is not set.
bool TwinnerView::sendGuarded(CWnd* target, unsigned message, std::uintptr_t wParam, const void* request, long* answer)
{
    QPointer<QWidget> page(this);
    m_busy = true;
    updateButtons();
    // The module runs its dialogs in nested loops; the page may be closed
    // with the host meanwhile.
    const LRESULT result = target->SendMessage(message, wParam, reinterpret_cast<LPARAM>(request));
    if (!page)
        return false;
    m_busy = false;
    if (answer)
        *answer = static_cast<long>(result);
    updateButtons();
    return true;
}

// Lets the file manager fill in a new task. This method owns the task until Add takes it, so
// returning early destroys it.
void TwinnerView::addPair()
{
    CWnd* files = ModuleView(dossola::kFileManagerTemplate);
    if (!files || m_busy)
        return;
    auto task = std::make_unique<dossola::FOLDERSYNC_TASK>();
    dossola::FOLDERSYNC_REQUEST request;
    request.task = task.get();
    if (!sendGuarded(files, dossola::WM_FOLDER_SYNC, dossola::kFolderSyncAdd, &request, nullptr))
        return;
    // The mode decides, not the message's result: one outside the known directions means that no
    // pair was set up.
    if (task->mode < dossola::SYNC_MODE_PC_TO_HANDSET || task->mode > dossola::SYNC_MODE_BOTH)
        return; // cancelled
    task->enabled = 1;
    const dossola::FOLDERSYNC_TASK* added = m_tasks.Add(std::move(task));
    saveTasks();
    fillPairs();
    // fillPairs selects again what was selected before, so the new row is looked up by its address
    // and selected here.
    for (int i = 0; i < m_pairs->topLevelItemCount(); ++i)
        if (m_pairs->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == added)
            m_pairs->setCurrentItem(m_pairs->topLevelItem(i));
}

// The file manager gets the list's own task and changes it in place, so there is no result to copy
// back. While its dialog is open m_busy stops deletePair, which keeps the pointer valid.
void TwinnerView::editPair()
{
    CWnd* files = ModuleView(dossola::kFileManagerTemplate);
    dossola::FOLDERSYNC_TASK* task = selectedTask();
    if (!files || !task || m_busy)
        return;
    dossola::FOLDERSYNC_REQUEST request;
    request.task = task;
    if (!sendGuarded(files, dossola::WM_FOLDER_SYNC, dossola::kFolderSyncEdit, &request, nullptr))
        return;
    saveTasks();
    fillPairs();
}

// The file manager is told first and the pair removed afterwards, as the request passes the task's
// address and Remove destroys the task.
void TwinnerView::deletePair()
{
    CWnd* files = ModuleView(dossola::kFileManagerTemplate);
    dossola::FOLDERSYNC_TASK* task = selectedTask();
    if (!files || !task || m_busy)
        return;
    std::vector<dossola::FOLDERSYNC_TASK*> gone{task};
    dossola::FOLDERSYNC_REQUEST request;
    request.tasks = &gone;
    if (!sendGuarded(files, dossola::WM_FOLDER_SYNC, dossola::kFolderSyncDelete, &request, nullptr))
        return;
    m_tasks.Remove(task);
    saveTasks();
    // The selected row still holds the removed task's address; selectedTask does not find it in
    // the list, so no row is selected again.
    fillPairs();
}

// Sends the whole list in one request, including pairs that are switched off, each with its
// enabled flag. The vector of borrowed pointers has to live until the message returns.
void TwinnerView::syncFolders()
{
    CWnd* files = ModuleView(dossola::kFileManagerTemplate);
    if (!files || m_busy || m_tasks.Tasks().empty())
        return;
    std::vector<dossola::FOLDERSYNC_TASK*> tasks = m_tasks.Pointers();
    dossola::FOLDERSYNC_REQUEST request;
    request.tasks = &tasks;
    if (!sendGuarded(files, dossola::WM_FOLDER_SYNC, dossola::kFolderSyncRun, &request, nullptr))
        return;
    for (const auto& entry : request.log)
        if (entry)
            appendLog(entry->flag != 0, static_cast<long>(entry->time), logLine(entry->text));
}

// Serves photos and videos alike; the message, the template id and the refusal text must belong
// together. Lines that came back in the request are logged first, then the refusal if the answer
// was 1.
void TwinnerView::syncMedia(unsigned message, int templateId, unsigned refusedText)
{
    CWnd* target = ModuleView(templateId);
    if (!target || m_busy)
        return;
    mediashelf::MediaSyncRequest request;
    long answer = 0;
    if (!sendGuarded(target, message, mediashelf::kMediaSyncAsked, &request, &answer))
        return;
    for (const mediashelf::CTransferLogEntry& entry : request.log)
        appendLog(entry.level != 0, entry.time, logLine(entry.text));
    if (answer == 1)
        appendLog(true, GetCurDateTime(), text(refusedText));
}

void TwinnerView::saveTasks()
{
    // When the file cannot be written the changed list stays in use, and the next save writes the
    // whole list again.
    if (!m_tasks.Save())
        appendLog(true, GetCurDateTime(), text(kPairsNotSaved));
}

// Adds a line at the end of the log and scrolls to it. A time that cannot be formatted leaves its
// column empty rather than losing the line.
void TwinnerView::appendLog(bool failure, long time, const QString& line)
{
    char16_t when[kUserFormatTextSize] = {};
    if (!LongToDateTimeUserFmt(static_cast<LONG>(time), when))
        when[0] = 0;
    auto* item = new QTreeWidgetItem(m_log, {QString::fromUtf16(when), line});
    item->setToolTip(1, item->text(1));
    if (failure)
        for (int column = 0; column < 2; ++column)
            item->setForeground(column, kFailureColour);
    item->setData(0, Qt::UserRole, failure);
    m_log->scrollToItem(item);
}

// itemChanged comes for other data of a row too, so the tick is compared with the task's flag and
// the list saved only when they differ.
void TwinnerView::pairChanged(QTreeWidgetItem* item)
{
    if (m_filling || !item)
        return;
    auto* task = static_cast<dossola::FOLDERSYNC_TASK*>(item->data(0, Qt::UserRole).value<void*>());
    for (const auto& kept : m_tasks.Tasks())
        if (kept.get() == task) {
            const std::uint8_t enabled = item->checkState(0) == Qt::Checked ? 1 : 0;
            if (task->enabled != enabled) {
                task->enabled = enabled;
                saveTasks();
            }
        }
}

// Makes a button for each row of kPimSyncs, and an m_pimSyncs entry even where the library is
// missing: one index must lead to the same synchronisation in both and in m_pimRunning.
void TwinnerView::addPimSyncs()
{
    QVBoxLayout* card = addCard({}, text(kContactsText), kCardWidth);
    QWidget* owner = card->parentWidget();
    bool missing = false;
    for (std::size_t i = 0; i < std::size(twinner::kPimSyncs); ++i) {
        const twinner::PimSync& sync = twinner::kPimSyncs[i];
        PimSyncButton entry;
        entry.entry = twinner::LoadPimSync(sync);
        entry.button = makeButton(sync.label, sync.controlId, owner);
        entry.button->setEnabled(entry.entry != nullptr);
        missing = missing || !entry.entry;
        card->addWidget(entry.button, 0, Qt::AlignLeft);
        QObject::connect(entry.button, &QPushButton::clicked, owner, [this, i] { runPimSync(i); });
        m_pimSyncs.push_back(entry);
    }
    m_pimStage = new QLabel(owner);
    m_pimStage->setObjectName(QStringLiteral("text"));
    compat::ui::setControlId(m_pimStage, twinner::kPimSyncStage);
    m_pimStage->setWordWrap(true);
    card->addWidget(m_pimStage);
    m_cancelPimSync = makeButton(kCancelPimSync, twinner::kCancelPimSyncButton, owner);
    m_cancelPimSync->setEnabled(false);
    card->addWidget(m_cancelPimSync, 0, Qt::AlignLeft);
    QObject::connect(m_cancelPimSync, &QPushButton::clicked, owner, [this] { cancelPimSync(); });
    if (missing)
        addUnavailableActions(card, {}, text(kNotInstalled));
}

// Asks the running library to stop by posting its cancelled stage to the windows it has reported,
// and returns without waiting. The page stays busy until the library's call comes back in
// runPimSync. Without a run it does nothing.
void TwinnerView::cancelPimSync()
{
    if (m_pimRunning < 0)
        return;
    const unsigned cancelled = twinner::kPimSyncs[m_pimRunning].firstStage + 4;
    // The transfer under way stops first, then the run.
    for (HWND window : {m_pimWindow, m_pimDialog})
        if (window && IsWindow(window))
            ::PostMessage(window, modmsg::WM_SYNC_PROGRESS, cancelled, 0);
}

// Runs one synchronisation and returns only when the library's call does. Meanwhile WindowProc is
// entered with the stages, so the state it reads has to be set before the call.
void TwinnerView::runPimSync(std::size_t index)
{
    if (m_busy || m_pimRunning >= 0 || index >= m_pimSyncs.size() || !m_pimSyncs[index].entry)
        return;
    QPointer<QWidget> page(this);
    // Tells WindowProc whose stages are current and cancelPimSync which stage number to post.
    m_pimRunning = int(index);
    m_pimDialog = nullptr;
    m_pimWindow = nullptr;
    m_busy = true;
    updateButtons();
    for (const PimSyncButton& entry : m_pimSyncs)
        entry.button->setEnabled(false);
    m_cancelPimSync->setEnabled(true);
    // Row 0 is the contacts synchronisation, whose field mapping must exist before the library
    // starts. Without a stored SyncTarget the section is "Mapping Of 0".
    if (index == 0)
        twinner::EnsureContactMapping(g_szTL_Model.str(),
            CxRegSDK(HKEY_CURRENT_USER, (u"Software\\Veltrax\\Verdigo\\GUI\\V2P1\\" + g_szTL_Model.str()).c_str())
                .GetProfileIntW(u"[PbSync]", u"SyncTarget", 0));
    // The library runs its dialogs modally; the page may go meanwhile.
    m_pimSyncs[index].entry(m_hWnd);
    if (!page)
        return;
    m_busy = false;
    m_pimRunning = -1;
    m_pimDialog = nullptr;
    m_pimWindow = nullptr;
    m_cancelPimSync->setEnabled(false);
    // Only the buttons whose library was found come back on.
    for (const PimSyncButton& entry : m_pimSyncs)
        entry.button->setEnabled(entry.entry != nullptr);
    updateButtons();
}

// Runs the synchronisations in button order, each starting when the one before has returned.
// runPimSync passes over a missing library at once. How a run ended is not asked, so the next one
// starts after a cancelled one too.
void TwinnerView::runAutoSync()
{
    if (m_busy || m_pimRunning >= 0)
        return;
    QPointer<QWidget> page(this);
    for (std::size_t i = 0; i < m_pimSyncs.size(); ++i) {
        runPimSync(i);
        if (!page)
            return;
    }
}

// Takes the stages that the libraries report to the window handed to them, and the order to start
// the automatic synchronisation. That order is answered only after its runs have returned, so its
// sender waits that long.
LRESULT TwinnerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == modmsg::WM_START_AUTOSYNC) {
        runAutoSync();
        return 0;
    }
    if (message != modmsg::WM_SYNC_PROGRESS)
        return SubstituteView::WindowProc(message, wParam, lParam);
    // Each library has its own stage numbers: they say whose stage it is.
    const unsigned stage = unsigned(wParam & 0xFF);
    for (const twinner::PimSync& sync : twinner::kPimSyncs) {
        if (stage < sync.firstStage || stage > sync.firstStage + 4)
            continue;
        const unsigned step = stage - sync.firstStage;
        // The last stage of a run that has returned can arrive while the
        // next one runs (the automatic synchronisation runs two in a row):
        // it is logged but leaves the running one's windows and cancel.
        const bool current = m_pimRunning < 0 || &twinner::kPimSyncs[m_pimRunning] == &sync;
        // Step 0 brings the run's dialog, steps 1 and 2 the window of the transfer; cancelPimSync
        // posts to both.
        if (current && step == 0 && lParam)
            m_pimDialog = reinterpret_cast<HWND>(lParam);
        else if (current && step <= 2 && lParam)
            m_pimWindow = reinterpret_cast<HWND>(lParam);
        showStage(sync, step, unsigned((wParam >> 8) & 0xFF), current);
    }
    return 0;
}

// Steps 0 to 2 only change the label, while 3 and 4 end the run and are logged as well. A run that
// is not the current one never touches the label, so its early steps leave no trace.
void TwinnerView::showStage(const twinner::PimSync& sync, unsigned step, unsigned percent, bool current)
{
    QString line = text(sync.stageTexts[step]);
    // The placeholder is searched for literally as "%d%%"; at 45 it becomes "45%", and a text
    // without it stays as it is.
    line.replace(QStringLiteral("%d%%"), QString::number(percent) + QLatin1Char('%'));
    if (current)
        m_pimStage->setText(line);
    if (step < 3)
        return;
    if (current) {
        // The run has ended, so there is no window left to cancel; m_pimRunning is reset later,
        // when the library's call returns.
        m_pimDialog = nullptr;
        m_pimWindow = nullptr;
        m_cancelPimSync->setEnabled(false);
    }
    // Step 4, cancelled, is marked as a failure; step 3, finished, is not.
    appendLog(step == 4, GetCurDateTime(), line);
}
