// One side of the sidebar's tree pair: a title strip from a skin picture
// above a CBarTree. Forwards the tree's messages to the pair, putting its
// side into the selection message. GUI thread only.
#pragma once

#include "keystonepanes_export.h"

#include "compat/ui/CWnd.h"
#include "host/panes/CBarTree.h"

#include <QPixmap>
#include <QWidget>

class KEYSTONEPANES_EXPORT CBarTreePane : public CWndT<QWidget>
{
public:
    static constexpr UINT kFrameBitmap = 778;
    static constexpr UINT kTreeId = 200;

    explicit CBarTreePane(QWidget* parent);
    ~CBarTreePane() override;

    // False when a picture is missing or the title id is unset.
    bool Create(const QRect& rect, int side, int titleBitmap);
    CBarTree& tree() { return m_tree; }
    int titleHeight() const { return m_bmpTitle.height(); }
    // The height that shows the title and every item the tree shows now.
    int ContentHeight();

    int m_nSide = -1;
    int m_nTitleRow = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    LRESULT OnTreeSelChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeRClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeLabelEdited(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void layoutTree();

    QPixmap m_bmpFrame; // loaded, not drawn
    QPixmap m_bmpTitle;
    CBarTree m_tree;
};
