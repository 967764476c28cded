// The engine's log files: the logger g_pDbgEng and the device-change log,
// both in the suite's log folder (under the data folder, so VERDIGO_ROOT
// moves them too). Main thread, before and after the engine runs.
#pragma once

#include <filesystem>

namespace engine {

// <data folder>/Log
std::filesystem::path EngineLogFolder();
// The engine's log file in that folder.
std::filesystem::path EngineLogFile();
// The device-change log (a drive path on the original system).
std::filesystem::path DeviceChangeLogFile();

// Makes g_pDbgEng. A folder that cannot be made leaves it null: the engine
// runs without a log. Never log secrets (the pairing token) through it.
void OpenEngineLog();
// Ends the logger after writing every line it holds.
void CloseEngineLog();

} // namespace engine
