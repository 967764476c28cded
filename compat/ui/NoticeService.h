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

} // namespace compat::ui
