/*
 * Keeps the automatic-sync lock in two layers: a mutex-guarded map from token to descriptor inside
 * this process, and a file lock between processes. The map entry owns the descriptor, so erasing
 * it is what gives the lock up. The other functions edit a caller's text in place and write the
 * web-install line to the shared state.
 */
#include "compat/commonry/HostServices.h"

#include "compat/commonry/CommonryState.h"
#include "compat/win/FileLock.h"
#include "compat/win/Paths.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string_view>

void ReplaceChars(std::u16string& text, const char16_t* characters, char16_t replacement)
{
    if (!characters)
        return;
    const std::u16string_view set(characters);
    for (char16_t& c : text) {
        if (set.find(c) != std::u16string_view::npos)
            c = replacement;
    }
}

namespace {

std::mutex g_autoSyncMutex;
std::map<const void*, compat::UniqueFd>& autoSyncHolders()
{
    static std::map<const void*, compat::UniqueFd> holders;
    return holders;
}

} // namespace

bool LockAutoSync(const void* token)
{
    const std::lock_guard<std::mutex> guard(g_autoSyncMutex);
    auto& holders = autoSyncHolders();
    // A token that already holds the lock gets false, so calls do not nest and one UnlockAutoSync
    // releases it.
    if (holders.count(token) != 0)
        return false;
    compat::UniqueFd lock = compat::tryLockFileExclusive(compat::runtimeFolder() / "CX_AUTOSYNC.lock");
    if (!lock)
        return false;
    holders.emplace(token, std::move(lock));
    return true;
}

void UnlockAutoSync(const void* token)
{
    const std::lock_guard<std::mutex> guard(g_autoSyncMutex);
    autoSyncHolders().erase(token);
}

bool SetWebInstallData(const char16_t* text)
{
    commonry::SharedState& s = commonry::state();
    const std::u16string_view value = text ? std::u16string_view(text) : std::u16string_view();
    const bool fits = value.size() < static_cast<std::size_t>(commonry::kWebInstallCapacity);
    // Clearing succeeds even on a private block. 2047 units fit, 2048 do not, as the NUL needs
    // one.
    if (!fits || (!value.empty() && !commonry::sharedStateProblem().empty())) {
        s.szWebInstallCmdLine.set(u"");
        return false;
    }
    s.szWebInstallCmdLine.set(value);
    return true;
}
