/*
 * Manages services as systemd user units and passes status and log lines to the system. Start,
 * stop, install and remove check the name and the manager first, then go through runSystemctl,
 * which runs one systemctl --user command and waits for its exit code. Installing writes the text
 * built by serviceUnitText into serviceUnitFolder and reloads systemd; starting is a separate
 * call. Apart from these, notifyServiceManager is for the service process itself, and reportEvent
 * writes to syslog.
 */
#include "compat/win/Services.h"

#include "compat/win/AtomicFile.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace compat {

namespace {

constexpr DWORD kSystemctlTimeoutMs = 30000;

fs::path systemctl()
{
    for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

// Yields false every time, so a caller can fail with "return setError(...)" or chain it after
// "||"; a null error just drops the text.
bool setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// Runs systemctl --user with the arguments; its exit code, or -1.
int runSystemctl(const std::vector<std::string>& arguments, std::string* error)
{
    const fs::path program = systemctl();
    if (program.empty()) {
        setError(error, "systemctl not found");
        return -1;
    }
    std::vector<std::string> argv{"--user"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto process = Process::start(program, argv, StartOptions{{}, true}, error);
    if (!process)
        return -1;
    auto code = process->wait(kSystemctlTimeoutMs);
    if (!code) {
        // Killing alone leaves the child unreaped; the second wait collects it, and SIGKILL cannot
        // be ignored, so that wait needs no limit.
        process->signal(SIGKILL);
        process->wait(INFINITE);
        setError(error, "systemctl did not answer");
        return -1;
    }
    return *code;
}

std::string unitName(std::string_view name)
{
    return std::string(name) + ".service";
}

// A line break in a path or description would end its directive and let the rest be read as
// further unit lines. The loop takes unsigned chars so that UTF-8 bytes from 0x80 up do not turn
// negative and fail the < 0x20 test.
bool safeUnitText(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// ExecStart takes one quoted word; systemd expands '%' and '$' in it.
std::string quoteForUnit(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Doubling keeps these two literal, while quotes and backslashes get a backslash:
        // /opt/50%/a$b is written as "/opt/50%%/a$$b".
        if (c == '%' || c == '$')
            out += c;
        out += c;
    }
    return out + "\"";
}

} // namespace

bool isValidServiceName(std::string_view name)
{
    // With '/' refused below, the unit file is always a direct child of the unit folder. 200
    // characters plus ".service" make 208, within the usual 255-byte limit for a file name.
    if (name.empty() || name.size() > 200 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

fs::path serviceUnitFolder()
{
    if (auto root = suiteRoot())
        return *root / "config" / "systemd" / "user";
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return fs::path(config) / "systemd" / "user";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".config" / "systemd" / "user";
}

bool serviceManagerAvailable()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A suite with its own root counts as having no manager, so the calls that need one fail there
    // and leave the user's real systemd alone.
    if (!runtime || !*runtime || systemctl().empty() || suiteRoot())
        return false;
    std::error_code ec;
    return fs::exists(fs::path(runtime) / "systemd" / "private", ec);
}

ServiceState queryService(std::string_view name)
{
    std::error_code ec;
    if (!isValidServiceName(name) || !serviceManagerAvailable()
        || !fs::exists(serviceUnitFolder() / unitName(name), ec))
        return ServiceState::NotPresent;
    // Any result but 0 reads as Stopped, including the -1 of a systemctl that could not run or
    // timed out.
    return runSystemctl({"is-active", "--quiet", unitName(name)}, nullptr) == 0 ? ServiceState::Running
                                                                                : ServiceState::Stopped;
}

bool startService(std::string_view name, std::string* error)
{
    if (!isValidServiceName(name) || !serviceManagerAvailable())
        return setError(error, "service not present");
    return runSystemctl({"start", unitName(name)}, error) == 0 || setError(error, "start failed");
}

bool stopService(std::string_view name, std::string* error)
{
    if (!isValidServiceName(name) || !serviceManagerAvailable())
        return setError(error, "service not present");
    return runSystemctl({"stop", unitName(name)}, error) == 0 || setError(error, "stop failed");
}

// An empty result means refusal, which installService reports as invalid input. Type=notify makes
// "systemctl start" wait until the program sends READY=1, so it must do so through
// notifyServiceManager within kSystemctlTimeoutMs for startService to succeed.
std::string serviceUnitText(const fs::path& program, std::string_view description)
{
    const std::string path = program.string();
    if (!program.is_absolute() || !safeUnitText(path) || !safeUnitText(description))
        return {};
    return "[Unit]\nDescription=" + std::string(description)
        + "\n\n[Service]\nType=notify\nExecStart=" + quoteForUnit(path) + "\n\n[Install]\nWantedBy=default.target\n";
}

bool installService(const fs::path& program, std::string_view name, std::string_view description, std::string* error)
{
    const std::string text = serviceUnitText(program, description);
    if (!isValidServiceName(name) || text.empty())
        return setError(error, "invalid service name, program or description");
    if (!serviceManagerAvailable())
        return setError(error, "no user service manager");
    const fs::path folder = serviceUnitFolder();
    std::error_code ec;
    // A failure here is not checked by itself; it shows up when the write into the folder fails.
    fs::create_directories(folder, ec);
    const fs::path target = folder / unitName(name);
    if (!replaceFileContents(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        return setError(error, "cannot write " + target.string());
    // systemd knows a new or changed unit file only after a reload, so this must follow the write.
    // The unit is neither started nor enabled here.
    return runSystemctl({"daemon-reload"}, error) == 0 || setError(error, "daemon-reload failed");
}

bool removeService(std::string_view name, std::string* error)
{
    if (!isValidServiceName(name) || !serviceManagerAvailable())
        return setError(error, "service not present");
    // Stopped while its unit file still exists; the result is ignored because the service may not
    // be running at all.
    runSystemctl({"stop", unitName(name)}, nullptr);
    std::error_code ec;
    if (!fs::remove(serviceUnitFolder() / unitName(name), ec))
        return setError(error, "service not present");
    return runSystemctl({"daemon-reload"}, error) == 0 || setError(error, "daemon-reload failed");
}

bool notifyServiceManager(std::string_view state)
{
    const char* socketPath = std::getenv("NOTIFY_SOCKET");
    if (!socketPath || !*socketPath)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(socketPath);
    // Strictly shorter than sun_path, so the zeroed address keeps a terminating null after a file
    // system path.
    if (length >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath, length);
    if (address.sun_path[0] == '@')
        address.sun_path[0] = 0; // abstract namespace
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // An abstract name is delimited by the address length, not by a null, so exactly the name's
    // bytes are counted: "@ab" gives the offset of sun_path plus 3. Counting a trailing null would
    // address a different socket.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    const bool ok = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), size)
        == static_cast<ssize_t>(state.size());
    ::close(fd);
    return ok;
}

void reportEvent(std::string_view source, EventType type, std::span<const std::string> texts)
{
    // Source "svc" with the texts "a" and "b" gives "svc: a | b"; without texts the line is just
    // "svc:".
    std::string line(source);
    line += ":";
    for (std::size_t i = 0; i < texts.size(); ++i)
        line += (i ? " | " : " ") + texts[i];
    const int level = type == EventType::Error ? LOG_ERR : (type == EventType::Warning ? LOG_WARNING : LOG_INFO);
    // The text is data, never a format.
    ::syslog(LOG_USER | level, "%s", line.c_str());
}

} // namespace compat
