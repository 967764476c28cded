/*
 * Holds the clipboard and pane state of a file manager and acts on it. The click methods switch
 * the active pane, the clip setters fill one list and empty the other, and the Can methods test
 * the names against a handset folder's permission and file types. Pasting into a PC folder runs
 * through pasteLoop, which needs a paste folder and an active PC pane, then copies or moves one
 * name at a time without replacing existing files.
 */
#include "modules/Dossola/CDossolaDoc.h"

#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"
#include "dossola_ids.h"
#include "modules/Dossola/handset/FileTypes.h"
#include "modules/Dossola/pc/CDossolaView.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace dossola;

namespace {

// Copies source to a new name in destination's folder and renames it into
// place only when whole: a failed copy leaves nothing behind, and an
// existing destination is never replaced.
bool copyWhole(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link is refused as a source, and a dangling link
    // at the destination still counts as existing.
    if (!fs::is_regular_file(fs::symlink_status(source, ec)) || fs::exists(fs::symlink_status(destination, ec)))
        return false;
    return compat::copyToNewFile(source, destination, ec);
}

// Tries a rename first. If that fails because the destination exists, copyWhole refuses for the
// same reason and the source stays where it is.
bool moveWhole(const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(source, ec)))
        return false;
    if (compat::renameNoReplace(source, destination))
        return true;
    // Another file system: copy whole first, then let go of the source. A
    // source that cannot go was not moved: its copy goes again.
    if (!copyWhole(source, destination))
        return false;
    if (fs::remove(source, ec) && !ec)
        return true;
    fs::remove(destination, ec);
    return false;
}

} // namespace

// Resets the flags only; the clipboard's names and files stay, and the paste checks read those
// lists rather than the flags.
void CDossolaDoc::ClearClipFlags()
{
    m_bClipCopy = m_bClipValid = m_bClipCut = 0;
}

void CDossolaDoc::SetClipCopy()
{
    m_bClipValid = 1;
    m_bClipCopy = 1;
    m_bClipCut = 0;
}

void CDossolaDoc::ClearPcCutMarks()
{
    // Only while the PC view is still one of the document's views.
    if (m_pPCView && std::ranges::find(views(), static_cast<CView*>(m_pPCView)) != views().end())
        m_pPCView->ClearCutMarks();
}

void CDossolaDoc::SetClipCut()
{
    m_bClipValid = 1;
    m_bClipCopy = 0;
    m_bClipCut = 1;
}

void CDossolaDoc::SetPcClip(std::u16string folder, std::vector<std::u16string> names)
{
    m_strClipFolder = std::move(folder);
    m_ClipNames = std::move(names);
    // CanPasteToHandset and pasteLoop go by the lists, so the other kind must be emptied or old
    // entries would mix in.
    m_listHandsetClip.clear();
}

// Keeps the pointers as given, without copying the files, so the files must live as long as the
// list is in use.
void CDossolaDoc::SetHandsetClip(std::vector<CHandSetFile*> files)
{
    m_listHandsetClip = std::move(files);
    m_ClipNames.clear();
}

void CDossolaDoc::HandsetClicked()
{
    m_bHandsetActive = 1;
    m_bPCActive = 0;
    m_bUploadEnabled = 0;
    m_bDownloadEnabled = 1;
}

void CDossolaDoc::PcClicked()
{
    m_bHandsetActive = 0;
    m_bPCActive = 1;
    m_bUploadEnabled = 1;
    m_bDownloadEnabled = 0;
}

void CDossolaDoc::CopyClipFiles()
{
    pasteLoop(false);
}

void CDossolaDoc::MoveClipFiles()
{
    pasteLoop(true);
}

// Uses up the PC pane's active flag: a second paste does nothing until the flag is set again. When
// the PC pane is not active, the handset flag is cleared and nothing is copied.
void CDossolaDoc::pasteLoop(bool move)
{
    if (m_strPasteFolder.empty())
        return;
    if (!m_bPCActive) {
        m_bHandsetActive = 0;
        return;
    }
    m_bPCActive = 0;
    // Source and target are the same folder, so there is nothing to do and no message appears.
    if (m_strPasteFolder == m_strClipFolder)
        return;
    const fs::path from(m_strClipFolder);
    const fs::path to(m_strPasteFolder);
    // Last name first, as the clipboard has always been handled.
    for (auto name = m_ClipNames.rbegin(); name != m_ClipNames.rend(); ++name) {
        // The name is checked before it is joined, since joining an absolute path would discard
        // the folder in front of it.
        const bool done = IsOneComponent(*name)
            && (move ? moveWhole(from / fs::path(*name), to / fs::path(*name))
                     : copyWhole(from / fs::path(*name), to / fs::path(*name)));
        // A failure is reported for that name and the loop goes on; files already pasted stay.
        if (!done) {
            const UINT id = move ? dossola::ids::kMoveFailed : dossola::ids::kCopyFileError;
            AfxMessageBox(compat::ui::loadString(id), MB_OK | MB_ICONEXCLAMATION, id);
        }
    }
}

bool CDossolaDoc::IsTypeAllowed(std::u16string_view name, const CHandSetFolder& folder)
{
    const std::vector<std::u16string> extra(folder.obj.allowedFiles.begin(), folder.obj.allowedFiles.end());
    // The qualifier is needed, because the plain name would find this member function instead.
    return dossola::IsTypeAllowed(name, folder.obj.dwAllowFilType, extra);
}

// One refused name rejects the whole paste. PC names take precedence over handset files, and with
// both lists empty the answer is true.
bool CDossolaDoc::CanPasteToHandset(const CHandSetFolder* folder, bool handsetReady) const
{
    if (!handsetReady || !folder || !(folder->obj.dwPermission & kPermReceive))
        return false;
    if (!m_ClipNames.empty()) {
        for (auto name = m_ClipNames.rbegin(); name != m_ClipNames.rend(); ++name)
            if (!IsTypeAllowed(*name, *folder))
                return false;
        return true;
    }
    for (const CHandSetFile* file : m_listHandsetClip)
        if (!IsTypeAllowed(file->obj.strName, *folder))
            return false;
    return true;
}

// Unlike the paste check, an empty selection is refused here.
bool CDossolaDoc::CanUploadToHandset(const CHandSetFolder* folder, bool handsetReady) const
{
    if (!handsetReady || !folder || !(folder->obj.dwPermission & kPermReceive) || m_PCSelection.empty())
        return false;
    for (auto name = m_PCSelection.rbegin(); name != m_PCSelection.rend(); ++name)
        if (!IsTypeAllowed(*name, *folder))
            return false;
    return true;
}

bool CDossolaDoc::AllHavePermission(const std::vector<const CHandSetFile*>& files, std::uint32_t bit)
{
    for (const CHandSetFile* file : files)
        if (!(file->obj.dwPermission & bit))
            return false;
    return true;
}
