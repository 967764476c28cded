// Starts VerdigoWinPeer from the test program's folder and waits for its
// window; kills and reaps it when the test ends.
#pragma once

#include "compat/win/Messages.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "compat/win/tests/PeerProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>

namespace verdigo::test {

class Peer
{
public:
    Peer()
    {
        static std::atomic<int> counter{0};
        m_title = "peer-" + std::to_string(compat::currentProcessId()) + "-" + std::to_string(++counter);
        peer::allowPeerMessages();
    }
    ~Peer() { stop(); }

    // Starts "serve <title>" (or the given arguments) and waits for the window.
    bool start(std::vector<std::string> arguments = {})
    {
        if (arguments.empty())
            arguments = {"serve", m_title};
        std::string error;
        m_process = compat::Process::start(compat::programFolder() / "VerdigoWinPeer", arguments, {}, &error);
        if (!m_process) {
            ADD_FAILURE() << error;
            return false;
        }
        m_window = compat::waitForMainWindow(*m_process, 60000);
        return m_window != nullptr;
    }
    void stop()
    {
        if (m_process && m_process->running()) {
            m_process->signal(SIGKILL);
            m_process->wait(INFINITE);
        }
    }
    HWND window() const { return m_window; }
    compat::Process& process() { return *m_process; }
    std::u16string title() const { return compat::utf8ToUtf16(m_title); }

private:
    std::string m_title;
    std::unique_ptr<compat::Process> m_process;
    HWND m_window = nullptr;
};

} // namespace verdigo::test
