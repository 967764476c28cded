// Library-internal side of the runtime: the hidden window, the notification
// records it calls, the debugger output and bounded log formatting.
#pragma once

#include "compat/win/WinMessages.h"
#include "plexum_export.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>

namespace Plexum::detail {

// The message the hidden window takes: lParam is a notification record.
constexpr UINT kNotifyMessage = WM_USER + 100;

// A player's notification record: called on the loading thread.
struct NotifyRecord
{
    void (*function)(void*) = nullptr;
    void* pointer = nullptr;
};

// Made and registered together, unregistered and freed together, so a
// notification still queued for a gone player is recognised and dropped.
PLEXUM_EXPORT NotifyRecord* newNotifyRecord();
PLEXUM_EXPORT void deleteNotifyRecord(NotifyRecord* record);
PLEXUM_EXPORT bool isRegistered(const NotifyRecord* record);

// The hidden window, made on the loading thread; null when it could not be made.
PLEXUM_EXPORT HWND messageWindow();
// Posts a notification for record to the hidden window.
PLEXUM_EXPORT bool postNotify(NotifyRecord* record);

// Writes the formatted text into a buffer of size bytes (size >= 1), cut at
// the buffer's end and always terminated; returns the bytes written.
PLEXUM_EXPORT std::size_t formatBounded(char* buffer, std::size_t size, const char* format, va_list args);
PLEXUM_EXPORT void LogV(const char* format, va_list args);

// The debugger output. By default it goes to standard error only when
// PLEXUM_DEBUG_OUTPUT is set; tests put a sink of their own in its place
// (an empty function restores the default).
PLEXUM_EXPORT void debugOutput(const char* text);
PLEXUM_EXPORT void setDebugOutputSink(std::function<void(const char*)> sink);

} // namespace Plexum::detail
