// Whether a process, or a thread by its kernel id, is asleep in the kernel:
// how a test knows that another task has reached a blocking wait before it
// acts, instead of guessing with a sleep; and how often it went to sleep, so
// a test counts a thread's wake-ups instead of timing them. Header only.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace verdigo::test {

// What /proc says of a task: its state letter (R, S, D, T, Z, ...), its
// parent and its command name (the kernel's first 15 characters).
struct TaskStat
{
    char state = 0;
    int parent = 0;
    std::string name;
};

inline std::optional<TaskStat> taskStat(int task)
{
    std::ifstream in("/proc/" + std::to_string(task) + "/stat");
    // One line; read through the stream, which turns a task that ends
    // between the open and the read (ESRCH) into a failed read rather than
    // an exception, as reading the buffer directly would.
    std::string stat;
    std::getline(in, stat);
    // "pid (name) state ppid ...": the name may hold anything, even spaces
    // and parentheses, so the fields follow the last ')'.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size())
        return std::nullopt;
    TaskStat result;
    result.state = stat[close + 2];
    result.parent = std::atoi(stat.c_str() + close + 3);
    result.name = stat.substr(open + 1, close - open - 1);
    return result;
}

// The task's state letter; 0 when it is gone.
inline char taskState(int task)
{
    const std::optional<TaskStat> stat = taskStat(task);
    return stat ? stat->state : 0;
}

// True while the task's state in /proc is S (an interruptible sleep, as in a
// futex or semaphore wait); false when it runs or is gone.
inline bool taskIsAsleep(int task)
{
    return taskState(task) == 'S';
}

// How many times the task has gone to sleep of its own accord (its voluntary
// context switches): one more for each wait it entered and was woken from.
// -1 when it is gone.
inline long taskSleeps(int task)
{
    std::ifstream in("/proc/" + std::to_string(task) + "/status");
    constexpr std::string_view key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key))
            return std::stol(line.substr(key.size()));
    return -1;
}

} // namespace verdigo::test
