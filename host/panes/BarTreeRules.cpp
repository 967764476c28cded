/*
 * Decides label edits and drop effects for the sidebar tree from the values passed in, without
 * touching a window. CheckLabel trims the typed text and returns it with a verdict, reading the
 * attribute bits that ItemTreeAttributes builds. DragFilesFolder reduces a drag to one lower-case
 * folder, the form in which FileDropEffect compares folders by prefix and equality. Nothing is
 * kept between calls.
 */
#include "host/panes/BarTreeRules.h"

#include "compat/ui/CView.h"
#include "compat/win/TextCodec.h"
#include "datamodel/CFunItemInfo.h"
#include "host/panes/SidebarEntry.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace keystone {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Empty pieces are kept: "*.jpg;" gives "*.jpg" and "", and an empty text gives one empty piece.
std::vector<std::u16string> split(const std::u16string& text, char16_t separator)
{
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t at = text.find(separator, start);
        const std::size_t end = at == std::u16string::npos ? text.size() : at;
        out.push_back(TrimBlanks(text.substr(start, end - start)));
        if (at == std::u16string::npos)
            break;
        start = at + 1;
    }
    return out;
}

std::u16string extensionOf(const std::u16string& file)
{
    const std::size_t slash = file.find_last_of(u"/\\");
    const std::size_t dot = file.rfind(u'.');
    // A dot before the last slash belongs to a folder name: "/a.b/file" has no extension.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return {};
    return file.substr(dot + 1);
}

bool startsWith(const std::u16string& text, const std::u16string& prefix)
{
    // An empty prefix matches every text, which is why the callers test for an empty folder first.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::u16string TrimBlanks(const std::u16string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::u16string LowerText(const std::u16string& text)
{
    const QString lower = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toLower();
    return std::u16string(reinterpret_cast<const char16_t*>(lower.utf16()), static_cast<std::size_t>(lower.size()));
}

DWORD ItemTreeAttributes(DWORD itemFlags)
{
    DWORD bits = 0;
    if (itemFlags & FUNITEM_TREE_A)
        bits |= kLabelEditable;
    // Unique labels are the default: FUNITEM_TREE_B takes the bit away, whereas FUNITEM_TREE_A
    // grants editing.
    if (!(itemFlags & FUNITEM_TREE_B))
        bits |= kLabelUnique;
    return bits;
}

LabelCheck CheckLabel(const std::u16string& oldLabel, const std::u16string& typed, const std::u16string& invalidChars,
    DWORD attributes, const std::function<bool(const std::u16string&)>& siblingHas)
{
    LabelCheck out;
    out.text = TrimBlanks(typed);
    // Returns with the default verdict, Refuse, so typing the same name again does not count as a
    // rename.
    if (out.text.empty() || out.text == oldLabel)
        return out;
    if (!invalidChars.empty() && out.text.find_first_of(invalidChars) != std::u16string::npos) {
        out.verdict = LabelVerdict::InvalidChars;
        return out;
    }
    if ((attributes & kLabelUnique) && siblingHas && siblingHas(out.text))
        return out;
    out.verdict = LabelVerdict::Accept;
    return out;
}

DWORD FileDropEffect(const FileDrop& drop)
{
    const auto patterns = split(LowerText(drop.filter), u';');
    const bool any = std::find(patterns.begin(), patterns.end(), u"*.*") != patterns.end();
    if (!any) {
        // One file that matches no pattern refuses the whole drag. A file without an extension
        // looks for the pattern "*.".
        for (const auto& file : drop.files) {
            // The extension is lowered, the filter is taken as written.
            const std::u16string wanted = u"*." + LowerText(extensionOf(file));
            const auto raw = split(drop.filter, u';');
            if (std::find(raw.begin(), raw.end(), wanted) == raw.end())
                return DROPEFFECT_NONE;
        }
    }
    if (drop.handsetSide)
        return DROPEFFECT_NONE;
    if (!(drop.nodeFlags & kNodeAcceptsFiles) || !drop.hasDescriptor)
        return DROPEFFECT_NONE;
    // With the root "/d/pc", files from "/x" are copied, files from "/d/pc/a" move to the node at
    // "/d/pc/b", and over the node at "/d/pc/a" they get no effect because they are already there.
    if (drop.rootPath.empty() || !startsWith(drop.dragFolder, drop.rootPath))
        return DROPEFFECT_COPY;
    return drop.nodePath != drop.dragFolder ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

DWORD NodeDropEffect(const SIDEBAR_ENTRY* dragged, const SIDEBAR_ENTRY* target)
{
    if (!dragged || !target || dragged == target || !dragged->pItem || !target->pItem)
        return DROPEFFECT_NONE;
    const CFunItemInfo* from = dragged->pItem;
    const CFunItemInfo* onto = target->pItem;
    // Two items without an owner would compare equal, so a null owner is ruled out first.
    if (from->m_pOwner && from->m_pOwner == onto->m_pOwner && (onto->m_dwFlags & kNodeAcceptsNodes))
        return DROPEFFECT_MOVE;
    return DROPEFFECT_NONE;
}

DragFolder DragFilesFolder(const std::vector<std::u16string>& files, const std::u16string& appData)
{
    DragFolder out;
    const std::u16string data = LowerText(appData);
    for (const auto& file : files) {
        // With an error code the file test returns false instead of throwing, so an unreachable
        // path is skipped like a folder.
        std::error_code error;
        const std::filesystem::path path(compat::utf16ToUtf8(file));
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        const std::u16string folder = LowerText(compat::utf8ToUtf16(path.parent_path().string()));
        // The last folder under the application data wins: with "/u/data" as that folder, files
        // from "/x", "/u/data/a" and "/u/data/b" in turn give "/u/data/b".
        if (out.folder.empty() || (!data.empty() && startsWith(folder, data)))
            out.folder = folder;
        out.accept = true;
    }
    return out;
}

} // namespace keystone
