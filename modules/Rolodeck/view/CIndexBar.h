// The strip of picture tabs above the contact list: "All", the kana rows,
// "Eng" and "Other". A click on a tab posts WM_INDEX_TAB_SELECTED with its
// id to the parent, which filters its list by it. Tabs are added once and
// never removed. GUI thread only.
#pragma once

#include "rolodeck_export.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/ui/CWnd.h"
#include "sdk/CxString.h"

#include <QRect>
#include <QWidget>

#include <vector>

struct INDEX_TAB
{
    CxString strCaption;
    std::int32_t nID = 0;
    RECT rect{};
    std::uint32_t bSelected = 0;
    CPixmill imgNormal;
    CPixmill imgSelected;
};

class ROLODECK_EXPORT CIndexBar : public CWndT<QWidget>
{
public:
    static constexpr COLORREF kBackColour = 0xCCCCCC;
    static constexpr COLORREF kShadeColour = 0x646464;

    CIndexBar();
    ~CIndexBar() override;

    // A visible child of parent at rect (the parent's client pixels).
    BOOL Create(CWnd* parent, const RECT& rect);
    void AddTab(INDEX_TAB tab);
    BOOL SelectTab(int id);

    // The rectangle of the tab added after n others.
    static RECT TabRect(int n);

    int GetCurrentTab() const { return m_nCurrent; }
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    const INDEX_TAB& GetTab(int index) const { return m_tabs[static_cast<std::size_t>(index)]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<INDEX_TAB> m_tabs;
    int m_nCurrent = -1;
};
