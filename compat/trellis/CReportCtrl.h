// The control library's report grid: a report list whose cells each carry
// an image of the list's image list and a text colour from a small table of
// colours, with a flat header whose layout can be kept, and a click
// notification that names the row and the column clicked (code kCellClick,
// an NMITEMACTIVATE to the parent). GUI thread only.
#pragma once

#include "compat/trellis/CFlatHeaderCtrl.h"
#include "compat/trellis/CxListCtrl.h"
#include "trellisu_export.h"

#include <array>

class TRELLISU_EXPORT CReportCtrl : public CxListCtrl
{
public:
    static constexpr UINT kCellClick = static_cast<UINT>(-2049);
    static constexpr int kColours = 8;

    CReportCtrl();
    ~CReportCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // flags: the column's format word; only its alignment bits count here.
    int InsertColumn(int column, const char16_t* heading, DWORD flags, int width);
    int GetColumnCount() const;

    // Colour index to COLORREF (0x00BBGGRR); unset indexes draw the list's text colour.
    void SetColor(int index, COLORREF colour);
    COLORREF GetColor(int index) const;

    BOOL SetItemImage(int row, int column, int image);
    int GetItemImage(int row, int column) const;
    BOOL SetItemTextColor(int row, int column, int colour);
    int GetItemTextColor(int row, int column) const;

    CFlatHeaderCtrl& GetFlatHeader() { return m_header; }
    // Style bits of the grid (kept for its callers; 0x10 grid lines, 0x20 full-row selection).
    void ModifyGridStyle(DWORD remove, DWORD add);
    DWORD GetGridStyle() const { return m_gridStyle; }

protected:
    void InstallHooks() override;

private:
    void applyCell(int row, int column);

    CFlatHeaderCtrl m_header;
    std::array<COLORREF, kColours> m_colours{};
    std::array<bool, kColours> m_colourSet{};
    DWORD m_gridStyle = 0;
    bool m_hooked = false;
};
