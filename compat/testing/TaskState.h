// Whether a process, or a thread by its kernel id, is asleep in the kernel:
// how a test knows that another task has reached a blocking wait before it
// acts, instead of guessing with a sleep; and how often it went to sleep, so
// a test counts a thread's wake-ups instead of timing them. Header only.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace verdigo::test {

// The task's state letter in /proc (R, S, D, T, Z, ...); 0 when it is gone.
inline char taskState(int task)
{
    std::ifstream in("/proc/" + std::to_string(task) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold anything, so the state follows the last ')'.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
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
