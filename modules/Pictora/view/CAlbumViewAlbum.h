// The top layer of the album view, the one the document template makes: it
// answers the host's operations on sidebar nodes (select, add, delete,
// rename) and the search box, and passes the rest down the chain. Host UI
// thread.
#pragma once

#include "pictora_export.h"

#include "modules/MediaShelf/store/NodeOps.h"
#include "modules/Pictora/view/CAlbumViewPhoto.h"

class PICTORA_EXPORT CAlbumViewAlbum : public CAlbumViewPhoto
{
public:
    static constexpr UINT kFormId = 1012;
    static constexpr UINT kSearch = 0x04DE, kSetStatusCaption = 0x04E5;
    enum UpdateOp { kOpSelect = 1, kOpAdd = 2, kOpDelete = 3, kOpRename = 4 };

    CAlbumViewAlbum();

    void ExitSearch() override;
    // The search as the host's search box asks it (the text trimmed; an
    // empty text ends a search).
    void Search(const std::u16string& text);
    const std::vector<std::u16string>& searchResults() const { return m_searchResults; }

    DECLARE_MESSAGE_MAP()

protected:
    LRESULT OnUpdateOpAlbum(WPARAM op, LPARAM node);
    LRESULT OnSearchMsg(WPARAM, LPARAM text);

private:
    mediashelf::NodeQuestions Questions();

    int m_nSearchSavedMode = -1;
    CFunItemInfo* m_pSearchNode = nullptr;
};
