/*
 * Stacks two panes around a splitter and stands between their trees and the sidebar. Calls go down
 * by side number through GetPane and GetTree, while tree messages come up through the panes and
 * are handed to the listeners in the order they were added. The handlers walk m_listeners
 * directly, so a listener must not add or remove one from inside a callback. m_hSelected is shared
 * by both trees and keeps a repeated selection from being reported twice.
 */
#include "host/panes/CBarTreePair.h"

#include "host/panes/PaneMessages.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

BEGIN_MESSAGE_MAP(CBarTreePair, CWnd)
ON_MESSAGE(WM_BARTREE_SELCHANGED, &CBarTreePair::OnSelChanged)
ON_MESSAGE(WM_BARTREE_RCLICK, &CBarTreePair::OnRClick)
ON_MESSAGE(WM_BARTREE_LABELEDITED, &CBarTreePair::OnLabelEdited)
END_MESSAGE_MAP()

CBarTreePair::CBarTreePair(QWidget* parent)
    : CWndT<QWidget>(parent)
    , m_upper(this)
    , m_lower(this)
    , m_splitter(this)
{ }

CBarTreePair::~CBarTreePair() = default;

bool CBarTreePair::Create(const QRect& rect, QWidget* parent)
{
    if (parent)
        setParent(parent);
    setGeometry(rect);
    const int w = rect.width();
    const int h = rect.height();
    // The three heights fill the rectangle exactly: with h = 600 the upper pane takes 0 to 567,
    // the splitter 567 to 570 and the lower pane 570 to 600.
    if (!m_upper.Create(QRect(0, 0, w, h - 33), 0, kUpperTitle))
        return false;
    if (!m_splitter.Create(QRect(0, h - 33, w, 3), kBarBitmap, kBarSecondBitmap))
        return false;
    if (!m_lower.Create(QRect(0, h - 30, w, 30), 1, kLowerTitle))
        return false;
    m_splitter.AddFirstPane(&m_upper);
    m_splitter.AddSecondPane(&m_lower);
    // A position set before Create is kept; a negative one is replaced by the upper pane's height,
    // 567 in a pair 600 high.
    if (m_splitter.m_nPos < 0)
        m_splitter.m_nPos = m_upper.height();
    m_splitter.m_limits.minFirst = kMinFirst;
    m_splitter.m_limits.minSecond = kMinSecond;
    m_splitter.m_bFixedFirst = false;
    m_splitter.m_bFixedSecond = false;
    // The upper pane starts open and the lower one closed. This, the limits and the position are
    // set before the first Layout call.
    m_splitter.m_open = {true, false};
    m_splitter.Layout(QRect(0, 0, w, h));
    show();
    return true;
}

void CBarTreePair::resizeEvent(QResizeEvent*)
{
    // The setGeometry call in Create can cause a resize before the panes have been given to the
    // splitter, so nothing is laid out until then.
    if (m_splitter.m_bLaidOut)
        m_splitter.Layout(QRect(0, 0, width(), height()));
}

CBarTreePane* CBarTreePair::GetPane(int side)
{
    return side == 0 ? &m_upper : side == 1 ? &m_lower : nullptr;
}

CBarTree* CBarTreePair::GetTree(int side)
{
    CBarTreePane* pane = GetPane(side);
    return pane ? &pane->tree() : nullptr;
}

CImageList* CBarTreePair::SetImageList(int side, CImageList* images, int)
{
    CBarTree* tree = GetTree(side);
    return tree ? tree->SetImageList(images) : nullptr;
}

HTREEITEM CBarTreePair::InsertItem(int side, const char16_t* text, int image, int selectedImage, HTREEITEM parent,
    HTREEITEM after, void* data, DWORD flags)
{
    CBarTree* tree = GetTree(side);
    if (!tree)
        return nullptr;
    HTREEITEM item = tree->InsertItem(text, image, selectedImage, parent, after, flags);
    if (!item)
        return nullptr;
    // The data is attached before the listeners hear of the item, so a lookup from their callback
    // finds it. They receive the data, not the handle.
    tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(data));
    for (IBarTreeListener* listener : m_listeners)
        listener->OnItemInserted(side, data);
    return item;
}

BOOL CBarTreePair::Expand(int side, HTREEITEM item, UINT code)
{
    CBarTree* tree = GetTree(side);
    return tree ? tree->Expand(item, code) : FALSE;
}

void CBarTreePair::AddListener(IBarTreeListener* listener)
{
    // Null and repeated listeners are ignored, so each is called once per event and a single
    // RemoveListener is enough.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CBarTreePair::RemoveListener(IBarTreeListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

DWORD_PTR CBarTreePair::GetItemData(HTREEITEM item) const
{
    if (!item)
        return static_cast<DWORD_PTR>(-1);
    for (const CBarTreePane* pane : {&m_upper, &m_lower}) {
        QTreeWidget* tree = const_cast<CBarTreePane*>(pane)->tree().control();
        if (!tree)
            continue;
        // The handle is compared with the items of both trees before it is used, so one whose item
        // is gone gives -1 without being followed. The cost grows with the number of items.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (reinterpret_cast<HTREEITEM>(*it) == item)
                return const_cast<CBarTreePane*>(pane)->tree().GetItemData(item);
        }
    }
    return static_cast<DWORD_PTR>(-1);
}

void CBarTreePair::TogglePane(int open, int immediate)
{
    // The PC side keeps room for all its items when the handset side opens,
    // as far as that side keeps its own minimum.
    m_splitter.TogglePane(open, immediate, height(), m_upper.ContentHeight());
    // Listeners are told after every call, whatever the splitter made of it.
    for (IBarTreeListener* listener : m_listeners)
        listener->OnPaneToggled(open, immediate);
}

LRESULT CBarTreePair::OnSelChanged(WPARAM wParam, LPARAM lParam)
{
    auto item = reinterpret_cast<HTREEITEM>(lParam);
    // A null selection is not reported and leaves m_hSelected as it was. The new handle is stored
    // before the listeners run, so a nested message for the same item stops here.
    if (item && item != m_hSelected) {
        m_hSelected = item;
        for (IBarTreeListener* listener : m_listeners)
            listener->OnSelChanged(static_cast<int>(wParam), item);
    }
    return 0;
}

LRESULT CBarTreePair::OnRClick(WPARAM wParam, LPARAM)
{
    for (IBarTreeListener* listener : m_listeners)
        listener->OnItemRClick(reinterpret_cast<HTREEITEM>(wParam));
    return 0;
}

// The text goes on as the pointer the message carried; no copy is made here.
LRESULT CBarTreePair::OnLabelEdited(WPARAM wParam, LPARAM lParam)
{
    for (IBarTreeListener* listener : m_listeners)
        listener->OnItemLabelEdited(reinterpret_cast<HTREEITEM>(wParam), reinterpret_cast<const char16_t*>(lParam));
    return 0;
}
