/*
 * Collects file paths in an icon list, hands them to an ImportRun worker and shows its progress
 * until the wizard finishes. Each list item carries its folder and name; validateCurrentPage turns
 * the items into m_items, and initializePage starts the run when the processing page opens. From
 * then on a timer drives OnTick, which polls the worker's counters, takes over its result lists
 * and answers its replace question through the shared Question, guarded by that object's lock. The
 * mode, items and choosers must be set before Run, and both reject and the destructor go through
 * StopRun, which frees a waiting worker before it waits for it.
 */
#include "modules/MediaShelf/import/ImportWizard.h"

#include "modules/MediaShelf/store/PhotoRecords.h"
#include "modules/MediaShelf/store/ShelfPaths.h"
#include "modules/MediaShelf/view/PhotoTile.h"
#include "modules/MediaShelf/view/ThumbnailLoader.h"

#include "compat/ui/UiStrings.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace mediashelf {

namespace {

// Offsets of the wizard's texts from its first string.
enum : int {
    kTextSelectTitle = 0,
    kTextAdded = 4,
    kTextProcessTitle = 7,
    kTextProcessSubtitle = 8,
    kTextCopying = 9,
    kTextDone = 10,
    kTextWriting = 11,
    kTextProcessing = 13,
};

// The item's own text is only the file name, so two folders can show equal texts; folder and name
// together tell the entries apart, and the path is joined from them again when needed.
constexpr int kRoleFolder = Qt::UserRole + 1;
constexpr int kRoleName = Qt::UserRole + 2;

QString q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #000064"));
    return label;
}

// Runs on the preview loader's worker. A null image means no preview, and the entry then keeps its
// blank tile.
QImage previewOf(const ThumbnailJob& job)
{
    const std::u16string path = detail::JoinShelfPath(job.folder, job.name);
    // Only a regular file: the open of a pipe chosen as a picture would hold
    // the worker, and the wizard that waits for it, for good.
    std::error_code error;
    if (!std::filesystem::is_regular_file(detail::ShelfPath(path), error))
        return {};
    QImageReader reader(q(path));
    // Turns the picture the way its stored orientation asks for.
    reader.setAutoTransform(true);
    // The size is read without decoding the picture. A format that can't tell it gives an invalid
    // size, which passes both checks below, so that picture is read unscaled.
    const QSize size = reader.size();
    // Pictures this large get no preview.
    if (size.isValid() && (size.width() >= 20480 || size.height() >= 20480))
        return {};
    const int room = ImportWizard::kPreviewCell - 2 * kTileFrame;
    // The reader scales while it reads, so a big photo need not be held at full size. With a room
    // of 60, a picture of 1200 x 900 comes out as 60 x 45; smaller pictures are not enlarged.
    if (size.isValid() && (size.width() > room || size.height() > room))
        reader.setScaledSize(size.scaled(room, room, Qt::KeepAspectRatio));
    return reader.read();
}

// Names before extensions, as the album's lists order them.
std::vector<std::u16string> importSortedNames(std::vector<std::u16string> names)
{
    SplitFileExtensions(names);
    std::sort(names.begin(), names.end());
    JoinFileExtensions(names);
    return names;
}

} // namespace

class ImportWizard::SelectionPage : public QWizardPage
{
public:
    explicit SelectionPage(ImportWizard& wizard)
        : m_wizard(wizard)
    { }
    // Keeps Next disabled while the list is empty. QWizard asks again only on completeChanged, so
    // whoever changes the list must end in changed(), which UpdateButtons does.
    bool isComplete() const override { return m_wizard.m_list && m_wizard.m_list->count() > 0; }
    void changed() { emit completeChanged(); }

private:
    ImportWizard& m_wizard;
};

class ImportWizard::ProcessingPage : public QWizardPage
{
public:
    explicit ProcessingPage(ImportWizard& wizard)
        : m_wizard(wizard)
    { }
    // Finish stays disabled until the run is over; m_finished must be set before changed() is
    // called, because QWizard reads this in answer to the signal.
    bool isComplete() const override { return m_wizard.m_finished; }
    void changed() { emit completeChanged(); }

private:
    ImportWizard& m_wizard;
};

// Both pages are built whatever the mode, since setMode comes later; Run decides which of them are
// added to the wizard.
ImportWizard::ImportWizard(ImportWizardConfig config, ImportTarget target, QWidget* parent)
    : QWizard(parent)
    , m_config(std::move(config))
    , m_target(std::move(target))
    , m_question(std::make_shared<Question>())
{
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoCancelButtonOnLastPage, false);
    setWindowTitle(q(text(kTextSelectTitle)));
    resize(560, 420);

    m_selection = new SelectionPage(*this);
    auto* selectLayout = new QVBoxLayout(m_selection);
    selectLayout->addWidget(titleLabel(q(text(kTextSelectTitle)), m_selection));
    auto* row = new QHBoxLayout;
    m_list = new QListWidget(m_selection);
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(kPreviewCell, kPreviewCell));
    m_list->setGridSize(QSize(kPreviewCell + 40, kPreviewCell + 36));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    row->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto* addFolder = new QPushButton(QStringLiteral("Add folder"), m_selection);
    auto* add = new QPushButton(QStringLiteral("Add"), m_selection);
    m_remove = new QPushButton(QStringLiteral("Remove"), m_selection);
    m_removeAll = new QPushButton(QStringLiteral("Remove All"), m_selection);
    for (QPushButton* button : {addFolder, add, m_remove, m_removeAll})
        buttons->addWidget(button);
    buttons->addStretch(1);
    m_count = new QLabel(QStringLiteral("0"), m_selection);
    m_count->setAlignment(Qt::AlignCenter);
    QFont big = m_count->font();
    big.setPointSize(16);
    big.setBold(true);
    m_count->setFont(big);
    buttons->addWidget(m_count);
    auto* caption = new QLabel(q(text(kTextAdded)), m_selection);
    caption->setAlignment(Qt::AlignCenter);
    buttons->addWidget(caption);
    row->addLayout(buttons);
    selectLayout->addLayout(row, 1);
    connect(addFolder, &QPushButton::clicked, this, [this] { AddFolder(); });
    connect(add, &QPushButton::clicked, this, [this] { AddFiles(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(m_removeAll, &QPushButton::clicked, this, [this] { RemoveAll(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

    m_processing = new ProcessingPage(*this);
    auto* processLayout = new QVBoxLayout(m_processing);
    processLayout->addWidget(titleLabel(q(text(kTextProcessTitle)), m_processing));
    auto* subtitle = new QLabel(q(text(kTextProcessSubtitle)), m_processing);
    subtitle->setStyleSheet(QStringLiteral("color: #000064"));
    processLayout->addWidget(subtitle);
    processLayout->addSpacing(16);
    for (QLabel*& line : m_status) {
        line = new QLabel(m_processing);
        line->setStyleSheet(QStringLiteral("color: #320000"));
        processLayout->addWidget(line);
    }
    auto* bar = new QHBoxLayout;
    m_progress = new QProgressBar(m_processing);
    m_progress->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("0 %"), m_processing);
    m_percent->setStyleSheet(QStringLiteral("color: #003200"));
    m_percent->setMinimumWidth(48);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(m_progress, 1);
    bar->addWidget(m_percent);
    processLayout->addLayout(bar);
    processLayout->addStretch(1);

    // Previews come from a worker; the list takes them on the UI thread. A
    // wizard gone meanwhile drops them (the list is the call's context).
    QPointer<QListWidget> list = m_list;
    m_previews = std::make_unique<ThumbnailLoader>(
        [list](std::unique_ptr<ThumbnailReady> record) {
            // The queued lambda below has to be copyable, which a captured unique_ptr would
            // prevent, so the record moves into a shared_ptr.
            std::shared_ptr<ThumbnailReady> shared(record.release());
            if (!list)
                return;
            QMetaObject::invokeMethod(
                list.data(),
                [list, shared] {
                    if (!list || shared->image.isNull())
                        return;
                    // The entry is looked up by folder and name and not by the row kept in the
                    // job, because rows shift when entries are removed while the preview is being
                    // made. A removed entry is simply not found.
                    for (int row = 0; row < list->count(); ++row) {
                        QListWidgetItem* item = list->item(row);
                        if (item->data(kRoleFolder).toString() == q(shared->job.folder)
                            && item->data(kRoleName).toString() == q(shared->job.name)) {
                            const QImage tile = MakePhotoTile(shared->image, kPreviewCell, TileSource::Present);
                            item->setIcon(QIcon(QPixmap::fromImage(tile)));
                        }
                    }
                },
                Qt::QueuedConnection);
        },
        [preview = m_config.preview](ThumbnailJob& job) {
            // The preview function is captured by value, so the worker doesn't reach into the
            // wizard's m_config. Its result is only ever scaled down to the tile's room, as in
            // previewOf.
            if (!preview)
                return previewOf(job);
            const QImage picture = preview(detail::JoinShelfPath(job.folder, job.name));
            const int room = kPreviewCell - 2 * kTileFrame;
            return picture.width() > room || picture.height() > room
                ? picture.scaled(room, room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : picture;
        });

    // The defaults are Qt's own dialogs. There is none for replace: unless setChoosers gives one,
    // AskPending answers each question with Cancel.
    m_choosers.files = [this](const std::u16string& start) {
        std::vector<std::u16string> out;
        for (const QString& file : QFileDialog::getOpenFileNames(this, {}, q(start), FilesFilter()))
            out.push_back(file.toStdU16String());
        return out;
    };
    m_choosers.folder = [this](const std::u16string& start) {
        return QFileDialog::getExistingDirectory(this, q(text(6)), q(start)).toStdU16String();
    };
}

QString ImportWizard::FilesFilter() const
{
    // Qt wants the patterns in brackets with blanks between them: "*.jpg;*.png" under the name
    // Pictures becomes "Pictures (*.jpg *.png)".
    return QStringLiteral("%1 (%2)").arg(q(m_config.patternName), q(m_config.pattern).replace(u';', u' '));
}

ImportWizard::~ImportWizard()
{
    // The import worker is stopped first, then the preview loader is dropped, both while the
    // members they work with still exist.
    StopRun();
    m_previews.reset();
}

std::u16string ImportWizard::text(int offset) const
{
    // The offsets are the same for both modules, only the base differs: offset 7 is string 10584
    // with the base 10577 and 11584 with 11577.
    return compat::ui::loadString(m_config.firstString + static_cast<UINT>(offset));
}

void ImportWizard::setChoosers(ImportChoosers choosers)
{
    // Only the functions that are set replace the present ones, so a caller may give one chooser
    // and keep the others.
    if (choosers.files)
        m_choosers.files = std::move(choosers.files);
    if (choosers.folder)
        m_choosers.folder = std::move(choosers.folder);
    if (choosers.replace)
        m_choosers.replace = std::move(choosers.replace);
}

int ImportWizard::Run()
{
    // Page ids rise with each addPage and the lowest one starts the wizard, so the selection page
    // has to be added before the processing page. A selection page that isn't added has no wizard
    // to own it and is deleted here.
    if (m_mode == kSelectAndProcess)
        addPage(m_selection);
    else
        m_selection->deleteLater();
    addPage(m_processing);
    if (m_mode == kProcessOnly) {
        // There is no selection page whose validation would count the files, so the count is taken
        // here. With an empty list the wizard never opens.
        m_handed = static_cast<int>(m_items.size());
        if (m_items.empty())
            return 0;
    }
    UpdateButtons();
    exec();
    // This counts files handed over, not files imported: a cancel on the selection page gives 0, a
    // cancel during the run still gives the full number.
    return m_handed;
}

void ImportWizard::UpdateButtons()
{
    if (!m_list)
        return;
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
    m_removeAll->setEnabled(m_list->count() > 0);
    m_count->setText(QString::number(m_list->count()));
    m_selection->changed();
}

void ImportWizard::AddFolder()
{
    const std::u16string folder = m_choosers.folder ? m_choosers.folder(m_config.browseDir) : std::u16string();
    if (folder.empty())
        return;
    // The next chooser, for files or for a folder, starts where this one ended.
    m_config.browseDir = folder;
    std::vector<std::u16string> names;
    ListFolderFiles(folder, m_config.pattern, names, false);
    std::vector<std::u16string> paths;
    for (const auto& name : importSortedNames(std::move(names)))
        paths.push_back(detail::JoinShelfPath(folder, name));
    AddPaths(paths);
}

void ImportWizard::AddFiles()
{
    const auto chosen = m_choosers.files ? m_choosers.files(m_config.browseDir) : std::vector<std::u16string>();
    if (chosen.empty())
        return;
    // The folder of the last chosen file becomes the next start: "/a/b/c.jpg" gives "/a/b".
    const auto slash = chosen.back().rfind(u'/');
    if (slash != std::u16string::npos)
        m_config.browseDir = chosen.back().substr(0, slash);
    AddPaths(chosen);
}

void ImportWizard::AddPaths(const std::vector<std::u16string>& paths)
{
    // The list is read once before the loop, so it doesn't know the paths this call adds; a path
    // given twice in the same call is caught by the search through jobs below.
    const auto listed = ListedPaths();
    std::vector<ThumbnailJob> jobs;
    for (const auto& path : paths) {
        const auto slash = path.rfind(u'/');
        // A path without a slash has no folder to store and is passed over without a message, as
        // are paths already listed.
        if (slash == std::u16string::npos || std::find(listed.begin(), listed.end(), path) != listed.end())
            continue;
        const std::u16string folder = path.substr(0, slash);
        const std::u16string name = path.substr(slash + 1);
        if (!detail::IsSingleComponent(name))
            continue;
        bool again = false;
        for (const auto& job : jobs)
            again = again || (job.folder == folder && job.name == name);
        if (again)
            continue;
        // Giving the list as parent inserts the item at once, which is why its row can be asked
        // for when the job is made.
        auto* item = new QListWidgetItem(q(name), m_list);
        item->setData(kRoleFolder, q(folder));
        item->setData(kRoleName, q(name));
        item->setToolTip(q(path));
        // A blank tile holds the place until the preview arrives, and stays when none can be made.
        const QImage blank = MakePhotoTile({}, kPreviewCell, TileSource::Present);
        item->setIcon(QIcon(QPixmap::fromImage(blank)));
        jobs.push_back({m_list->row(item), folder, name});
    }
    m_previews->Append(std::move(jobs));
    UpdateButtons();
}

std::vector<std::u16string> ImportWizard::ListedPaths() const
{
    std::vector<std::u16string> paths;
    for (int row = 0; m_list && row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        paths.push_back(detail::JoinShelfPath(
            item->data(kRoleFolder).toString().toStdU16String(), item->data(kRoleName).toString().toStdU16String()));
    }
    return paths;
}

bool ImportWizard::PreviewsPending() const
{
    return m_previews && !m_previews->Idle();
}

// Deleting an item also takes it out of its list. selectedItems returns a list of its own, so the
// loop isn't disturbed by the rows that go.
void ImportWizard::RemoveSelected()
{
    // The rows go; the files on the disk stay.
    for (QListWidgetItem* item : m_list->selectedItems())
        delete item;
    UpdateButtons();
}

void ImportWizard::RemoveAll()
{
    m_previews->Stop();
    m_list->clear();
    UpdateButtons();
}

// QWizard calls this on Next before it opens the following page, so m_items is filled, in the
// list's order, by the time StartRun hands it to the worker.
bool ImportWizard::validateCurrentPage()
{
    if (currentPage() == m_selection) {
        m_previews->Stop();
        m_items.clear();
        for (int row = 0; row < m_list->count(); ++row) {
            const QListWidgetItem* item = m_list->item(row);
            m_items.push_back({item->data(kRoleFolder).toString().toStdU16String(),
                item->data(kRoleName).toString().toStdU16String()});
        }
        m_handed = static_cast<int>(m_items.size());
    }
    return QWizard::validateCurrentPage();
}

void ImportWizard::initializePage(int id)
{
    QWizard::initializePage(id);
    if (page(id) == m_processing)
        StartRun();
}

void ImportWizard::StartRun()
{
    // m_run is kept after the run ends, so one wizard starts at most one run.
    if (m_run)
        return;
    m_finished = false;
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, hence at least 1.
    m_progress->setRange(0, std::max<int>(1, static_cast<int>(m_items.size())));
    m_progress->setValue(0);
    if (QAbstractButton* back = button(QWizard::BackButton))
        back->hide();
    // The worker's question waits for the UI thread's answer; a closing
    // wizard answers Cancel so that the worker never waits for nobody.
    std::shared_ptr<Question> question = m_question;
    // Called on the worker. The lambda holds its own reference to the Question, so the lock and
    // the condition outlive whichever side ends first.
    auto ask = [question](const ReplaceQuestion& asked, std::u16string& newName) {
        std::unique_lock lock(question->lock);
        if (question->closing)
            return ReplaceAnswer::Cancel;
        question->asked = asked;
        // An old answer must be gone before the wait, or it would be taken for the reply to this
        // question.
        question->answer.reset();
        // The wait gives up the lock, which lets AskPending read the question and store the
        // answer. The predicate sends the worker back to sleep on a wakeup that brought neither an
        // answer nor closing.
        question->answered.wait(lock, [&] { return question->answer.has_value() || question->closing; });
        // Without an answer the wait ended because the wizard is closing, and that counts as
        // Cancel.
        const ReplaceAnswer answer = question->answer.value_or(ReplaceAnswer::Cancel);
        newName = question->newName;
        // With the question cleared, the next tick finds nothing to ask until the worker's next
        // conflict.
        question->asked.reset();
        question->answer.reset();
        return answer;
    };
    m_run = std::make_unique<ImportRun>(m_items, m_target, ask);
    m_run->Start();
    m_timer = startTimer(50);
}

void ImportWizard::AskPending()
{
    ReplaceQuestion asked;
    {
        std::lock_guard lock(m_question->lock);
        // A question that already has its answer is one the worker hasn't picked up yet, so it
        // isn't put to the user again.
        if (!m_question->asked || m_question->answer)
            return;
        // The question is copied so that the lock isn't held while the user decides.
        asked = *m_question->asked;
    }
    std::u16string newName;
    const ReplaceAnswer answer = m_choosers.replace ? m_choosers.replace(asked, newName) : ReplaceAnswer::Cancel;
    {
        std::lock_guard lock(m_question->lock);
        // Answer and new name are stored under one lock, so the worker can't wake to an answer
        // whose name is still missing.
        m_question->answer = answer;
        m_question->newName = newName;
    }
    m_question->answered.notify_all();
}

void ImportWizard::timerEvent(QTimerEvent* event)
{
    // QWizard and its bases may run timers of their own; those ids go on to them.
    if (event->timerId() != m_timer) {
        QWizard::timerEvent(event);
        return;
    }
    OnTick();
}

void ImportWizard::OnTick()
{
    if (!m_run)
        return;
    AskPending();
    const int total = m_run->Total();
    // Done is held to the total so that the bar and the percentage can't pass 100.
    const int done = std::min(m_run->Done(), total);
    const QString copying = q(text(kTextCopying));
    m_status[0]->setText(QStringLiteral("%1 %2 %3").arg(q(text(kTextProcessing))).arg(done).arg(q(text(kTextAdded))));
    m_status[1]->setText(QStringLiteral("%1 %2/%3").arg(copying).arg(done).arg(total));
    m_progress->setValue(done);
    // Whole percent, rounded down: 3 of 8 files show 37. An empty run shows 0 and avoids the
    // division by zero.
    m_percent->setText(QStringLiteral("%1 %").arg(total > 0 ? done * 100 / total : 0));
    for (auto& path : m_run->TakeRegistered())
        m_registered.push_back(std::move(path));
    for (auto& path : m_run->TakeFailed())
        m_failed.push_back(std::move(path));
    if (!m_run->Finished())
        return;
    killTimer(m_timer);
    m_timer = 0;
    m_run->Wait();
    m_status[1]->setText(QStringLiteral("%1 %2 %3").arg(copying).arg(total).arg(q(text(kTextDone))));
    m_status[2]->setText(q(text(kTextWriting)));
    m_percent->setText(QStringLiteral("100 %"));
    // The order matters: changed() makes QWizard enable Finish, and click() further down does
    // nothing on a disabled button.
    m_finished = true;
    m_processing->changed();
    // The last page finishes by itself.
    if (QAbstractButton* finish = button(QWizard::FinishButton))
        finish->click();
}

// Ends the run from the UI thread and may be called more than once, as when the destructor follows
// reject.
void ImportWizard::StopRun()
{
    {
        std::lock_guard lock(m_question->lock);
        // This comes before Wait: a worker waiting for an answer would otherwise wait for this
        // very thread while this thread waits for it. The flag is never taken back, so a later
        // question gets Cancel at once.
        m_question->closing = true;
    }
    m_question->answered.notify_all();
    if (m_run) {
        m_run->Cancel();
        m_run->Wait();
        // Taken after Wait, so the lists include what the worker did up to its end; files imported
        // before a cancel still show in Registered().
        for (auto& path : m_run->TakeRegistered())
            m_registered.push_back(std::move(path));
        for (auto& path : m_run->TakeFailed())
            m_failed.push_back(std::move(path));
    }
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void ImportWizard::reject()
{
    // The worker has ended and its results are collected before the dialog closes and Run returns
    // to the caller.
    StopRun();
    QWizard::reject();
}

} // namespace mediashelf
