/*
 * Brings up the sample phone and the engine in a fixed order: temporary root, agent, settings,
 * engine. The agent precedes the settings because they carry its port, and the settings precede
 * the engine that is to use them. A step that fails leaves its message in m_error and nothing
 * after it is started, so m_agent and m_engine may be null.
 */
#include "bench/BenchPhone.h"
#include "compat/win/Paths.h"

#include "compat/commonry/Commonry.h"
#include "sdk/CxRegSDK.h"

#include <cstdlib>

namespace bench {

namespace fs = std::filesystem;
using namespace verdigo::harness;

fs::path BenchPhone::programFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

BenchPhone::BenchPhone(
    const char* program, int contacts, const std::function<void(const std::filesystem::path& storage)>& prepare)
{
    // The user's settings, folders and objects stay untouched.
    std::string root = (fs::temp_directory_path() / (std::string(program) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so root names the new folder afterwards.
    if (!::mkdtemp(root.data())) {
        m_error = std::string(program) + ": no temporary folder";
        return;
    }
    m_root = root;
    compat::setSuiteRoot(root.c_str());

    AgentSetup setup;
    setup.program = programFolder() / "verdigo-agent";
    setup.image = m_root / "image";
    setup.sample = contacts;
    if (prepare) {
        std::error_code ec;
        fs::create_directories(setup.image / "storage", ec);
        prepare(setup.image / "storage");
    }
    m_agent = std::make_unique<AgentProcess>(setup);
    if (m_agent->port() == 0) {
        m_error = std::string(program) + ": verdigo-agent did not start (see " + m_agent->log().string() + ")";
        return;
    }
    CxRegSDK reg(HKEY_CURRENT_USER, u"Software\\Veltrax\\Verdigo\\ENGINE");
    reg.WriteProfileInt(u"Agent", u"LastAddr", 0x7F000001);
    reg.WriteProfileInt(u"Agent", u"AgentPort", m_agent->port());
    reg.WriteProfileInt(u"Agent", u"UseAutoDisc", 0);
    reg.WriteProfileStringW(u"Agent", u"AdbPath", u"/bin/true");
    g_bLaunchUIFunction = 1;
    m_engine = std::make_unique<EngineSession>(programFolder(), m_root / "engine.err");
    if (!m_engine->started() || !waitUntil([] { return g_nEngineStatus == 3; }))
        m_error = std::string(program) + ": the engine did not connect (see " + (m_root / "engine.err").string() + ")";
}

BenchPhone::~BenchPhone()
{
    // The engine stops before the agent it talks to, and the root goes last because the image and
    // engine.err lie in it.
    m_engine.reset();
    m_agent.reset();
    if (!m_root.empty()) {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

int BenchPhone::agentPort() const
{
    return m_agent ? m_agent->port() : 0;
}

} // namespace bench
