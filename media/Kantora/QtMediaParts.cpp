/*
 * Loads the Qt Multimedia library on the first call and hands the same QtMediaParts pointer to
 * later callers.
 */
#include "media/Kantora/QtMediaParts.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Process.h"
#include "compat/win/SharedLibrary.h"
#include "compat/win/TextCodec.h"

#include <mutex>

namespace kantora {

QtMediaParts* qtMediaParts(std::string* why)
{
    static std::once_flag once;
    static QtMediaParts* parts = nullptr;
    static std::string failure;
    // Runs once even with several threads calling, and the others wait for it. A failed load is
    // not tried again: later callers get null and the same text.
    std::call_once(once, [] {
        // Kept to the process's end: players on other threads may use it.
        const auto get = reinterpret_cast<GetQtMediaParts>(compat::keptLibraryEntry(
            compat::programFolder() / "libKantoraQt.so", kGetQtMediaParts, "the media players", failure));
        if (!get) {
            commonry::logLine(compat::utf8ToUtf16(failure + "\n"));
            return;
        }
        parts = get();
    });
    if (why)
        *why = failure;
    return parts;
}

} // namespace kantora
