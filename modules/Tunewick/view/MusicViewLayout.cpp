/*
 * Reads the skin's button metrics and computes the view's rectangles from the client area and
 * those metrics. The layout functions depend on their arguments alone; only ModuleSkinMetrics
 * hands out shared state, by reference, so a write through it is seen by later callers.
 */
#include "modules/Tunewick/view/MusicViewLayout.h"

#include "compat/commonry/ResourceLoader.h"

#include <algorithm>
#include <cstdint>

namespace tunewick {

bool ReadMusicSkinMetrics(HINSTANCE skin, MusicSkinMetrics& out, std::string* missing)
{
    static constexpr const char* kNames[]
        = {"AppSkinMainTopBg_Y", "AppSkinMainTopBg_H", "AppSkinMainTopBg_W", "AppSkinMainLftBg_X", "AppSkinMainLftBg_W",
            "AppSkinFuncBtn_X", "AppSkinFuncBtn_Y", "AppSkinFuncBtn_W", "AppSkinFuncBtn_H", "AppSkinFuncBtn_SEP"};
    std::int32_t values[std::size(kNames)] = {};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (!ReadSkinConst(skin, kNames[i], values[i])) {
            if (missing)
                *missing = kNames[i];
            return false;
        }
    }
    // Reached only when all ten names were found, so out is untouched on failure. Indexes 5 to 8
    // follow the order of kNames; reordering the names breaks them.
    out = MusicSkinMetrics{values[5], values[6], values[7], values[8]};
    return true;
}

MusicSkinMetrics& ModuleSkinMetrics()
{
    static MusicSkinMetrics metrics;
    return metrics;
}

MusicViewPlaces LayOutMusicView(const QRect& client, const MusicSkinMetrics& skin)
{
    // Win32 rectangles: right and bottom one past the last pixel.
    const int left = client.left();
    const int top = client.top();
    const int right = client.left() + client.width();
    const int bottom = client.top() + client.height();
    MusicViewPlaces places;
    places.transferButton = QRect(right - skin.btnW - skin.btnX, skin.btnY, skin.btnW, skin.btnH);
    // The middle of the side panel: with right at 1000 it is 894, so the cover starts at 831.
    const int c = (2 * right - kSidePanel) / 2;
    places.cover = QRect(c - kCoverSize / 2, top + 70, kCoverSize, kCoverSize);
    places.playerBar = QRect(right - kSidePanel, top + 196, kSidePanel, 150);
    places.lists = QRect(left, top + kTopBand, (right - kSidePanel) - left, (bottom + 1) - (top + kTopBand));
    places.sidePanel = QRect(right - kSidePanel, top + kTopBand, kSidePanel, bottom - (top + kTopBand));
    places.topBand = QRect(left, top, right - left, kTopBand);
    return places;
}

// Spreads leftover width over the columns. With 800 wide, a 17 scroll bar and w 100, 783 pixels
// hold 6 columns of 117; the spare 81 adds 13 to each, giving 130. A grid narrower than one tile
// keeps one column and no extra.
QSize GridSpacing(int clientWidth, int scrollWidth, int w, int h)
{
    const int available = clientWidth - scrollWidth;
    const int columns = std::max(1, available / (w + 17));
    const int extra = std::max(0, (available - columns * (w + 17)) / columns);
    return QSize(w + 17 + extra, h + 41);
}

} // namespace tunewick
