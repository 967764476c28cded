// The system's font configuration, loaded ahead. Reading it (fontconfig
// parses its XML files) is the largest single cost of a program's first
// text, and it needs nothing of Qt: a program starts the load on a worker
// before its application object exists, and the first font metric waits
// for that load instead of making its own.
#pragma once

namespace compat::ui {

// Starts the load once per process; later calls do nothing.
void startFontConfigurationLoad();
// Returns once a started load has finished; at once when none was started.
void awaitFontConfigurationLoad();

} // namespace compat::ui
