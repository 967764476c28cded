// The sidebar's two trees, PC side above and handset side below, with the
// splitter between them; routes the trees' messages to its listeners and
// offers the operations by which the sidebar fills and drives the trees.
// Sides: 0 PC (upper), 1 handset (lower); another side yields null or 0.
// GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CWnd.h"
#include "host/panes/CBarSplitter.h"
#include "host/panes/CBarTreePane.h"
#include "host/panes/IBarTreeListener.h"

#include <QWidget>

#include <vector>

class CImageList;

class KEYSTONEPANES_EXPORT CBarTreePair : public CWndT<QWidget>
{
public:
    static constexpr UINT kUpperTitle = 780;
    static constexpr UINT kLowerTitle = 781;
    static constexpr UINT kBarBitmap = 777;
    static constexpr UINT kBarSecondBitmap = 776;
    static constexpr int kMinFirst = 200;
    static constexpr int kMinSecond = 160;

    explicit CBarTreePair(QWidget* parent = nullptr);
    ~CBarTreePair() override;

    // Makes the panes and the splitter at rect of parent; false when a
    // picture is missing.
    bool Create(const QRect& rect, QWidget* parent);

    CBarTreePane* GetPane(int side);
    CBarTree* GetTree(int side);
    CBarSplitter& splitter() { return m_splitter; }
    CImageList* SetImageList(int side, CImageList* images, int type);
    HTREEITEM InsertItem(int side, const char16_t* text, int image, int selectedImage, HTREEITEM parent,
        HTREEITEM after, void* data, DWORD flags);
    BOOL Expand(int side, HTREEITEM item, UINT code);
    void AddListener(IBarTreeListener* listener);
    void RemoveListener(IBarTreeListener* listener);
    // -1 for a null item or one neither tree holds.
    DWORD_PTR GetItemData(HTREEITEM item) const;
    void TogglePane(int open, int immediate);

    HTREEITEM m_hSelected = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    LRESULT OnSelChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnRClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnLabelEdited(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    CBarTreePane m_upper;
    CBarTreePane m_lower;
    CBarSplitter m_splitter;
    std::vector<IBarTreeListener*> m_listeners;
};
