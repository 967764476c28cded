// Web pages the host opens with the shell's "open" verb: the home page
// behind the sidebar's logo, the tutorial of Help Topics, and a link that
// customize.ini may give. Only http and https addresses are opened; any
// other text from a setting or a file is refused. GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/win/WinMessages.h"

#include <string>
#include <string_view>

namespace host {

// True for an absolute http or https address without blanks or controls.
KEYSTONEFRAME_EXPORT bool isWebAddress(std::u16string_view text);

// Settings under <root>\GUI, section "Web": "HomePage" and "Tutorial".
KEYSTONEFRAME_EXPORT std::u16string homePageSetting();
KEYSTONEFRAME_EXPORT std::u16string tutorialSetting();

// Opens link, or fallback when link is empty; a link or fallback that is not
// a web address is logged and not opened. True when something was opened.
KEYSTONEFRAME_EXPORT bool openWebLink(const std::u16string& link, const std::u16string& fallback, HWND owner);

// As openWebLink; when the page went to the desktop and no program took it
// (no web browser), a box with the application's caption names the page, so
// the click is never left without an answer. boxStyle is added to the box's
// information icon.
KEYSTONEFRAME_EXPORT bool openWebLinkOrSay(
    const std::u16string& link, const std::u16string& fallback, HWND owner, UINT boxStyle = 0);

} // namespace host
