#include "modules/Postwise/PostwiseMessages.h"

#include "compat/ui/MessageBoxService.h"
#include "compat/ui/UiStrings.h"
#include "sdk/VXLibConfig.h"

namespace postwise {

int ShowPostwiseMessage(const std::u16string& text, UINT helpId, UINT style)
{
    if (std::u16string_view(VXLibConfig::GetUILanguage()) == u"Arabic")
        style |= MB_RTLREADING | MB_RIGHT;
    return AfxMessageBox(text, style, helpId);
}

std::u16string FormatPostwiseText(UINT id, std::initializer_list<std::u16string_view> args)
{
    const std::u16string format = compat::ui::loadString(id);
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
            if (next != args.end())
                out += *next++;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

} // namespace postwise
