// Language files: the pseudo-language made from the English tables, and the
// pieces a language file is compiled from (its string table and the .qrc
// that rcc --binary turns into "<Component>(<Lang>).lng"). Language files
// carry strings; menus, dialogs and pictures in a language folder are
// refused. Pure functions; any thread.
#pragma once

#include "compat/mfc/ResourceSet.h"

#include <set>
#include <string>

namespace vxrc {

// The pseudo-language text: letters accented, the text lengthened by about
// 40% and bracketed, so clipping and concatenation show; printf conversions
// ("%s", "%d", "%02X", "%1"), "&" accelerators' letters and leading or
// trailing line breaks are kept as they are.
std::u16string pseudoText(const std::u16string& english);

// The strings of english in the pseudo-language, those in keep unchanged
// (version stamps, picture names).
std::map<compat::ResourceId, std::u16string> pseudoStrings(
    const compat::ResourceSet& english, const std::set<compat::ResourceId>& keep);

// strings.tsv text for strings (C escapes where needed).
std::string stringsSource(const std::map<compat::ResourceId, std::u16string>& strings);

// The .qrc of a language file: the string table under "/lng/strings.bin".
std::string languageQrc(const std::string& tableFile);

} // namespace vxrc
