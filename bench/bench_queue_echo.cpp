// The far end of bench_queue_roundtrip: sends every request straight back.
//   bench_queue_echo queue <name>   takes from "<name>-[C->S]", answers into
//                                   "<name>-[S->C]" under the request's id
//   bench_queue_echo socket <fd>    reads length-prefixed blocks from an
//                                   inherited socket and writes them back
// Ends on an empty request (queue), at the socket's end, or when its parent
// is gone.
#include "bench/FdIo.h"
#include "sdk/CxSysIDMsgQueue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::readAll;
using bench::writeAll;

constexpr unsigned char kStop[] = {'S', 'T', 'O', 'P'};

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

int echoQueue(const std::string& name)
{
    const pid_t parent = getppid();
    CxSysIDMsgQueue requests(wide(name + "-[C->S]").c_str(), 2048, 0, 0);
    CxSysIDMsgQueue replies(wide(name + "-[S->C]").c_str(), 2048, 0, 0);
    for (;;) {
        MSGQUEUE_INFO info;
        void* data = requests.GetMessageW(nullptr, 1000, &info, 1);
        if (!data) {
            if (getppid() != parent)
                return 1;
            continue;
        }
        const bool stop = info.nLength == sizeof kStop && std::memcmp(data, kStop, sizeof kStop) == 0;
        if (!stop && replies.InsertMessage(info.strId, data, info.nLength, 0, nullptr) < 0) {
            std::free(data);
            return 1;
        }
        std::free(data);
        if (stop)
            return 0;
    }
}

int echoSocket(int fd)
{
    std::vector<unsigned char> block;
    for (;;) {
        std::uint32_t length = 0;
        if (!readAll(fd, &length, sizeof length))
            return 0;
        block.resize(length);
        if (!readAll(fd, block.data(), length) || !writeAll(fd, &length, sizeof length)
            || !writeAll(fd, block.data(), length))
            return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string mode = argv[1];
    if (mode == "queue")
        return echoQueue(argv[2]);
    if (mode == "socket")
        return echoSocket(std::atoi(argv[2]));
    return 2;
}
