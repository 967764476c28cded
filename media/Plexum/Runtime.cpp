/*
 * Brings the library up from a static constructor and keeps the process-wide state behind logging
 * and player notifications. A record from newNotifyRecord is posted by postNotify, and windowProc
 * later runs its function if the record is still registered. Log passes through LogV, which writes
 * to the debug file and hands a bounded copy to debugOutput. The records, the debug file and the
 * sink each have a lock of their own, and runtime() is the one way to reach them.
 */
#include "media/Plexum/Runtime.h"
#include "media/Plexum/RuntimeInternal.h"

#include "compat/win/Messages.h"

#include <ges/ges.h>
#include <gst/gst.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace Plexum {

namespace {

// The two windows have no lock: LibraryLife sets them once while the library loads, and the code
// here only reads them afterwards.
struct RuntimeState
{
    std::mutex fileLock; // the debug file and each write to it
    FILE* debugFile = nullptr;
    std::mutex registryLock; // players may come and go on several threads
    std::set<const detail::NotifyRecord*> records;
    std::mutex sinkLock;
    std::function<void(const char*)> sink;
    HWND anchor = nullptr;
    HWND window = nullptr;
};

RuntimeState& runtime()
{
    // Never destroyed: a player in another library's static data may still
    // log or unregister after this one's statics are gone.
    static RuntimeState* state = new RuntimeState;
    return *state;
}

// Takes over the one private message and leaves the rest to the default handling. No lock is held
// while the record's function runs, so that function may itself delete records or post new ones.
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != detail::kNotifyMessage)
        return DefWindowProc(window, message, wParam, lParam);
    auto* record = reinterpret_cast<detail::NotifyRecord*>(lParam);
    // The address is looked up before it is dereferenced, because the record may have been freed
    // while the message was queued.
    if (detail::isRegistered(record) && record->function)
        record->function(record->pointer);
    return 0;
}

// Load and unload of the library.
struct LibraryLife
{
    // A failed step is only logged and loading goes on, so the window exists even without
    // GStreamer. GES comes second because it needs an initialized GStreamer.
    LibraryLife()
    {
        detail::debugOutput("Initializing Plexum...\n");
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            detail::debugOutput("Could not initialize GStreamer.\n");
            g_clear_error(&error);
        } else {
            if (!ges_init())
                detail::debugOutput("Could not initialize the editing services.\n");
            // The AAC-LC encoder stands in the registry without a rank, so the
            // encoding bins would never take it.
            if (GstPluginFeature* aac = gst_registry_lookup_feature(gst_registry_get(), "avenc_aac")) {
                // Only ever raises the rank, so a higher one set elsewhere stays.
                if (gst_plugin_feature_get_rank(aac) < GST_RANK_MARGINAL)
                    gst_plugin_feature_set_rank(aac, GST_RANK_MARGINAL);
                gst_object_unref(aac);
            }
        }
        // The window gets an owner of its own, so that no one finds it among
        // the process's top-level windows (nor takes it for the main window).
        RuntimeState& state = runtime();
        state.anchor = compat::createWindow(
            u"", u"", [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
        // Without the anchor no window is made, and postNotify then reports failure.
        if (state.anchor)
            state.window = compat::createWindow(u"Plexum.VX", u"Plexum", windowProc, state.anchor);
        detail::debugOutput("Initializing Plexum... done\n");
    }
    ~LibraryLife()
    {
        detail::debugOutput("Cleanup Plexum... \n");
        detail::debugOutput("Cleanup Plexum... done\n");
    }
};

LibraryLife g_plexumLibraryLife;

} // namespace

namespace detail {

NotifyRecord* newNotifyRecord()
{
    auto* record = new NotifyRecord;
    RuntimeState& state = runtime();
    std::lock_guard lock(state.registryLock);
    state.records.insert(record);
    return record;
}

void deleteNotifyRecord(NotifyRecord* record)
{
    if (!record)
        return;
    {
        // Unregistered before it is freed, so isRegistered never confirms a record whose memory is
        // gone. The lock ends before the delete.
        RuntimeState& state = runtime();
        std::lock_guard lock(state.registryLock);
        state.records.erase(record);
    }
    delete record;
}

bool isRegistered(const NotifyRecord* record)
{
    RuntimeState& state = runtime();
    std::lock_guard lock(state.registryLock);
    return state.records.count(record) != 0;
}

HWND messageWindow()
{
    return runtime().window;
}

// Returns without waiting for the function to run. The record still belongs to the caller, and
// false means that nothing was queued.
bool postNotify(NotifyRecord* record)
{
    HWND window = messageWindow();
    return window && PostMessage(window, kNotifyMessage, 0, reinterpret_cast<LPARAM>(record));
}

std::size_t formatBounded(char* buffer, std::size_t size, const char* format, va_list args)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    if (!format)
        return 0;
    const int wanted = std::vsnprintf(buffer, size, format, args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the full length even when it cut the text: 12 characters into 8 bytes give
    // min(12, 7) = 7.
    return std::min(static_cast<std::size_t>(wanted), size - 1);
}

void LogV(const char* format, va_list args)
{
    if (!format)
        return;
    RuntimeState& state = runtime();
    {
        std::lock_guard lock(state.fileLock);
        if (state.debugFile) {
            va_list copy;
            // vfprintf uses up the list it is given, and formatBounded still needs args below.
            va_copy(copy, args);
            std::vfprintf(state.debugFile, format, copy);
            va_end(copy);
            std::fflush(state.debugFile);
        }
    }
    char buffer[4096];
    formatBounded(buffer, sizeof buffer, format, args);
    debugOutput(buffer);
}

void debugOutput(const char* text)
{
    RuntimeState& state = runtime();
    {
        std::lock_guard lock(state.sinkLock);
        if (state.sink) {
            // Runs with sinkLock held, so a sink must not call Log, debugOutput or
            // setDebugOutputSink: the lock is not recursive.
            state.sink(text);
            return;
        }
    }
    // Read once, at the first output without a sink; later changes to the environment have no
    // effect.
    static const bool toStandardError = std::getenv("PLEXUM_DEBUG_OUTPUT") != nullptr;
    if (toStandardError)
        std::fputs(text, stderr);
}

void setDebugOutputSink(std::function<void(const char*)> sink)
{
    RuntimeState& state = runtime();
    std::lock_guard lock(state.sinkLock);
    state.sink = std::move(sink);
}

} // namespace detail

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    detail::LogV(format, args);
    va_end(args);
}

// Waits for a write in progress, so the previous file is no longer in use here once this returns,
// and the caller may close it.
FILE* SetDebugFile(FILE* file)
{
    RuntimeState& state = runtime();
    std::lock_guard lock(state.fileLock);
    FILE* previous = state.debugFile;
    state.debugFile = file;
    return previous;
}

// Takes a snapshot: m_succeeded does not follow later changes.
Initializer::Initializer()
    : m_succeeded(gst_is_initialized())
{
    if (!m_succeeded)
        detail::debugOutput("Could not initialize GStreamer.\n");
}

Initializer::~Initializer() = default;

} // namespace Plexum
