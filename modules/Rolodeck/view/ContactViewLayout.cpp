/*
 * Computes every control's rectangle from the client size, the skin's button metrics and the two
 * positions passed through, without touching a window.
 */
#include "modules/Rolodeck/view/ContactViewLayout.h"

namespace rolodeck {

ContactViewPlaces LayoutContactView(
    int width, int height, const FuncButtonMetrics& skin, bool kanaTabs, int splitterLeft, int photoLeft)
{
    // Shifts everything below the index bar: top is 77 with the kana tabs, 55 without.
    const int d = kanaTabs ? 0 : -kIndexBarHeight;
    const int top = kToolBarHeight + kIndexBarHeight + d;
    ContactViewPlaces places;
    const int x0 = skin.x;
    const int step = skin.w + skin.sep;
    for (int i = kLayoutNew; i <= kLayoutPaste; ++i)
        places.buttons[static_cast<std::size_t>(i)] = QRect(x0 + i * step, skin.y, skin.w, skin.h);
    // Sync keeps the left margin's width from the right edge.
    places.buttons[kLayoutSync] = QRect(width - skin.x - skin.w, skin.y, skin.w, skin.h);
    places.indexBar = QRect(0, kToolBarHeight, width, kIndexBarHeight);
    places.splitter = QRect(splitterLeft, top, 1, height - 33);
    places.contactList = QRect(0, top, splitterLeft, height - top);
    const int splitterRight = splitterLeft + 1;
    const int detailTop = 237 + d;
    places.detailList = QRect(splitterRight, detailTop, width - splitterRight, height - detailTop);
    places.photo = QRect(photoLeft, 89 + d, 128, 128);
    // With the splitter at 200 and a width of 800, x1 is 361 and w1 is 427.
    const int x1 = splitterRight + 160;
    const int w1 = width - 12 - x1;
    places.title = QRect(x1, 109 + d, w1, 85);
    places.account = QRect(x1, 194 + d, w1, 40);
    return places;
}

} // namespace rolodeck
