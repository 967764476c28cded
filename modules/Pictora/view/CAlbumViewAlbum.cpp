#include "modules/Pictora/view/CAlbumViewAlbum.h"

#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/CursorService.h"
#include "compat/ui/UiStrings.h"
#include "modules/MediaShelf/dialogs/NameDialogs.h"
#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/Pictora/AlbumGlobals.h"
#include "modules/Pictora/CAlbumFunDLLInfo.h"

using namespace pictora;

BEGIN_MESSAGE_MAP(CAlbumViewAlbum, CAlbumViewPhoto)
ON_MESSAGE(CAlbumViewBase::kUpdateOp, &CAlbumViewAlbum::OnUpdateOpAlbum)
ON_MESSAGE(CAlbumViewAlbum::kSearch, &CAlbumViewAlbum::OnSearchMsg)
END_MESSAGE_MAP()

CAlbumViewAlbum::CAlbumViewAlbum()
    : CAlbumViewPhoto(kFormId)
{ }

mediashelf::NodeQuestions CAlbumViewAlbum::Questions()
{
    mediashelf::NodeQuestions ui;
    ui.askName = [this](const std::u16string& proposal) -> std::optional<std::u16string> {
        mediashelf::CInputNameDlg dialog(1028, 1269, this);
        dialog.m_strName = proposal;
        if (dialog.DoModal() != IDOK)
            return std::nullopt;
        return dialog.m_strName;
    };
    ui.confirm = [](const std::u16string& text) {
        return ShowMessageWithHint(text.c_str(), MB_OKCANCEL | MB_ICONQUESTION, kHintPhoto, 0, nullptr) == IDOK;
    };
    ui.tell = [](const std::u16string& text) {
        ShowMessageWithHint(text.c_str(), MB_OK | MB_ICONWARNING, kHintPhoto, 0, nullptr);
    };
    return ui;
}

LRESULT CAlbumViewAlbum::OnUpdateOpAlbum(WPARAM op, LPARAM param)
{
    auto* node = reinterpret_cast<CFunItemInfo*>(param);
    AlbumGlobals& g = album();
    switch (static_cast<int>(op)) {
    case kOpSelect:
        if (!node)
            break;
        if (m_bSearchMode) {
            m_bSearchMode = false;
            m_searchResults.clear();
            m_nSearchSavedMode = -1;
            m_pSearchNode = nullptr;
            if (CWnd* main = AfxGetMainWnd())
                main->SendMessage(kSetStatusCaption, 0, 0);
        }
        if (node->m_nKind == mediashelf::kNodeAlbum || node->m_nKind == mediashelf::kNodeSpecial) {
            StopLoading();
            LoadPhotoList(node);
        } else if (node->m_nKind != mediashelf::kNodeDirectory) {
            StopLoading();
            m_pListNode = nullptr;
        }
        break;
    case kOpAdd: {
        if (!node)
            return 0;
        if (node->m_nKind == mediashelf::kNodeDirectory)
            return mediashelf::kAddKeepParent;
        const LRESULT result = mediashelf::AddNode(g.layout, *node, Questions());
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        return result;
    }
    case kOpDelete: {
        if (!node)
            return 0;
        if (node == m_pListNode)
            StopLoading();
        const LRESULT result = mediashelf::DeleteNode(g.layout, *node, g.imageFilter, Questions());
        if (result && node == m_pListNode)
            m_pListNode = nullptr;
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        return result;
    }
    case kOpRename: {
        if (!node)
            return 0;
        const std::u16string name
            = node->m_strLast.IsEmpty() ? std::u16string() : static_cast<const char16_t*>(node->m_strLast);
        node->m_strLast = u"";
        const LRESULT result = mediashelf::RenameNode(g.layout, *node, name, Questions());
        if (result && g.descriptor)
            g.descriptor->SaveStore();
        return result;
    }
    default:
        break;
    }
    return OnUpdateOp(op, param);
}

LRESULT CAlbumViewAlbum::OnSearchMsg(WPARAM, LPARAM text)
{
    const auto* chars = reinterpret_cast<const char16_t*>(text);
    Search(chars ? chars : u"");
    return 0;
}

void CAlbumViewAlbum::Search(const std::u16string& typed)
{
    const std::u16string text = mediashelf::TrimName(typed);
    if (m_bSearchMode && text.empty()) {
        ExitSearch();
        return;
    }
    AlbumGlobals& g = album();
    if (!g.descriptor)
        return;
    if (m_nSearchSavedMode < 0) {
        m_nSearchSavedMode = m_nViewMode;
        m_pSearchNode = CurrentNode();
    }
    m_bSearchMode = true;
    if (m_pSearchNode) {
        std::vector<std::u16string> results;
        if (mediashelf::SearchNodeRecords(g.layout, *g.descriptor->GetPCItemInfo(), *m_pSearchNode, text, results))
            m_searchResults = std::move(results);
    }
    if (m_nViewMode != kModePhotos) {
        m_nPrevViewMode = m_nViewMode;
        m_nViewMode = kModePhotos;
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    LoadPhotoList(nullptr);
}

void CAlbumViewAlbum::ExitSearch()
{
    m_bSearchMode = false;
    m_searchResults.clear();
    const int mode = m_nSearchSavedMode;
    m_nSearchSavedMode = -1;
    m_pSearchNode = nullptr;
    if (mode >= 0 && mode != m_nViewMode) {
        m_nViewMode = mode;
        RECT client{};
        GetClientRect(&client);
        LayoutControls(client.right, client.bottom);
    }
    if (m_nViewMode == kModePhotos && m_pListNode)
        LoadPhotoList(m_pListNode);
}
