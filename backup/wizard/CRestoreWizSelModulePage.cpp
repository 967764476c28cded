#include "backup/wizard/CRestoreWizSelModulePage.h"

#include "backup/file/CBackupFile.h"
#include "backup/format/BackupFormat.h"
#include "backup/wizard/SafekeepSettings.h"
#include "backup/wizard/WizardShared.h"
#include "compat/commonry/CommonryState.h"
#include "compat/trellis/ViewPictures.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/FileDialogService.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "safekeepdll_ids.h"
#include "sdk/PathHelpers.h"

#include <QPainter>
#include <QString>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace safekeep {

namespace {

namespace ids = safekeepdll::ids;
namespace fs = std::filesystem;

std::u16string textOf(const CxString& value)
{
    return static_cast<const char16_t*>(value);
}

bool sameFolder(const std::u16string& a, const std::u16string& b)
{
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) == 0;
}

// Backups are found by a ".mbk" anywhere in the name, in any case.
bool looksLikeBackup(const fs::path& file)
{
    return QString::fromStdU16String(file.filename().u16string()).contains(QStringLiteral(".mbk"), Qt::CaseInsensitive);
}

} // namespace

BEGIN_MESSAGE_MAP(CRestoreWizSelModulePage, CSelectPage)
ON_WM_TIMER()
ON_MESSAGE(kRefillMessage, &CRestoreWizSelModulePage::OnRefill)
ON_MESSAGE(WM_LIST_ITEM_CHANGED, &CRestoreWizSelModulePage::OnListSelection)
ON_MESSAGE(WM_BACKUP_LIST_REFIT, &CRestoreWizSelModulePage::OnListRefit)
ON_MESSAGE(WM_BACKUP_LIST_DELETE, &CRestoreWizSelModulePage::OnDeleteBackup)
ON_EN_CHANGE(kIdFolder, &CRestoreWizSelModulePage::OnFolderChange)
ON_BN_CLICKED(kIdBrowse, &CRestoreWizSelModulePage::OnBrowse)
ON_COMMAND_RANGE(kIdContacts, kIdFiles, &CRestoreWizSelModulePage::OnModuleButton)
END_MESSAGE_MAP()

CRestoreWizSelModulePage::CRestoreWizSelModulePage(int index)
    : CSelectPage(index, QStringLiteral("Restore data"))
{
    setUpLabel(m_title, kIdTitle, LoadStringText(ids::kStrRestoreWizard), titleFont());
    setUpLabel(m_chooseLabel, kIdChooseLabel, LoadStringText(ids::kStrChooseBackupFile), labelFont(2));
    m_folderEdit.Create(u"", 0x50000000, RECT{0, 0, 10, 10}, this, kIdFolder);
    m_browse.Create(LoadStringText(ids::kStrBrowse).c_str(), 0x50000000, RECT{0, 0, 30, 16}, this, kIdBrowse);
    m_browse.SetSkin(g_hSkinInstance, kBitmapBrowse, kBitmapBrowse, kBitmapBrowse, kBitmapBrowse);
    m_browse.SetTransparentBG(0xFF00FF);
    m_browse.SetToolTipText(LoadStringText(ids::kStrBrowse).c_str());
    m_list.Create(0x50000000, RECT{0, 0, 10, 10}, this, kIdList);
    m_list.InitList(this, &m_entries);
    setUpLabel(m_description, kIdDescription, u"", labelFont());
    m_description.ShowWindow(SW_HIDE);
    setUpLabel(m_modulesLabel, kIdModulesLabel, LoadStringText(ids::kStrChooseRestoreItems), labelFont());
    const auto& rows = moduleRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        setUpLabel(m_names[i], kIdFirstName + UINT(i), LoadStringText(rows[i].nameString), labelFont(), true);
        m_toggles[i].Create(u"", 0x50000000, RECT{0, 0, 30, 16}, this, kIdContacts + UINT(i));
        showChosen(m_toggles[i], false);
        m_toggleImages[i] = 10638;
    }
    m_note.Create(0x50000000, RECT{0, 0, 10, 10}, this, kIdNote);
    m_note.SetReadOnly(TRUE);
    if (QTextEdit* note = m_note.control()) {
        QPalette colours = note->palette();
        colours.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
        note->setPalette(colours);
        note->setFont(m_chooseLabel.widget() ? m_chooseLabel.widget()->font() : labelFont());
        note->setFrameShape(QFrame::NoFrame);
    }

    clearChoice(false);
    const std::u16string last = ReadLastBackupFile();
    std::u16string folder = last.empty() ? std::u16string() : textOf(GetFilePath(last.c_str(), true));
    if (folder.empty())
        folder = GetDefaultBackupFolder();
    m_path = folder;
    m_folderEdit.SetWindowText(folder);
    PostMessage(kRefillMessage, 0, 0);
    SetTimer(kTimerConnection, 500);
}

CRestoreWizSelModulePage::~CRestoreWizSelModulePage() = default;

// ---- layout ------------------------------------------------------------------------

void CRestoreWizSelModulePage::layoutPage()
{
    const int w = width();
    const int h = height();
    const int x = (w - kColumnWidth) / 2;
    m_title.MoveWindow(x, 0, kColumnWidth, 49);
    m_chooseLabel.MoveWindow(x, 76, kColumnWidth, 24);
    m_folderEdit.MoveWindow(x, 100, 328, lineHeight());
    m_browse.MoveWindow(x + 338, 100, 30, 16);

    const int top = 134;
    const int bottom = h - 144;
    const int area = std::max(bottom - top, 0);
    const int listHeight = area * 70 / 100;
    m_listFrame = QRect(x, top, kColumnWidth, listHeight);
    m_list.MoveWindow(x + 1, top + 1, kColumnWidth - 2, std::max(listHeight - 2, 0));
    const int noteTop = top + listHeight + 10;
    m_noteFrame = QRect(x, noteTop, kColumnWidth, std::max(bottom - noteTop, 0));
    m_note.MoveWindow(x + 1, noteTop + 1, kColumnWidth - 2, std::max(bottom - noteTop - 2, 0));

    m_modulesLabel.MoveWindow(x, bottom, kColumnWidth, 24);
    m_modulesLabel.ShowWindow(m_fileMask ? SW_SHOW : SW_HIDE);
    const auto& rows = moduleRows();
    int shown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool inFile = (m_fileMask & rows[i].bit) != 0;
        m_rowBands[i].SetShown(inFile);
        m_names[i].ShowWindow(inFile ? SW_SHOW : SW_HIDE);
        m_toggles[i].ShowWindow(inFile ? SW_SHOW : SW_HIDE);
        if (!inFile)
            continue;
        const int rowTop = bottom + 24 * ++shown;
        m_rowBands[i].SetDrawRect(QRect(x, rowTop, kColumnWidth, 24));
        m_names[i].MoveWindow(x + 4, rowTop + 4, kColumnWidth - 48, 16);
        m_toggles[i].MoveWindow(x + 328, rowTop + 4, 30, 16);
    }
    update();
}

void CRestoreWizSelModulePage::resizeEvent(QResizeEvent* event)
{
    CSelectPage::resizeEvent(event);
    layoutPage();
    m_list.FitDateColumn();
}

void CRestoreWizSelModulePage::paintEvent(QPaintEvent* event)
{
    CSelectPage::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0xA8, 0xA8, 0xA8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_listFrame.adjusted(0, 0, -1, -1));
    if (m_fileMask)
        painter.drawRect(m_noteFrame.adjusted(0, 0, -1, -1));
}

bool CRestoreWizSelModulePage::moduleRowShown(std::uint32_t bit) const
{
    const auto& rows = moduleRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].bit == bit)
            return m_rowBands[i].shown() && m_toggles[i].IsWindowVisible();
    return false;
}

UINT CRestoreWizSelModulePage::moduleImage(std::uint32_t bit) const
{
    const auto& rows = moduleRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].bit == bit)
            return m_toggleImages[i];
    return 0;
}

bool CRestoreWizSelModulePage::noteShown() const
{
    return m_note.IsWindowVisible();
}

std::u16string CRestoreWizSelModulePage::noteText() const
{
    return m_note.control() ? m_note.control()->toPlainText().toStdU16String() : std::u16string();
}

// ---- the folder's backups ---------------------------------------------------------------

LRESULT CRestoreWizSelModulePage::OnRefill(WPARAM, LPARAM)
{
    CWaitCursor wait;
    // Emptying the list is no choice of the user's: the folder stays.
    m_refilling = true;
    m_list.DeleteAllItems();
    m_entries.clear();
    if (!m_path.empty()) {
        std::error_code error;
        std::vector<fs::path> candidates;
        for (fs::directory_iterator it(fs::path(m_path), error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error) && looksLikeBackup(it->path()))
                candidates.push_back(it->path());
        // In name order, as the folder lists them on the original's disks.
        std::sort(candidates.begin(), candidates.end());
        for (const fs::path& candidate : candidates) {
            CBackupFile file;
            if (!file.Verify(candidate))
                continue;
            auto entry = std::make_unique<CBackupListEntry>();
            entry->info = file.Info();
            entry->path = candidate.u16string();
            m_entries.push_back(std::move(entry));
        }
    }
    if (QTreeWidget* view = m_list.control())
        view->setUpdatesEnabled(false);
    m_list.FillList();
    m_refilling = false;
    if (QTreeWidget* view = m_list.control())
        view->setUpdatesEnabled(true);
    chooseModules(0);
    m_fileMask = 0;
    if (QTextEdit* note = m_note.control())
        note->clear();
    m_note.ShowWindow(SW_HIDE);
    layoutPage();
    return 0;
}

void CRestoreWizSelModulePage::compareFolder(const std::u16string& typed)
{
    if (!sameFolder(textOf(GetFilePath(m_path.c_str(), true)), typed)) {
        PostMessage(kRefillMessage, 0, 0);
        m_path = typed;
    }
}

void CRestoreWizSelModulePage::OnFolderChange()
{
    compareFolder(m_folderEdit.GetWindowText());
}

void CRestoreWizSelModulePage::OnBrowse()
{
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Folder;
    request.owner = m_hWnd;
    request.title = LoadStringText(ids::kStrChooseFolder);
    request.folder = m_folderEdit.GetWindowText();
    if (const auto chosen = compat::ui::FileDialogService::current().choose(request); chosen && !chosen->empty()) {
        m_folderEdit.SetWindowText(*chosen);
    } else if (const int focused = m_list.GetNextItem(-1, LVNI_FOCUSED); focused >= 0) {
        m_list.SetItemState(focused, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.EnsureVisible(focused, FALSE);
        m_list.SetFocus();
    }
    compareFolder(m_folderEdit.GetWindowText());
}

LRESULT CRestoreWizSelModulePage::OnListRefit(WPARAM, LPARAM)
{
    m_list.FitDateColumn();
    if (QTreeWidget* view = m_list.control())
        view->viewport()->update();
    return 0;
}

// ---- choosing ----------------------------------------------------------------------------------

void CRestoreWizSelModulePage::clearChoice(bool tellSheet)
{
    if (QTextEdit* note = m_note.control())
        note->clear();
    m_note.ShowWindow(SW_HIDE);
    m_description.SetWindowText(u"");
    m_fileMask = 0;
    m_path.clear();
    chooseModules(0);
    layoutPage();
    if (tellSheet)
        SetWizardButtons(0);
}

LRESULT CRestoreWizSelModulePage::OnListSelection(WPARAM, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const LISTMSGINFO*>(lParam);
    if (!info || m_refilling)
        return 0;
    for (const auto& entry : m_entries)
        entry->selected = 0;
    if (info->uNewState == 0 || info->iItem < 0) {
        clearChoice(info->uNewState == 0);
    } else if (info->uNewState & 1) {
        if (CBackupListEntry* entry = m_list.EntryAt(info->iItem)) {
            entry->selected = 1;
            if (QTextEdit* note = m_note.control())
                note->setPlainText(QString::fromStdU16String(entry->info.note));
            m_note.ShowWindow(entry->info.note.empty() ? SW_HIDE : SW_SHOW);
            m_fileMask = entry->info.mask & 31u;
            m_path = entry->path;
            chooseModules(m_fileMask);
            layoutPage();
        }
    }
    if (QTreeWidget* view = m_list.control())
        view->viewport()->update();
    return 0;
}

void CRestoreWizSelModulePage::chooseModules(std::uint32_t mask)
{
    m_selection = mask;
    const auto& rows = moduleRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool chosen = (mask & rows[i].bit) != 0;
        showChosen(m_toggles[i], chosen);
        m_toggleImages[i] = chosen ? 10637 : 10638;
    }
    SetWizardButtons(m_selection != 0 && !m_path.empty() && g_nEngineStatus > 2 ? PSWIZB_NEXT : 0);
}

void CRestoreWizSelModulePage::OnModuleButton(UINT id)
{
    const std::uint32_t bit = moduleRows()[id - kIdContacts].bit;
    if (!(m_fileMask & bit))
        return;
    chooseModules(m_selection ^ bit);
}

void CRestoreWizSelModulePage::OnTimer(UINT_PTR id)
{
    if (id != kTimerConnection)
        return;
    const int status = g_nEngineStatus;
    if (m_lastStatus >= 3 && status < 3) {
        m_lastStatus = status;
        SetWizardButtons(0);
    } else if (m_lastStatus <= 2 && status >= 3) {
        m_lastStatus = status;
        SetWizardButtons(m_selection != 0 && !m_path.empty() ? PSWIZB_NEXT : 0);
    }
}

int CRestoreWizSelModulePage::selectedRow() const
{
    return m_list.GetNextItem(-1, LVNI_SELECTED);
}

LRESULT CRestoreWizSelModulePage::OnDeleteBackup(WPARAM, LPARAM)
{
    const int row = selectedRow();
    CBackupListEntry* entry = row >= 0 ? m_list.EntryAt(row) : nullptr;
    if (!entry)
        return 0;
    // The question names the file it deletes: the selected one.
    const std::u16string question
        = LoadStringText(ids::kStrDeleteQuestion) + u"\n" + textOf(GetFileName(entry->path.c_str()));
    if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    const fs::path file(entry->path);
    std::error_code error;
    if (fs::exists(file, error) && !fs::remove(file, error)) {
        ShowMessage(LoadStringText(ids::kStrDeleteFailed), MB_ICONERROR);
        return 0;
    }
    if (error && fs::exists(file)) {
        ShowMessage(LoadStringText(ids::kStrDeleteFailed), MB_ICONERROR);
        return 0;
    }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                        [entry](const std::unique_ptr<CBackupListEntry>& e) { return e.get() == entry; }),
        m_entries.end());
    clearChoice(true);
    m_refilling = true;
    m_list.FillList();
    m_list.SortItems();
    m_refilling = false;
    return 0;
}

// ---- the wizard's steps -------------------------------------------------------------------------

void CRestoreWizSelModulePage::initializePage()
{
    SetWizardButtons(0);
    CSelectPage::initializePage();
    layoutPage();
}

bool CRestoreWizSelModulePage::validatePage()
{
    if (selectedRow() < 0 || m_selection == 0) {
        ShowMessage(LoadStringText(ids::kStrNothingChosen), MB_ICONINFORMATION);
        return false;
    }
    std::error_code error;
    const bool named = !textOf(GetFileName(m_path.c_str())).empty();
    const bool there = fs::exists(fs::path(m_path), error);
    // A file that cannot be examined for another reason is left to the
    // process page, which says what it cannot read.
    const bool missing = !there && (!error || error == std::errc::no_such_file_or_directory);
    if (named && !missing) {
        KillTimer(kTimerConnection);
        return true;
    }
    QString text = QString::fromStdU16String(LoadStringText(ids::kStrFileMissing));
    ShowMessage(
        text.replace(QStringLiteral("%s"), QString::fromStdU16String(m_path)).toStdU16String(), MB_ICONEXCLAMATION);
    return false;
}

RestoreSelection CRestoreWizSelModulePage::restoreSelection() const
{
    RestoreSelection out;
    out.path = m_path;
    out.modules = m_selection & m_fileMask;
    return out;
}

} // namespace safekeep
