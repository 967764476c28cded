// Every name that appears in a folder (made there, or moved in) while the
// watch lives: a write that shows a temporary name leaves it here. Tests only.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace agent::test {

class NamesAppearing
{
public:
    explicit NamesAppearing(const std::filesystem::path& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~NamesAppearing() { ::close(m_fd); }
    NamesAppearing(const NamesAppearing&) = delete;
    NamesAppearing& operator=(const NamesAppearing&) = delete;

    std::set<std::string> names()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len)
                    m_names.insert(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        return m_names;
    }

private:
    int m_fd;
    std::set<std::string> m_names;
};

} // namespace agent::test
