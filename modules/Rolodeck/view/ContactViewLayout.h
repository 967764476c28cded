// Where the contact view puts its controls, in pixels of its client area:
// the tool-bar buttons from the skin's five constants, the index bar, the
// contact list left of the splitter bar and the photo, title, account line
// and detail list right of it. Pure; any thread.
#pragma once

#include "rolodeck_export.h"

#include <QRect>

#include <array>

namespace rolodeck {

// AppSkinFuncBtn_X, _Y, _W, _H and _SEP of the skin library.
struct FuncButtonMetrics
{
    int x = 0, y = 0, w = 0, h = 0, sep = 0;
};

// Buttons in the order New, Edit, Delete, Copy, Paste, Sync.
constexpr int kLayoutNew = 0, kLayoutEdit = 1, kLayoutDelete = 2, kLayoutCopy = 3, kLayoutPaste = 4, kLayoutSync = 5;

struct ContactViewPlaces
{
    std::array<QRect, 6> buttons;
    QRect indexBar;
    QRect splitter;
    QRect contactList;
    QRect detailList;
    QRect photo;
    QRect title;
    QRect account;
};

constexpr int kToolBarHeight = 55;
constexpr int kIndexBarHeight = 22;

// width and height: the client size. splitterLeft and photoLeft keep the
// places the splitter gave them; without the kana tabs the hidden index
// bar's 22 pixels go to the area below.
ROLODECK_EXPORT ContactViewPlaces LayoutContactView(
    int width, int height, const FuncButtonMetrics& skin, bool kanaTabs, int splitterLeft, int photoLeft);

} // namespace rolodeck
