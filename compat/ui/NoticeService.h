// Short notices that vanish by themselves ("No results found." for three
// seconds), placed with their lower right corner at a screen point.
// Replaceable for tests. GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <string>

namespace compat::ui {

struct NoticeRequest
{
    std::u16string text;
    UINT durationMs = 3000;
    POINT corner{0, 0};
    UINT style = 0;
};

class VERDIGOUI_EXPORT NoticeService
{
public:
    virtual ~NoticeService() = default;
    virtual void show(const NoticeRequest& request) = 0;

    static NoticeService& current();
    static void install(NoticeService* service);
};

// A notice of the views (their "No results found."): its corner 200 pixels
// left of and 40 above the main window's lower right corner, the window's
// normal place when it is not maximised.
VERDIGOUI_EXPORT void showNoticeByMainWindow(std::u16string text, UINT durationMs, UINT style);

} // namespace compat::ui
