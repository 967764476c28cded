// Where the music view puts its parts, in pixels of its client area: the
// 55-pixel top band, the lists left of the 211-pixel side panel, the cover
// and the player bar in the panel, the transfer button from the skin's
// function-button constants. Pure; any thread.
#pragma once

#include "tunewick_export.h"

#include "compat/win/WinHandles.h"

#include <QRect>

#include <string>

namespace tunewick {

struct MusicSkinMetrics
{
    int btnX = 0, btnY = 0, btnW = 0, btnH = 0;
};

struct MusicViewPlaces
{
    QRect transferButton; // 8256 and 8257 share it
    QRect lists; // 8221, 8222, 8223, 8224 and the grid 8255
    QRect sidePanel;
    QRect cover;
    QRect playerBar;
    QRect topBand;
};

constexpr int kTopBand = 55;
constexpr int kSidePanel = 211;
constexpr int kCoverSize = 126;

// The skin's ten layout constants, read by name in the skin's order; the
// view uses the four function-button ones. False, with the first missing
// name in missing, when the skin lacks one.
TUNEWICK_EXPORT bool ReadMusicSkinMetrics(HINSTANCE skin, MusicSkinMetrics& out, std::string* missing = nullptr);
// What the module read when it was loaded (zeros before).
TUNEWICK_EXPORT MusicSkinMetrics& ModuleSkinMetrics();

TUNEWICK_EXPORT MusicViewPlaces LayOutMusicView(const QRect& client, const MusicSkinMetrics& skin);

// The album grid's tile spacing for the widest tile (w by h) in a grid of
// clientWidth with a vertical scroll bar of scrollWidth.
TUNEWICK_EXPORT QSize GridSpacing(int clientWidth, int scrollWidth, int w, int h);

} // namespace tunewick
