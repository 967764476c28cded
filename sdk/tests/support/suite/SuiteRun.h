// The whole suite as real processes, for end-to-end tests: verdigo-agent
// with a phone image on 127.0.0.1, and Dashlet, which starts Veyor and
// Keystone. Checks go through GoogleTest; a run that failed half-way
// leaves nothing running behind it. Test thread only.
#pragma once

#include "compat/win/Process.h"
#include "sdk/tests/support/engine/EngineHarness.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace verdigo::test {

class SuiteRun
{
public:
    static constexpr int kConnected = 3;
    static constexpr int kNoPhone = 1;

    SuiteRun();
    ~SuiteRun();
    SuiteRun(const SuiteRun&) = delete;
    SuiteRun& operator=(const SuiteRun&) = delete;

    // An agent on the phone image in the temp folder; port 0 picks a free
    // one. sample makes a sample phone of that many contacts on an empty
    // image. extra: more agent options (faults).
    void startAgent(int sample, int port = 0, const std::vector<std::string>& extra = {});
    verdigo::harness::AgentProcess& agent() { return *m_agent; }
    std::filesystem::path phoneImage() const;

    // Points the engine at the agent on 127.0.0.1, with no discovery and
    // no cable tool.
    void pointEngineAtAgent();
    // Starts the panel with no command line: it opens the main window,
    // which starts the engine. True once the engine is connected and the
    // host's window shows. probe: with the programs' test probes on.
    // folder: where the panel is (default: the program folder).
    bool startSuiteAndConnect(bool probe = false, const std::filesystem::path& folder = {});
    compat::Process& panel() { return *m_panel; }
    // The host's process, found by its main window; 0 when none shows.
    pid_t hostProcess() const;

    // Asks the panel to stop; the host and the engine end with it and
    // every named object of the suite is gone.
    void stopSuiteWithNothingLeft();
    // The same once the suite was asked to end another way (the tray's
    // Exit); the panel's exit code.
    std::optional<int> expectSuiteEndedWithNothingLeft();

private:
    std::optional<verdigo::harness::AgentProcess> m_agent;
    std::unique_ptr<compat::Process> m_panel;
};

} // namespace verdigo::test
