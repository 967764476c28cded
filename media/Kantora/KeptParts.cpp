#include "media/Kantora/QtMediaParts.h"

#include "media/Kantora/KeptParts.h"
#include "media/Kantora/TagParts.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "compat/win/TextCodec.h"

namespace kantora {

namespace detail {

void* loadKeptEntry(const char* file, const char* entry, const char* what, std::string& failure)
{
    // Kept to the process's end: players and readers on other threads may use it.
    void* get = compat::keptLibraryEntry(compat::programFolder() / file, entry, what, failure);
    if (!get)
        commonry::logLine(compat::utf8ToUtf16(failure + "\n"));
    return get;
}

} // namespace detail

QtMediaParts* qtMediaParts(std::string* why)
{
    return detail::keptParts<QtMediaParts>("libKantoraQt.so", kGetQtMediaParts, "the media players", why);
}

TagParts* tagParts(std::string* why)
{
    return detail::keptParts<TagParts>("libKantoraTags.so", kGetTagParts, "the tag reader", why);
}

} // namespace kantora
