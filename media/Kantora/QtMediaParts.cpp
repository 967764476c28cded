#include "media/Kantora/QtMediaParts.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "compat/win/TextCodec.h"

#include <mutex>
#include <utility>

namespace kantora {

QtMediaParts* qtMediaParts(std::string* why)
{
    static std::once_flag once;
    static QtMediaParts* parts = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        const std::filesystem::path file = compat::programFolder() / "libKantoraQt.so";
        compat::SharedLibrary library = compat::SharedLibrary::open(file);
        const auto get = library ? reinterpret_cast<GetQtMediaParts>(library.symbol(kGetQtMediaParts)) : nullptr;
        if (!library)
            failure = "the media players could not be loaded from " + file.string();
        else if (!get)
            failure = "the media players' library lacks its entry";
        if (!failure.empty()) {
            commonry::logLine(compat::utf8ToUtf16(failure + "\n"));
            return;
        }
        parts = get();
        // Kept to the process's end: players on other threads may use it.
        static auto* kept = new compat::SharedLibrary(std::move(library));
        (void)kept;
    });
    if (why)
        *why = failure;
    return parts;
}

} // namespace kantora
