// libNotewell.so: the suite's reminder texts and phone folder names, handed
// out by selector through two functions exported by undecorated name. Its
// string table joins the resource chain when it loads, so the host's plain
// string loads find these texts too.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/ResourceLoader.h"
#include "compat/mfc/LibraryAttach.h"
#include "notewell_export.h"
#include "resources/notewell/MessageCache.h"
#include "sdk/CxString.h"

namespace {

// The one selector kind this library serves: the text chosen by number.
constexpr int kByNumber = 6;

notewell::MessageCache g_cache;

// Runs before the attach step below, as in the order of definition.
[[maybe_unused]] const bool g_started = commonry::logLibraryLine(u"Notewell.DLL Initializing!\n");

} // namespace

VX_ATTACH_LIBRARY(Notewell)

namespace {

// Runs after the attach step, so the library's own table is in the chain
// (its stamp 1113 and warning 1114 are what the language loader checks).
bool buildCache()
{
    const compat::ResourceSet* own = compat::ResourceChain::process().find("Notewell");
    if (!own)
        return false;
    HINSTANCE language = _LoadLanguageResource(u"Notewell", 1113, 1114);
    g_cache.build(language ? language->resources : nullptr, *own);
    return true;
}

[[maybe_unused]] const bool g_cacheBuilt = buildCache();

const commonry::LibraryEndLine g_detach(u"Notewell.DLL Terminating!\n");

} // namespace

extern "C" NOTEWELL_EXPORT int GetRemindMessage(CxString& out, int type, int kind, int index)
{
    if (kind != kByNumber)
        return -1;
    // Unsigned, so that any index gives a defined id, as the selector is not
    // range checked.
    const int id
        = static_cast<int>(static_cast<unsigned>(notewell::MessageCache::baseId(type)) + static_cast<unsigned>(index));
    out = g_cache.text(id).c_str();
    return id;
}

extern "C" NOTEWELL_EXPORT int GetFolderString(CxString& out, int index)
{
    return GetRemindMessage(out, 8, kByNumber, index);
}
