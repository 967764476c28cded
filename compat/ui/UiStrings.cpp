#include "compat/ui/UiStrings.h"

#include "compat/mfc/ResourceChain.h"

#include <string>

namespace compat::ui {

std::u16string loadString(UINT id)
{
    if (const std::u16string* text = compat::ResourceChain::process().findString(id))
        return *text;
    switch (id) {
    case AFX_IDP_PARSE_INT:
        return u"Please enter an integer.";
    case AFX_IDP_PARSE_INT_RANGE:
        return u"Please enter an integer between %d and %d.";
    case AFX_IDP_PARSE_STRING_SIZE:
        return u"Please enter no more than %d characters.";
    default:
        return {};
    }
}

std::u16string formatInts(std::u16string_view format, std::initializer_list<long long> values)
{
    std::u16string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd') {
            if (next != values.end()) {
                for (char c : std::to_string(*next++))
                    out.push_back(static_cast<char16_t>(c));
            }
            ++i;
        } else if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
            out.push_back(u'%');
            ++i;
        } else {
            out.push_back(format[i]);
        }
    }
    return out;
}

} // namespace compat::ui
