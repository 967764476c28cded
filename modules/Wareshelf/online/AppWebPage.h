// The address of the content service's application pages: the service's
// start page with the client, its version, the PC's identifier and the
// phone's model as query values. The page window itself is the media
// modules' provider page window (blank after a failed load, no context menu,
// no drops). UI thread.
#pragma once

#include "wareshelf_export.h"

#include <string>
#include <vector>

namespace wareshelf {

inline constexpr const char* kAppWebWndClass = "CAppWebWnd";
inline constexpr const char16_t* kBlankUrl = u"about:blank";

// adapters: "1-001122AABBCC" entries; the last one without its first two
// characters identifies the PC. model: empty while the phone restarts.
// Empty when the start page is no https address.
WARESHELF_EXPORT std::u16string BuildStartUrl(
    const std::u16string& startPage, const std::vector<std::u16string>& adapters, const std::u16string& model);

// The same from the module's setting "OnlineStartPage", this PC's adapters
// and the connected phone.
WARESHELF_EXPORT std::u16string BuildStartUrl();

} // namespace wareshelf
