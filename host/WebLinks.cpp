/*
 * Turns a link, with a fallback behind it, into one checked web address and passes that to the
 * desktop. Both open functions go through webTarget, so text from the registry or a caller is
 * tested by isWebAddress before ShellExecute sees it. The settings functions return their text
 * untested.
 */
#include "host/WebLinks.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/OpenService.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "sdk/CxLogMsg.h"
#include "sdk/CxRegSDK.h"

#include <algorithm>

namespace host {

namespace {

constexpr char16_t kHomePage[] = u"https://www.veltrax.com/verdigo/";
constexpr char16_t kTutorial[] = u"https://www.veltrax.com/verdigo/tutorial/";

// Only text is folded to lower case, and only A to Z, so prefix must be given in lower case.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::u16string webSetting(const char16_t* name, const char16_t* fallback)
{
    // Uses GUI itself, without the model name that the AutoSync key adds.
    CxString key = g_szRegRootPath;
    key += u"\\GUI";
    CxRegSDK reg(HKEY_CURRENT_USER, key);
    const CxString value = reg.GetProfileStringW(u"Web", name, fallback);
    return std::u16string(static_cast<const char16_t*>(value));
}

} // namespace

bool isWebAddress(std::u16string_view text)
{
    std::u16string_view rest;
    if (startsWithNoCase(text, u"https://"))
        rest = text.substr(8);
    else if (startsWithNoCase(text, u"http://"))
        rest = text.substr(7);
    else
        return false;
    // At least one character of a host must follow the scheme; a path straight after it is
    // refused.
    if (rest.empty() || rest.front() == u'/')
        return false;
    return std::none_of(rest.begin(), rest.end(), [](char16_t c) { return c <= u' ' || c == 0x7F; });
}

std::u16string homePageSetting()
{
    return webSetting(u"HomePage", kHomePage);
}

std::u16string tutorialSetting()
{
    return webSetting(u"Tutorial", kTutorial);
}

namespace {

// The address handed to the desktop, or empty when none is a web address.
std::u16string webTarget(const std::u16string& link, const std::u16string& fallback)
{
    std::u16string target = link.empty() ? fallback : link;
    if (!isWebAddress(target)) {
        HOST_LOG(u"not a web address, not opened: %s\n", target.c_str());
        // A refused link gives way to the fallback, unless that is the same text or fails too; so
        // a bad link can still open a page and return true.
        if (target == fallback || !isWebAddress(fallback))
            return {};
        target = fallback;
    }
    return target;
}

} // namespace

bool openWebLink(const std::u16string& link, const std::u16string& fallback, HWND owner)
{
    const std::u16string target = webTarget(link, fallback);
    // ShellExecute reports success with a value above 32.
    return !target.empty() && ShellExecute(owner, u"open", target.c_str(), nullptr, nullptr, 5) > 32;
}

bool openWebLinkOrSay(const std::u16string& link, const std::u16string& fallback, HWND owner, UINT boxStyle)
{
    const std::u16string target = webTarget(link, fallback);
    if (target.empty())
        return false;
    if (ShellExecute(owner, u"open", target.c_str(), nullptr, nullptr, 5) > 32)
        return true;
    // Without a browser the desktop only writes a line on the terminal.
    std::u16string text = kNoBrowserText;
    // Needs %s in kNoBrowserText: without it find gives npos and replace throws out_of_range.
    text.replace(text.find(u"%s"), 2, target);
    AfxMessageBox(text, MB_ICONINFORMATION | boxStyle);
    return false;
}

} // namespace host
