// A modem for the tests on a pseudo-terminal: the code under test opens
// path(); a thread reads its commands (ending at CR, or at Ctrl-Z after a
// "> " prompt) and answers with what the script gives. Waits are bounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeModem
{
public:
    // Returns the bytes to answer a command with (the command without its end).
    using Script = std::function<std::string(const std::string& command)>;

    explicit FakeModem(Script script);
    ~FakeModem();

    const std::string& path() const { return m_path; }
    // Bytes sent as if the modem had something to say on its own.
    void send(const std::string& bytes);
    // Commands received so far, in order.
    std::vector<std::string> commands() const;
    // Waits up to timeoutMs until count commands have come.
    bool waitForCommands(std::size_t count, int timeoutMs) const;
    // Stops answering and hangs up the line.
    void hangUp();

private:
    void run();

    Script m_script;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

// The usual answers: "OK" to everything, with the given ones first.
std::string modemLine(const std::string& text);
