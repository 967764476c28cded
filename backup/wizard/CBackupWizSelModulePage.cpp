/*
 * Builds the wizard page on which the user picks the modules, the phone folders, the target path
 * and the note of a backup, and hands those choices on as a BackupSelection. A timer watches the
 * engine's status; a new connection empties the folder tree and asks for the root listing, whose
 * reply in turn asks for the storage folder, and deeper folders are asked for when first selected.
 * Listing replies are matched to tree items through m_listings, because the user may select
 * something else before they arrive. The Next button follows two flags, connected and path well
 * formed. The selection is meaningful only after validatePage has accepted the page, since that
 * step gathers the checked folders and the note.
 */
#include "backup/wizard/CBackupWizSelModulePage.h"

#include "backup/controls/CRichEditLib.h"
#include "backup/file/CBackupFile.h"
#include "backup/format/BackupFormat.h"
#include "backup/wizard/FmgrRequests.h"
#include "backup/wizard/SafekeepSettings.h"
#include "backup/wizard/WizardShared.h"
#include "compat/commonry/CommonryState.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/FileDialogService.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "safekeepdll_ids.h"
#include "sdk/ModuleMessages.h"
#include "sdk/PathHelpers.h"
#include "sdk/TextHelpers.h"

#include <QLineEdit>
#include <QString>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWizard>

#include <algorithm>
#include <filesystem>

namespace safekeep {

namespace {

namespace ids = safekeepdll::ids;

// Folder pictures: the skin bitmap and the folder kind of each place in the
// tree's image list; a kind's selected picture is the next place.
struct FolderPicture
{
    UINT bitmap;
    std::uint32_t kind;
};
// The position in this table is the image index, because buildPage adds the bitmaps in this order.
// Both rows of a kind must stay adjacent, plain picture first: kind 2 is found at index 2 and its
// selected picture is index 3. The root item uses indexes 0 and 1 directly, so those two rows must
// stay in front.
constexpr FolderPicture kFolderPictures[] = {
    {10601, 9},
    {10602, 9},
    {10611, 2},
    {10613, 2},
    {10607, 1},
    {10608, 1},
    {10605, 3},
    {10606, 3},
    {10615, 7},
    {10614, 7},
    {10615, 8},
    {10614, 8},
    {10603, 4},
    {10604, 4},
    {10618, 6},
    {10616, 6},
    {10612, 5},
    {10600, 5},
    {10609, 0},
    {10610, 0},
    {10609, 12},
    {10610, 12},
    {10621, 10},
    {10620, 10},
    {10621, 11},
    {10620, 11},
};

constexpr char16_t kReminderMark[] = u"@$@";

bool sameText(const std::u16string& a, const std::u16string& b)
{
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) == 0;
}

// Copies the characters, so the result stays valid after the temporary CxString returned by a path
// helper is gone.
std::u16string text(const CxString& value)
{
    return static_cast<const char16_t*>(value);
}

// Takes either separator as the root. Callers use it to exempt the root from the folder checks
// that other paths must pass.
bool isRootFolder(const std::u16string& folder)
{
    return folder == u"\\" || folder == u"/";
}

// The leading number of a text, as _wtoi reads it.
int leadingNumber(const char16_t* digits)
{
    while (*digits == u' ' || *digits == u'\t')
        ++digits;
    bool negative = false;
    if (*digits == u'-' || *digits == u'+')
        negative = *digits++ == u'-';
    long long value = 0;
    while (*digits >= u'0' && *digits <= u'9' && value < 0x7FFFFFFF)
        value = value * 10 + (*digits++ - u'0');
    return int(negative ? -value : value);
}

// Puts the argument in by plain text replacement rather than by printf formatting, so percent
// signs inside a folder name are kept as they are.
std::u16string formatted(UINT id, const std::u16string& argument)
{
    QString pattern = QString::fromStdU16String(LoadStringText(id));
    return pattern.replace(QStringLiteral("%s"), QString::fromStdU16String(argument)).toStdU16String();
}

} // namespace

// The rows from contacts to bookmarks share one range handler that works out the row from the
// control id. The files row has a handler of its own because its switch also opens and closes the
// folder tree.
BEGIN_MESSAGE_MAP(CBackupWizSelModulePage, CSelectPage)
ON_WM_TIMER()
ON_MESSAGE(modmsg::WM_ENGINE_CONNECT, &CBackupWizSelModulePage::OnEngineConnect)
ON_MESSAGE(relay::WM_FMGR_REPLY, &CBackupWizSelModulePage::OnFmgrReply)
ON_MESSAGE(WM_PATH_EDIT_ENTER, &CBackupWizSelModulePage::OnPathEditEnter)
ON_BN_CLICKED(kIdBrowse, &CBackupWizSelModulePage::OnBrowse)
ON_COMMAND_RANGE(kIdContacts, kIdBookmarks, &CBackupWizSelModulePage::OnModuleButton)
ON_BN_CLICKED(kIdFiles, &CBackupWizSelModulePage::OnFilesButton)
ON_BN_CLICKED(kIdExpander, &CBackupWizSelModulePage::OnExpander)
ON_EN_CHANGE(kIdPath, &CBackupWizSelModulePage::OnPathChange)
ON_NOTIFY(TVN_SELCHANGED, kIdTree, &CBackupWizSelModulePage::OnTreeSelChanged)
END_MESSAGE_MAP()

CBackupWizSelModulePage::CBackupWizSelModulePage(int index)
    : CSelectPage(index, QStringLiteral("Data Backup"))
{
    // The note is a rich edit: started before the page makes it.
    CRichEditLib::instance().Load();
    // Must come before buildPage, which draws the switches from m_mask. The value 31 keeps the
    // five lowest bits, so stray bits in the stored option cannot reach the selection.
    m_mask = ReadLastBackupOption(m_mask) & 31u;
    buildPage();

    // Only the folder of the last backup is used again; the file name is made new from the current
    // time. Without a last folder the default backup folder takes its place.
    const std::u16string last = ReadLastBackupFile();
    const std::u16string folder = last.empty() ? std::u16string() : text(GetFilePath(last.c_str(), true));
    m_path = MakeBackupPath(folder.empty() ? GetDefaultBackupFolder() : folder, QDateTime::currentDateTime());
    m_pathEdit.SetWindowText(m_path);
    m_pathSyntaxOk = IsBackupPathSyntax(m_path);
    SetTimer(kTimerConnection, 1000);
}

CBackupWizSelModulePage::~CBackupWizSelModulePage() = default;

// ---- building and laying out -------------------------------------------------

void CBackupWizSelModulePage::buildPage()
{
    setUpLabel(m_title, kIdTitle, LoadStringText(ids::kStrBackupWizard), titleFont());
    setUpLabel(m_subtitle, kIdSubtitle, LoadStringText(ids::kStrChooseBackupItems), labelFont());
    const auto& rows = moduleRows();
    // The control id is kIdContacts plus the row index, and OnModuleButton subtracts it again, so
    // the button ids have to follow the order of moduleRows().
    for (std::size_t i = 0; i < rows.size(); ++i) {
        setUpLabel(m_names[i], kIdFirstName + UINT(i), LoadStringText(rows[i].nameString), labelFont(), true);
        m_toggles[i].Create(u"", 0x50000000, RECT{0, 0, 30, 16}, this, kIdContacts + UINT(i));
        const bool chosen = (m_mask & rows[i].bit) != 0;
        showChosen(m_toggles[i], chosen);
        m_toggleImages[i] = chosen ? 10637 : 10638;
    }
    m_files = (m_mask & kModuleFiles) != 0;
    m_expander.Create(u"", 0x50000000, RECT{0, 0, 13, 13}, this, kIdExpander);
    m_expander.SetSkin(g_hSkinInstance, kBitmapTreeHidden, kBitmapTreeHidden, kBitmapTreeHidden, kBitmapTreeHidden);
    m_expander.SetTransparentBG(0xFF00FF);

    m_tree.Create(0x50000000, RECT{0, 0, 0, 0}, this, kIdTree);
    // Images are added strictly in table order, since FolderImage returns table positions as image
    // indexes.
    m_folderImages.Create(16, 16, 0, 50, 4);
    for (const FolderPicture& picture : kFolderPictures)
        m_folderImages.Add(picture.bitmap, 0xFF00FF);
    m_tree.SetImageList(&m_folderImages);
    m_rootItem = m_tree.InsertItem(LoadStringText(ids::kStrHandset).c_str());
    m_tree.SetItemImage(m_rootItem, 0, 1);

    setUpLabel(m_pathLabel, kIdPathLabel, LoadStringText(ids::kStrFilePath), labelFont());
    m_pathEdit.Create(u"", 0x50000000, RECT{0, 0, 10, 10}, this, kIdPath);
    m_browse.Create(LoadStringText(ids::kStrBrowse).c_str(), 0x50000000, RECT{0, 0, 30, 16}, this, kIdBrowse);
    m_browse.SetSkin(g_hSkinInstance, kBitmapBrowse, kBitmapBrowse, kBitmapBrowse, kBitmapBrowse);
    m_browse.SetTransparentBG(0xFF00FF);
    m_browse.SetToolTipText(LoadStringText(ids::kStrBrowse).c_str());
    setUpLabel(m_noteLabel, kIdNoteLabel, LoadStringText(ids::kStrNote), labelFont());
    m_noteEdit.Create(0x50000000, RECT{0, 0, 10, 10}, this, kIdNote);

    layoutRows();
    layoutLower(false);
    showTree(m_files);
}

void CBackupWizSelModulePage::layoutRows()
{
    // Counts only the available rows when placing them, so a missing module leaves no gap. With
    // five rows and the third unavailable, the others sit at y 120, 144, 168 and 192.
    const int x = columnLeft();
    const auto& rows = moduleRows();
    int shown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool available = (m_available & rows[i].bit) != 0;
        m_rowBands[i].SetShown(available);
        m_names[i].ShowWindow(available ? SW_SHOW : SW_HIDE);
        m_toggles[i].ShowWindow(available ? SW_SHOW : SW_HIDE);
        if (rows[i].bit == kModuleFiles)
            m_expander.ShowWindow(available ? SW_SHOW : SW_HIDE);
        if (!available)
            continue;
        const int y = 120 + 24 * shown++;
        m_rowBands[i].SetDrawRect(QRect(x, y, kColumnWidth, 24));
        const bool files = rows[i].bit == kModuleFiles;
        m_names[i].MoveWindow(x + (files ? 20 : 4), y, kColumnWidth - (files ? 20 : 4) - 40, 24);
        m_toggles[i].MoveWindow(x + 328, y + 4, 30, 16);
        if (files)
            m_expander.MoveWindow(x + 7, y + 4, 13, 13);
    }
    m_title.MoveWindow(x, 0, kColumnWidth, 49);
    m_subtitle.MoveWindow(x, 76, kColumnWidth, 48);
}

void CBackupWizSelModulePage::layoutLower(bool treeShown)
{
    // Stacks everything below the module rows from their count and the line height. Five rows give
    // y0 = 250, so the tree starts at 255. With a line height of 20, the path label is at 371 when
    // the tree is shown (250 + 101 + 20) and at 255 when it is hidden, and the path edit follows
    // 20 lower. The note takes whatever height is left, never less than zero.
    int rows = 0;
    for (const ModuleRow& row : moduleRows())
        rows += (m_available & row.bit) ? 1 : 0;
    const int x = columnLeft();
    const int y0 = 130 + 24 * rows;
    const int h = lineHeight();
    if (treeShown)
        m_tree.MoveWindow(x, y0 + 5, kColumnWidth, 96);
    else
        m_tree.MoveWindow(x, y0 + 5, 0, 0);
    m_tree.ShowWindow(treeShown ? SW_SHOW : SW_HIDE);
    const int c = treeShown ? y0 + 101 + h : y0 + 5;
    m_pathLabel.MoveWindow(x, c, kColumnWidth, 24);
    m_pathEdit.MoveWindow(x, c + h, 328, h);
    m_browse.MoveWindow(x + 338, c + h, 30, 16);
    m_noteLabel.MoveWindow(x, c + h + 24, kColumnWidth, 24);
    const int noteTop = c + 2 * h + 24;
    m_noteEdit.MoveWindow(x, noteTop, kColumnWidth, std::max(height() - noteTop, 0));
    update();
}

void CBackupWizSelModulePage::showTree(bool shown)
{
    // Changes only what is visible, never m_mask or the check marks. resizeEvent reads m_treeShown
    // to lay the page out the same way again.
    layoutLower(shown);
    const UINT picture = shown ? kBitmapTreeShown : kBitmapTreeHidden;
    m_expander.SetSkin(g_hSkinInstance, picture, picture, picture, picture);
    m_expander.SetTransparentBG(0xFF00FF);
    m_tree.EnableWindow(shown);
    m_treeShown = shown;
}

void CBackupWizSelModulePage::resizeEvent(QResizeEvent* event)
{
    CSelectPage::resizeEvent(event);
    layoutRows();
    layoutLower(m_treeShown);
}

UINT CBackupWizSelModulePage::moduleImage(std::uint32_t bit) const
{
    const auto& rows = moduleRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].bit == bit)
            return m_toggleImages[i];
    return 0;
}

// ---- module choice -------------------------------------------------------------

void CBackupWizSelModulePage::OnModuleButton(UINT id)
{
    // Turns the id back into a row index; the message map's range keeps it from going below zero.
    // The switch of an unavailable module is ignored, so its bit in m_mask stays as it was.
    const std::size_t row = id - kIdContacts;
    const std::uint32_t bit = moduleRows()[row].bit;
    if (!(m_available & bit))
        return;
    m_mask ^= bit;
    const bool chosen = (m_mask & bit) != 0;
    showChosen(m_toggles[row], chosen);
    m_toggleImages[row] = chosen ? 10637 : 10638;
}

void CBackupWizSelModulePage::OnFilesButton()
{
    if (!(m_available & kModuleFiles))
        return;
    m_mask ^= kModuleFiles;
    m_files = (m_mask & kModuleFiles) != 0;
    // Relies on the files module being the last entry of moduleRows(); a module added after it
    // would get this switch's picture.
    const std::size_t row = moduleRows().size() - 1;
    showChosen(m_toggles[row], m_files);
    m_toggleImages[row] = m_files ? 10637 : 10638;
    showTree(m_files);
}

void CBackupWizSelModulePage::OnExpander()
{
    // Folding the tree leaves the files module chosen, so its checked folders are still collected.
    // While files are not chosen the expander does nothing.
    if (m_files)
        showTree(!m_treeShown);
}

// ---- the phone's connection and its folders ---------------------------------------

void CBackupWizSelModulePage::OnTimer(UINT_PTR id)
{
    if (id != kTimerConnection)
        return;
    // Reacts only when the status crosses the line between 2 and 3, where 3 and above counts as
    // connected. Going from 2 to 3 posts one connect message and from 3 to 2 one disconnect
    // message; going from 3 to 4 posts nothing. m_lastStatus is updated only at a crossing, which
    // keeps each change from being reported twice.
    const int status = g_nEngineStatus;
    if (m_lastStatus <= 2 && status > 2) {
        m_lastStatus = status;
        PostMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    } else if (m_lastStatus >= 3 && status < 3) {
        m_lastStatus = status;
        m_connected = false;
        PostMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    }
}

LRESULT CBackupWizSelModulePage::OnEngineConnect(WPARAM connected, LPARAM)
{
    // A disconnect empties the tree. A connect fills it only when the page was not already
    // connected, so a repeated message does not throw away folders the user has opened or checked.
    if (!connected) {
        m_connected = false;
        deleteRootChildren();
    } else if (!m_connected) {
        deleteRootChildren();
        sendRootListing();
        // Reads the status again instead of trusting the message, since the phone may have gone
        // between the post and its handling. In that case m_connected stays false and Next stays
        // disabled.
        m_connected = g_nEngineStatus > 2;
        if (QTreeWidget* view = m_tree.control())
            view->viewport()->update();
    }
    updateStart();
    return 0;
}

void CBackupWizSelModulePage::deleteRootChildren()
{
    // Asks for the first child again after each deletion, so no handle of a deleted item is used.
    // The pending listings are dropped too, because they refer to items that no longer exist and a
    // late reply must not be matched to them. The folder objects themselves stay in
    // m_folderObjects.
    while (HTREEITEM child = m_tree.GetChildItem(m_rootItem))
        m_tree.DeleteItem(child);
    m_listings.clear();
}

void CBackupWizSelModulePage::sendRootListing()
{
    // The source carries an object type but no name. A reply whose source is unnamed is what
    // listFolder treats as the root, and its CMD_FMGR_GETCACHE command makes OnFmgrReply pass it
    // on as the root listing.
    auto record = MakeFmgrRecord(CMD_FMGR_GETCACHE, m_hWnd);
    record->m_nSessionType = 0;
    record->m_nOperType = 1;
    record->m_src.objType = kObjFolder;
    QueueRecord(std::move(record));
}

LRESULT CBackupWizSelModulePage::OnFmgrReply(WPARAM, LPARAM lParam)
{
    const auto record = compat::adoptPosted<relay::CFmgrCmdBlk>(lParam);
    if (!record)
        return 0;
    switch (record->m_nCmd) {
    case CMD_FMGR_GET:
        if (record->m_src.objType == kObjFolder) {
            // The reply of a folder the user opened fills that folder, even
            // when another was selected meanwhile.
            const auto listing = std::find_if(m_listings.begin(), m_listings.end(),
                [&](const auto& pending) { return pending.first == record->m_src.hHandle; });
            const bool byPage = listing != m_listings.end();
            if (byPage) {
                // The entry is removed whatever the outcome, so one request takes one reply.
                // m_listingItem then steers listFolder to the item that asked, and it is cleared
                // afterwards so that the next unrelated reply does not land there.
                m_listingItem = listing->second;
                m_listings.erase(listing);
            }
            // Otherwise only the storage folder's listing is expected here.
            const bool expected = byPage ? itemExists(m_listingItem) : record->m_src.hHandle == m_storageRoot;
            if (record->m_nResult && expected)
                listFolder(*record, false);
            m_listingItem = nullptr;
            // A folder the page listed on its own ends its session, as the
            // listing dialog's caller does.
            if (byPage)
                QueueRecord(MakeFmgrRecord(CMD_FMGR_END, nullptr));
        }
        break;
    case CMD_FMGR_GETCACHE:
        if (record->m_nResult && record->m_src.objType == kObjFolder)
            listFolder(*record, true);
        break;
    default:
        break;
    }
    return 0;
}

bool CBackupWizSelModulePage::itemExists(HTREEITEM item) const
{
    // An item counts as present only when the walk up through its parents ends at m_rootItem.
    // Handles kept across a request are tested this way before use, because a disconnect may have
    // emptied the tree meanwhile. Null is not present; the root itself is.
    if (!item)
        return false;
    for (HTREEITEM up = item; up; up = m_tree.GetParentItem(up))
        if (up == m_rootItem)
            return true;
    return false;
}

CBackupWizSelModulePage::FolderObject* CBackupWizSelModulePage::folderOf(HTREEITEM item) const
{
    // Gives null for an item that is gone and also for the root, whose object is kept in
    // m_rootFolder and not in the item data. Callers that accept the root have to fall back to
    // m_rootFolder themselves.
    return itemExists(item) ? reinterpret_cast<FolderObject*>(m_tree.GetItemData(item)) : nullptr;
}

CBackupWizSelModulePage::FolderObject* CBackupWizSelModulePage::makeFolderObject(
    const relay::ME_FMOBJ& from, HTREEITEM item, FolderObject* parent)
{
    // m_folderObjects owns the object, while the tree item, m_rootFolder and the parent links hold
    // plain pointers to it. Each object is allocated on its own, so those pointers survive growth
    // of the container.
    auto made = std::make_unique<FolderObject>();
    made->object = from;
    FolderObject* folder = made.get();
    m_folderObjects.push_back(std::move(made));
    // An unnamed object is the phone's root. It is marked as listed at once, so selecting the root
    // item never sends a request.
    if (from.strName.empty()) {
        folder->listed = true;
        m_rootFolder = folder;
    } else {
        folder->parent = parent;
        m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(folder));
    }
    return folder;
}

void CBackupWizSelModulePage::listFolder(const relay::CFmgrCmdBlk& reply, bool rootListing)
{
    // The item that asked comes first, then the current selection, then the root. The last two
    // serve replies that the page did not record in m_listings.
    HTREEITEM target = itemExists(m_listingItem) ? m_listingItem : m_tree.GetSelectedItem();
    if (!itemExists(target))
        target = m_rootItem;
    // Removes the folders of an earlier listing so that a second reply does not double them. The
    // next sibling is fetched before the deletion, as the deleted handle cannot be asked for it.
    for (HTREEITEM child = m_tree.GetChildItem(target); child && m_tree.GetItemData(child);) {
        const HTREEITEM next = m_tree.GetNextSiblingItem(child);
        m_tree.DeleteItem(child);
        child = next;
    }
    const relay::ME_FMOBJ& source = reply.m_src;
    const bool root = source.strName.empty();
    if (root) {
        makeFolderObject(source, target, nullptr);
    } else if (FolderObject* current = folderOf(target); current && !source.allowedFiles.empty()) {
        current->object.allowedFiles = source.allowedFiles;
    }
    FolderObject* parent = folderOf(target);
    if (!parent)
        parent = m_rootFolder;
    // Selecting an item below makes the tree report a selection change. While this flag is set
    // OnTreeSelChanged returns at once, so filling the root does not start a listing for each new
    // folder.
    m_rootListing = rootListing;
    for (const auto& entry : source.folders) {
        // Empty entries and folders without permission bit 0 get no tree item, so they can be
        // neither checked nor collected.
        if (!entry || !(entry->dwPermission & 1))
            continue;
        // With several folders under the root the last accepted one wins. In a root listing it is
        // also the item left selected, so m_storageRoot and the selection name the same folder.
        if (root)
            m_storageRoot = entry->hHandle;
        const HTREEITEM item = m_tree.InsertItem(DisplayName(entry->strName).c_str(), target);
        const int image = FolderImage(entry->dwDirModule);
        // The selected picture is the next index, for example 2 and 3 for kind 2. Index 0, which
        // kind 9 and unknown kinds get, is used for both states.
        m_tree.SetItemImage(item, image, image == 0 ? 0 : image + 1);
        if (rootListing)
            m_tree.SelectItem(item);
        makeFolderObject(*entry, item, parent);
    }
    m_rootListing = false;
    m_tree.Expand(target, TVE_EXPAND);

    if (rootListing && target == m_rootItem && root && !m_storageRoot.empty()) {
        // The storage folder is listed here; selecting it never lists it again.
        if (FolderObject* storage = folderOf(m_tree.GetSelectedItem()))
            storage->listed = true;
        // This request is not entered in m_listings. Its reply is recognised by its handle being
        // equal to m_storageRoot, and it goes to the selected item, which is the storage folder
        // picked during the root listing.
        auto record = MakeFmgrRecord(CMD_FMGR_GET, m_hWnd);
        record->m_nSessionType = 0;
        record->m_nOperType = 1;
        record->m_src.objType = kObjFolder;
        record->m_src.hHandle = m_storageRoot;
        record->m_src.strName = m_storageRoot;
        record->m_src.strHandsetName = m_storageRoot;
        QueueRecord(std::move(record));
    }
}

void CBackupWizSelModulePage::OnTreeSelChanged(NMHDR*, LRESULT*)
{
    if (m_rootListing)
        return;
    FolderObject* folder = folderOf(m_tree.GetSelectedItem());
    if (!folder)
        folder = m_rootFolder;
    if (!m_rootFolder || !folder || folder->listed)
        return;
    // Set before the request goes out, so selecting the folder again while the reply is pending
    // does not ask twice.
    folder->listed = true;
    listSelectedFolder(*folder);
}

void CBackupWizSelModulePage::listSelectedFolder(FolderObject& folder)
{
    // Works on a copy without its child lists, so the request carries only the folder itself. With
    // a lister set, the reply comes back from the call and is shown at once; otherwise a request
    // is queued and OnFmgrReply finishes the work.
    relay::ME_FMOBJ source = folder.object;
    source.folders.clear();
    source.files.clear();
    const HTREEITEM item = m_tree.GetSelectedItem();
    if (m_lister) {
        const auto reply = m_lister(*this, source);
        // The item is tested after the lister returns, because the tree may have changed while it
        // ran. The session is ended below whether or not the listing succeeded.
        if (reply && reply->m_nResult && itemExists(item)) {
            m_listingItem = item;
            listFolder(*reply, false);
            m_listingItem = nullptr;
        }
        QueueRecord(MakeFmgrRecord(CMD_FMGR_END, nullptr));
        return;
    }
    auto record = MakeFmgrRecord(CMD_FMGR_GET, m_hWnd);
    record->m_nSessionType = 0;
    record->m_nOperType = 1;
    record->m_src = std::move(source);
    // Copied before the record is moved away, as the record cannot be read afterwards. The path is
    // the key by which OnFmgrReply finds the item, and it is stored only when the request was
    // really queued.
    const std::u16string path = record->m_src.hHandle;
    if (QueueRecord(std::move(record)))
        m_listings.emplace_back(path, item);
}

std::u16string CBackupWizSelModulePage::folderPath(HTREEITEM item) const
{
    const FolderObject* folder = folderOf(item);
    return folder ? folder->object.hHandle : std::u16string();
}

bool CBackupWizSelModulePage::folderListed(HTREEITEM item) const
{
    // The root item carries no object of its own, so its state is read from m_rootFolder.
    const FolderObject* folder = item == m_rootItem ? m_rootFolder : folderOf(item);
    return folder && folder->listed;
}

std::u16string CBackupWizSelModulePage::DisplayName(const std::u16string& name)
{
    // Only names with the mark at both ends are translated; others are returned unchanged. The
    // length test comes first because the position of the closing mark is found by subtraction. In
    // a name such as "@$@a,15,b@$@" the second comma-separated part gives 15, which selects the
    // reminder text.
    const std::u16string_view mark(kReminderMark);
    if (name.size() < mark.size() || name.compare(0, mark.size(), mark) != 0
        || name.compare(name.size() - mark.size(), mark.size(), mark) != 0)
        return name;
    // BreakString is given a writable buffer, so it works on a copy and the original name remains
    // available as the fallback.
    std::u16string buffer = name;
    char16_t* parts[3] = {};
    const int count = BreakString(u',', buffer.data(), parts, 3);
    if (count < 2 && count > -2)
        return name;
    const std::u16string reminder = GetRemindMessage(8, 6, leadingNumber(parts[1]));
    return reminder.empty() ? name : reminder;
}

int CBackupWizSelModulePage::FolderImage(std::uint32_t kind)
{
    // Finds the first row of the kind, which is its plain picture. An unknown kind gets index 0.
    for (std::size_t i = 0; i < std::size(kFolderPictures); ++i)
        if (kFolderPictures[i].kind == kind)
            return int(i);
    return 0;
}

// ---- the backup file's path ------------------------------------------------------

std::u16string CBackupWizSelModulePage::MakeBackupPath(const std::u16string& folder, const QDateTime& now)
{
    // An empty folder gives an empty path. Otherwise the name is the date and time down to the
    // minute: 5 March 2031 at 09:07 in C:\Backups gives C:\Backups\20310305-0907.mbk. Two paths
    // made within the same minute are equal; ValidatePath asks before an existing file is
    // replaced.
    if (folder.empty())
        return {};
    const QDate d = now.date();
    const QTime t = now.time();
    const QString name = QStringLiteral("%1%2%3-%4%5.mbk")
                             .arg(d.year(), 4, 10, QLatin1Char(' '))
                             .arg(d.month(), 2, 10, QLatin1Char('0'))
                             .arg(d.day(), 2, 10, QLatin1Char('0'))
                             .arg(t.hour(), 2, 10, QLatin1Char('0'))
                             .arg(t.minute(), 2, 10, QLatin1Char('0'));
    const bool ended = IsPathSeparator(folder.back());
    // A backslash is added only when the folder already uses backslashes and no forward slash, so
    // the path keeps one style. A folder that ends in a separator gets none added.
    const char16_t separator
        = folder.find(u'/') == std::u16string::npos && folder.find(u'\\') != std::u16string::npos ? u'\\' : u'/';
    return folder + (ended ? std::u16string() : std::u16string(1, separator)) + name.toStdU16String();
}

bool CBackupWizSelModulePage::IsBackupPathSyntax(const std::u16string& path)
{
    // Looks at the text alone and never at the disk, so it can run on each edit. A name without a
    // folder is refused. Outside the root the name must end in .mbk in any case and have something
    // before it, so a name of just ".mbk" fails the length test.
    const std::u16string name = text(GetFileName(path.c_str()));
    if (sameText(path, name))
        return false;
    if (isRootFolder(text(GetFilePath(path.c_str(), false))))
        return true;
    if (!CheckFilePathName(GetFilePath(path.c_str(), true)) || !CheckFileNameOnly(name.c_str()))
        return false;
    return name.size() > 4 && sameText(name.substr(name.size() - 4), u".mbk");
}

void CBackupWizSelModulePage::OnPathChange()
{
    m_path = m_pathEdit.GetWindowText();
    m_pathSyntaxOk = IsBackupPathSyntax(m_path);
    updateStart();
}

void CBackupWizSelModulePage::updateStart()
{
    // Start needs a phone to back up and a path that can be written.
    SetWizardButtons(m_connected && m_pathSyntaxOk ? PSWIZB_NEXT : 0);
}

void CBackupWizSelModulePage::takePathFromEdit()
{
    m_path = m_pathEdit.GetWindowText();
}

void CBackupWizSelModulePage::OnBrowse()
{
    takePathFromEdit();
    // The dialog opens in the typed folder, else in that of the last backup, else in the default
    // one.
    std::u16string start = m_path.empty() ? std::u16string() : text(GetFilePath(m_path.c_str(), true));
    if (start.empty()) {
        const std::u16string last = ReadLastBackupFile();
        if (!last.empty())
            start = text(GetFilePath(last.c_str(), true));
    }
    if (start.empty())
        start = GetDefaultBackupFolder();
    m_path = MakeBackupPath(start, QDateTime::currentDateTime());
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Folder;
    request.owner = m_hWnd;
    request.title = LoadStringText(ids::kStrChooseFolder);
    request.folder = start;
    if (const auto chosen = compat::ui::FileDialogService::current().choose(request); chosen && !chosen->empty())
        start = *chosen;
    // The path is built again because the dialog may have stayed open past the minute stamped
    // earlier. This happens on cancel too, with the folder unchanged, so a name typed by hand is
    // replaced by a new time stamp.
    m_path = MakeBackupPath(start, QDateTime::currentDateTime());
    m_pathEdit.SetWindowText(m_path);
    OnPathChange();
}

bool CBackupWizSelModulePage::ValidatePath()
{
    // Checks from cheap to costly: the form of the path, then that the folder exists, then that it
    // can take a backup, and last whether a file would be replaced. Each refusal shows its message
    // and returns false, which keeps the wizard on this page.
    takePathFromEdit();
    const std::u16string name = text(GetFileName(m_path.c_str()));
    const std::u16string folder = text(GetFilePath(m_path.c_str(), true));
    const std::u16string bare = text(GetFilePath(m_path.c_str(), false));
    const bool inRoot = isRootFolder(bare);
    const bool wellFormed = inRoot ? CheckFileNameOnly(name.c_str()) && !sameText(m_path, name)
                                   : CheckFilePathName(folder.c_str()) && CheckFileNameOnly(name.c_str());
    if (!wellFormed) {
        ShowMessage(LoadStringText(ids::kStrBadPath), MB_ICONINFORMATION);
        return false;
    }
    std::error_code error;
    // The error_code form does not throw; a folder that cannot be queried counts as missing. The
    // root is exempt from this test.
    if (!inRoot && !bare.empty() && !std::filesystem::is_directory(std::filesystem::path(folder), error)) {
        ShowMessage(formatted(ids::kStrFolderMissing, folder), MB_ICONEXCLAMATION);
        return false;
    }
    // A disc or a read-only mount takes no backup.
    if (backupTargetState(std::filesystem::path(folder)) != TargetState::Usable) {
        ShowMessage(LoadStringText(ids::kStrBadPath), MB_ICONINFORMATION);
        return false;
    }
    // Every backup is a ".mbk": the name the file will really have is asked about.
    const std::u16string target = withBackupExtension(std::filesystem::path(m_path)).u16string();
    // The changed name goes back into the edit as well, because takePathFromEdit reads m_path from
    // there and would otherwise bring the old name back.
    if (target != m_path) {
        m_path = target;
        m_pathEdit.SetWindowText(m_path);
    }
    if (text(GetFileNameOnly(text(GetFileName(m_path.c_str())).c_str())).empty()
        || !std::filesystem::exists(std::filesystem::path(m_path), error))
        return true;
    return ShowMessage(LoadStringText(ids::kStrOverwrite), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

LRESULT CBackupWizSelModulePage::OnPathEditEnter(WPARAM, LPARAM)
{
    QWizard* sheet = wizard();
    if (sheet && isComplete() && sheet->currentPage() == this && ValidatePath())
        sheet->next();
    return 0;
}

// ---- the wizard's steps -------------------------------------------------------------

void CBackupWizSelModulePage::initializePage()
{
    CSelectPage::initializePage();
    updateStart();
}

void CBackupWizSelModulePage::collectFolders(HTREEITEM item)
{
    // Goes depth first, so subfolders enter the lists before their parent. Each folder is filed by
    // its own check mark, not by its parent's. The starting item is not filed, and a folder that
    // was never opened brings in only itself.
    for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child)) {
        collectFolders(child);
        if (FolderObject* folder = folderOf(child))
            (m_tree.GetCheck(child) ? m_checked : m_unchecked).push_back(folder);
    }
}

bool CBackupWizSelModulePage::validatePage()
{
    if ((m_mask & 31u) == 0) {
        ShowMessage(LoadStringText(ids::kStrNothingChosen), MB_ICONINFORMATION);
        return false;
    }
    // Cleared on each attempt, since an earlier one may have filled the lists before the path was
    // refused. When files are not chosen both lists stay empty.
    m_checked.clear();
    m_unchecked.clear();
    if (m_mask & kModuleFiles) {
        collectFolders(m_rootItem);
        if (m_checked.empty()) {
            ShowMessage(LoadStringText(ids::kStrNoFolderChecked), MB_ICONINFORMATION);
            return false;
        }
    }
    if (!ValidatePath())
        return false;
    if (QTextEdit* note = m_noteEdit.control())
        m_note = note->toPlainText().toStdU16String();
    // The timer stops only once everything has been accepted; a refused page stays open and must
    // go on noticing the phone coming and going.
    KillTimer(kTimerConnection);
    return true;
}

SelectedFolder CBackupWizSelModulePage::selected(const FolderObject& folder) const
{
    // Copies the folder without its child lists. The parent path stays empty for a folder directly
    // under the root, such as the storage folder, while a folder inside that one gets the storage
    // folder's handle.
    SelectedFolder out;
    out.folder = folder.object;
    out.folder.folders.clear();
    out.folder.files.clear();
    if (folder.parent && folder.parent != m_rootFolder)
        out.parentPath = folder.parent->object.hHandle;
    return out;
}

BackupSelection CBackupWizSelModulePage::backupSelection() const
{
    // Reads what the last validatePage left in m_checked, m_unchecked and m_note. Folders are
    // copied by value, so the result does not depend on the page's folder objects.
    BackupSelection out;
    out.path = m_path;
    out.note = m_note;
    out.modules = m_mask & 31u;
    out.storageRoot = m_storageRoot;
    for (const FolderObject* folder : m_checked)
        out.checkedFolders.push_back(selected(*folder));
    for (const FolderObject* folder : m_unchecked)
        out.uncheckedFolders.push_back(selected(*folder));
    return out;
}

} // namespace safekeep
