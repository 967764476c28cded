// What the engine benchmarks start before they measure: a suite root of
// their own (VERDIGO_ROOT), verdigo-agent serving a sample phone on
// 127.0.0.1, the engine's agent settings pointing at it, and Veyor started
// as the panel starts it, with this process as its panel, until it reports
// the phone connected. The destructor stops the engine and the agent and
// removes the root. One per program, made and destroyed on the main thread.
#pragma once

#include "sdk/tests/support/engine/EngineHarness.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace bench {

class BenchPhone
{
public:
    // program names the benchmark in messages; contacts sizes the sample
    // phone; prepare, when given, fills the phone's storage folder before the
    // agent and the engine first see it.
    BenchPhone(const char* program, int contacts,
        const std::function<void(const std::filesystem::path& storage)>& prepare = {});
    ~BenchPhone();
    BenchPhone(const BenchPhone&) = delete;
    BenchPhone& operator=(const BenchPhone&) = delete;

    // Empty once the agent runs and the engine is connected; else what failed.
    const std::string& error() const { return m_error; }
    int agentPort() const;
    verdigo::harness::EngineSession& engine() { return *m_engine; }

    // The folder of this program, where Veyor and verdigo-agent are built.
    static std::filesystem::path programFolder();

private:
    std::filesystem::path m_root;
    std::string m_error;
    std::unique_ptr<verdigo::harness::AgentProcess> m_agent;
    std::unique_ptr<verdigo::harness::EngineSession> m_engine;
};

} // namespace bench
