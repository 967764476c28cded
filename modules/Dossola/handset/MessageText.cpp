/*
 * Turns string ids and arguments into finished texts, shows them in message boxes, and replaces
 * marked folder names with display texts. The calls that take an id load its text first, then go
 * through their text-taking counterparts.
 */
#include "modules/Dossola/handset/MessageText.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/ui/LanguageMessageBox.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace dossola {

TextArg::TextArg(std::int64_t number)
{
    const std::string digits = std::to_string(number);
    // Decimal digits and the minus sign are ASCII, so widening char by char is enough.
    text.assign(digits.begin(), digits.end());
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<TextArg> args)
{
    // The views point into args, which outlives the call below.
    std::vector<std::u16string_view> texts;
    for (const TextArg& arg : args)
        texts.push_back(arg.text);
    return compat::ui::formatTexts(format, texts);
}

std::u16string LoadText(UINT id)
{
    return compat::ui::loadString(id);
}

std::u16string FormatString(UINT id, std::initializer_list<TextArg> args)
{
    return FormatText(LoadText(id), args);
}

int ShowText(const std::u16string& text, UINT style, UINT helpId)
{
    return sundrix::ui::ShowLanguageMessage(text, style, helpId);
}

int ShowString(UINT id, UINT style)
{
    // The string's id doubles as the help id.
    return ShowText(LoadText(id), style, id);
}

int ShowHint(const std::u16string& text, int* answer)
{
    return ShowMessageWithHint(text.c_str(), MB_OK, kHintFileManager, 0, answer);
}

bool Check_TL_ModelName(std::u16string_view model)
{
    return g_szTL_Model.str() == model;
}

std::u16string FolderDisplayName(const std::u16string& name)
{
    const std::u16string marker = u"@$@";
    // The length test keeps the two markers from overlapping, as they would in "@$@" alone.
    if (name.size() >= 2 * marker.size() && name.starts_with(marker) && name.ends_with(marker)) {
        const std::size_t first = name.find(u',');
        if (first != std::u16string::npos) {
            const std::size_t second = name.find(u',', first + 1);
            // "@$@x,12,y@$@" yields "12"; without a second comma the closing marker comes along,
            // and atoi stops at it.
            const std::u16string number = name.substr(first + 1, second == name.npos ? name.npos : second - first - 1);
            const int n = std::atoi(std::string(number.begin(), number.end()).c_str());
            const std::u16string text = GetRemindMessage(ACTION_FILEMGR, ACTION_BY_NUMBER, n);
            if (!text.empty())
                return text;
        }
    }
    // Unmarked names, and numbers without a text, come back unchanged.
    return name;
}

} // namespace dossola
