/*
 * Passes the module's message boxes on to the shared language box and fills message patterns in
 * one pass over the text, so inserted arguments are not scanned again.
 */
#include "modules/Rolodeck/RolodeckMessages.h"

#include "datamodel/ui/LanguageMessageBox.h"

namespace rolodeck {

int ShowModuleMessage(const std::u16string& text, UINT style, UINT helpId)
{
    return sundrix::ui::ShowLanguageMessage(text, style, helpId);
}

std::u16string FormatMessageText(std::u16string_view format, std::initializer_list<std::u16string_view> args)
{
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%s" with no argument left vanishes, and a "%" before any other letter stays: "%s %d"
        // without arguments gives " %d".
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

} // namespace rolodeck
