/*
 * Places a tree below a strip painted from the title picture and passes the tree's messages on to
 * the parent window. The strip's height is the picture's height less m_nTitleRow, and layoutTree,
 * ContentHeight and paintEvent each work it out for themselves, so a change to one must be made in
 * all three. Create loads the pictures first, because the tree's final position depends on the
 * title.
 */
#include "host/panes/CBarTreePane.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/ResourceImages.h"
#include "host/panes/PaneMessages.h"

#include <QPainter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// An id that the resource chain does not hold gives a null pixmap, which Create turns into
// failure.
QPixmap paneChainBitmap(UINT id)
{
    if (const compat::ImageEntry* image = compat::ResourceChain::process().findImage(id))
        return compat::ui::loadResourcePixmap(*image);
    return {};
}

constexpr DWORD kTreeStyle = 0x40000000 | 0x10000000; // WS_CHILD | WS_VISIBLE

} // namespace

BEGIN_MESSAGE_MAP(CBarTreePane, CWnd)
ON_MESSAGE(WM_BARTREE_SELCHANGED, &CBarTreePane::OnTreeSelChanged)
ON_MESSAGE(WM_BARTREE_RCLICK, &CBarTreePane::OnTreeRClick)
ON_MESSAGE(WM_BARTREE_LABELEDITED, &CBarTreePane::OnTreeLabelEdited)
END_MESSAGE_MAP()

CBarTreePane::CBarTreePane(QWidget* parent)
    : CWndT<QWidget>(parent)
{ }

CBarTreePane::~CBarTreePane()
{
    m_tree.DestroyWindow(); // the tree goes first
}

bool CBarTreePane::Create(const QRect& rect, int side, int titleBitmap)
{
    m_nSide = side;
    m_bmpFrame = paneChainBitmap(kFrameBitmap);
    m_bmpTitle = titleBitmap < 0 ? QPixmap() : paneChainBitmap(static_cast<UINT>(titleBitmap));
    if (m_bmpFrame.isNull() || m_bmpTitle.isNull())
        return false;
    setGeometry(rect);
    // The top of 30 is provisional: layoutTree below replaces it with the strip's real height. The
    // maximum keeps the bottom from rising above the top when the pane is lower than 30.
    const RECT treeRect{0, 30, rect.width(), std::max(30, rect.height())};
    if (!m_tree.Create(kTreeStyle, treeRect, this, kTreeId))
        return false;
    layoutTree();
    show();
    return true;
}

int CBarTreePane::ContentHeight()
{
    QTreeWidget* tree = m_tree.control();
    if (!tree)
        return 0;
    // Items under a collapsed parent have no rectangle.
    int rows = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        rows += tree->visualItemRect(*it).height();
    // The frame counts twice, for top and bottom. A strip of 30, five rows of 18 and a frame of 1
    // give 30 + 90 + 2 = 122.
    return std::max(0, m_bmpTitle.height() - m_nTitleRow) + rows + 2 * tree->frameWidth();
}

void CBarTreePane::layoutTree()
{
    // A resize can arrive before the tree has been created, as from setGeometry in Create.
    if (QWidget* tree = m_tree.widget()) {
        const int top = std::max(0, m_bmpTitle.height() - m_nTitleRow);
        tree->setGeometry(0, top, width(), std::max(0, height() - top));
    }
}

void CBarTreePane::resizeEvent(QResizeEvent*)
{
    layoutTree();
}

void CBarTreePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_bmpTitle.isNull())
        return;
    const int rows = std::max(0, m_bmpTitle.height() - m_nTitleRow);
    const int pw = m_bmpTitle.width();
    // Drawn from x = -1, the picture loses its first column and ends at pw - 2, so the filler
    // below starts at pw - 1.
    painter.drawPixmap(QRect(-1, 0, pw, rows), m_bmpTitle, QRect(0, m_nTitleRow, pw, rows));
    const int rest = width() - (pw - 1);
    // The last 16 columns are stretched over the rest. With a pane 300 wide and a picture of 200,
    // columns 184 to 199 cover the 101 pixels from x = 199. A picture narrower than 16 would make
    // the source start below zero.
    if (rest > 0 && pw >= 16)
        painter.drawPixmap(QRect(pw - 1, 0, rest, rows), m_bmpTitle, QRect(pw - 16, m_nTitleRow, 16, rows));
}

LRESULT CBarTreePane::OnTreeSelChanged(WPARAM, LPARAM lParam)
{
    // The side replaces wParam here, which tells the pair which tree the item belongs to; the
    // other two messages pass both parameters unchanged.
    if (CWnd* pair = GetParent())
        pair->SendMessage(WM_BARTREE_SELCHANGED, static_cast<WPARAM>(m_nSide), lParam);
    return 0;
}

LRESULT CBarTreePane::OnTreeRClick(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pair = GetParent())
        pair->SendMessage(WM_BARTREE_RCLICK, wParam, lParam);
    return 0;
}

LRESULT CBarTreePane::OnTreeLabelEdited(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pair = GetParent())
        pair->SendMessage(WM_BARTREE_LABELEDITED, wParam, lParam);
    return 0;
}
