/*
 * Runs an outside program on a thread of its own and reports through a future whether it ended in
 * time. The two file names travel in a small profile file, whose path is the program's last
 * argument. That file has to be written out in full before the program starts and is removed after
 * the wait.
 */
#include "modules/MediaShelf/store/Geotag.h"

#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "sdk/ProfileFile.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>

namespace fs = std::filesystem;

namespace mediashelf {

namespace {

bool runGeotagTool(const GeotagTool& tool, const std::u16string& oldFile, const std::u16string& newFile)
{
    if (!tool.program.is_absolute() || tool.handOverFolder.empty())
        return false;
    // A line break in a name would add keys of its own to the hand-over file.
    for (const std::u16string* path : {&oldFile, &newFile}) {
        if (path->empty() || std::any_of(path->begin(), path->end(), [](char16_t c) { return c < 0x20; }))
            return false;
    }
    // One hand-over file per worker thread, so runs side by side never share one.
    char name[48];
    std::snprintf(name, sizeof name, "%lX_profile.ini", static_cast<unsigned long>(compat::currentThreadId()));
    const fs::path handOver = tool.handOverFolder / name;
    std::error_code ec;
    // A file left under the same thread id would otherwise mix its old keys with the new ones.
    fs::remove(handOver, ec);
    const std::u16string handOverText = compat::utf8ToUtf16(handOver.string());
    const DWORD file = WR_BEGIN(handOverText.c_str(), true);
    if (!file)
        return false;
    WR_INT(u"PROP", u"Count", 1, file);
    WR_STRING(u"File.0", u"Old File", oldFile.c_str(), file);
    WR_STRING(u"File.0", u"New File", newFile.c_str(), file);
    if (!WR_END(file))
        return false;

    compat::StartOptions options;
    options.quiet = true;
    options.noInput = true;
    bool ended = false;
    if (auto process = compat::Process::start(tool.program, {"-VX", handOver.string()}, options)) {
        // Only an end within the time counts; the value that wait returns is not looked at.
        ended = process->wait(tool.timeoutMs).has_value();
        if (!ended) {
            process->signal(SIGKILL);
            // Gives the killed process up to 5 seconds to go before its hand-over file is removed.
            process->wait(5000);
        }
    }
    fs::remove(handOver, ec);
    return ended;
}

} // namespace

std::future<bool> FixGeoTag(const GeotagTool& tool, const std::u16string& oldFile, const std::u16string& newFile)
{
    // The async policy forces a thread; a deferred call would run inside the caller's get. The
    // arguments are copied, so the caller's strings may go.
    return std::async(std::launch::async, runGeotagTool, tool, oldFile, newFile);
}

} // namespace mediashelf
