// Services and the event log on Linux: a service is a systemd user unit
// "<name>.service" controlled through systemctl (absolute path, argument
// vector); the event log is syslog. Without a user service manager every
// query reports NotPresent. Any thread.
#pragma once

#include "verdigowin_export.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace compat {

enum class ServiceState { NotPresent, Stopped, Running };

// Unit names are made of letters, digits, '-', '_' and '.', not leading '.'.
VERDIGOWIN_EXPORT bool isValidServiceName(std::string_view name);
// Where user unit files live ($XDG_CONFIG_HOME/systemd/user; under
// VERDIGO_ROOT when set).
VERDIGOWIN_EXPORT std::filesystem::path serviceUnitFolder();
// True when a user service manager answers (its private socket exists).
VERDIGOWIN_EXPORT bool serviceManagerAvailable();

VERDIGOWIN_EXPORT ServiceState queryService(std::string_view name);
VERDIGOWIN_EXPORT bool startService(std::string_view name, std::string* error = nullptr);
VERDIGOWIN_EXPORT bool stopService(std::string_view name, std::string* error = nullptr);
// Writes the unit file (Type=notify, ExecStart the program) and reloads.
VERDIGOWIN_EXPORT bool installService(const std::filesystem::path& program, std::string_view name,
                                      std::string_view description, std::string* error = nullptr);
VERDIGOWIN_EXPORT bool removeService(std::string_view name, std::string* error = nullptr);
// The unit file text installService writes; empty for unsafe input.
VERDIGOWIN_EXPORT std::string serviceUnitText(const std::filesystem::path& program, std::string_view description);

// sd_notify: "READY=1", "STOPPING=1", ... to $NOTIFY_SOCKET; false when not
// started by a service manager.
VERDIGOWIN_EXPORT bool notifyServiceManager(std::string_view state);

enum class EventType { Error, Warning, Information };
// One event log entry: "source: text | text ..." at the matching syslog level.
VERDIGOWIN_EXPORT void reportEvent(std::string_view source, EventType type, std::span<const std::string> texts);

} // namespace compat
