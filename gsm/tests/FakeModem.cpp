/*
 * Plays a modem on the master end of a pseudo-terminal whose slave end the code under test opens
 * by path. The constructor opens the pair before it starts the thread; run() cuts the incoming
 * bytes into commands, records each under the mutex, wakes waiters and sends the script's answer.
 * The script runs outside the mutex, so it may call send() itself. The thread is stopped before
 * the master is closed.
 */
#include "FakeModem.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

FakeModem::FakeModem(Script script)
    : m_script(std::move(script))
{
    termios raw{};
    // Without raw mode the terminal would echo answers back as commands and turn CR into LF.
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    m_path = name;
    m_thread = std::thread([this] { run(); });
}

FakeModem::~FakeModem()
{
    m_stop = true;
    m_thread.join();
    if (m_master >= 0) {
        close(m_master);
    }
    // Held open until now so that reads on the master do not fail while nobody else has the port
    // open.
    close(m_slave);
}

void FakeModem::send(const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_master >= 0 && !bytes.empty()) {
        [[maybe_unused]] const ssize_t n = write(m_master, bytes.data(), bytes.size());
    }
}

std::vector<std::string> FakeModem::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

bool FakeModem::waitForCommands(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_commands.size() >= count; });
}

void FakeModem::hangUp()
{
    m_stop = true;
    m_thread.join();
    std::lock_guard lock(m_mutex);
    close(m_master);
    m_master = -1;
    // An empty thread keeps m_thread joinable for the destructor's join().
    m_thread = std::thread([] {});
}

void FakeModem::run()
{
    std::string pending;
    bool promptMode = false;
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The 10 ms limit lets the loop notice m_stop on a silent line.
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (;;) {
            const char end = promptMode ? '\x1A' : '\r';
            const std::size_t at = pending.find(end);
            if (at == std::string::npos) {
                break;
            }
            const std::string command = pending.substr(0, at);
            pending.erase(0, at + 1);
            {
                std::lock_guard lock(m_mutex);
                m_commands.push_back(command);
            }
            m_changed.notify_all();
            const std::string answer = m_script(command);
            // Chosen before the answer goes out, and applied to bytes already pending as well.
            promptMode = answer.find("> ") != std::string::npos && answer.find("OK") == std::string::npos;
            send(answer);
        }
    }
}

std::string modemLine(const std::string& text)
{
    return "\r\n" + text + "\r\n";
}
