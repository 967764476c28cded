// The other process of the inter-process tests. Reports on stdout, one line
// per step, and waits for a line on stdin where the test must stay in charge.
//   produce <queue> <count>   inserts count messages with ids, then waits
//   consume <queue> <count>   takes them by id and checks every byte
//   hold <queue> <variant>    takes the queue mutex (variant head/tail: and
//                             leaves a half-done change), then waits to be killed
//   write <queue>             inserts one message, waits, ends normally
//   wait <queue> <id>         says "waiting", then waits up to 120 s for a
//                             message of that id and says "got <text>" or "none"
//   sizes <queue>             for each line N, inserts a message of N pattern
//                             bytes under id "S" and says "inserted"; "exit" ends
//   listwrite <list> <text>   adds the text to a shared list, waits, ends normally
//   listagain <list> <size>   adds size pattern bytes to a shared list and
//                             drops the list object, says "dropped"; on a line
//                             adds size + 1 bytes through a new list object and
//                             says "added" (or "add failed"), waits, ends
//   memory <name>             makes a 263-byte shared block, waits, reports
//   profile <file> <limit>    writes a large profile; once limit bytes of the
//                             new file are written it says "mid-write" and
//                             stops there until it is killed
#include "compat/testing/FileSizeLimit.h"
#include "compat/win/NamedObjects.h"
#include "sdk/CxShareList.h"
#include "sdk/CxShareMemory.h"
#include "sdk/CxShareStringList.h"
#include "sdk/CxSysIDMsgQueue.h"
#include "sdk/ProfileFile.h"
#include "sdk/tests/QueuePayload.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void say(const std::string& line)
{
    std::cout << line << std::endl;
}

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

int produce(const std::u16string& name, int count)
{
    CxSysIDMsgQueue queue(name.c_str(), 2048, 0, 0);
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> payload = verdigo::test::queuePayload(i);
        const std::u16string id = verdigo::test::queuePayloadId(i);
        int position = -2;
        while (
            (position = queue.InsertMessage(id.c_str(), payload.data(), static_cast<DWORD>(payload.size()), 0, nullptr))
            == -2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (position < 0) {
            say("insert failed at " + std::to_string(i));
            return 1;
        }
    }
    // Messages of an ended writer read as null, so stay until the test says so.
    say("done");
    waitForLine();
    return 0;
}

int consume(const std::u16string& name, int count)
{
    CxSysIDMsgQueue queue(name.c_str(), 2048, 0, 0);
    for (int i = 0; i < count; ++i) {
        const std::u16string id = verdigo::test::queuePayloadId(i);
        MSGQUEUE_INFO info;
        void* data = queue.GetMessageW(id.c_str(), 120000, &info, 1);
        const std::vector<unsigned char> expected = verdigo::test::queuePayload(i);
        const bool same
            = data && info.nLength == expected.size() && std::memcmp(data, expected.data(), expected.size()) == 0;
        std::free(data);
        if (!same) {
            say("message " + std::to_string(i) + " differs: " + (data ? "length " : "none, length ")
                + std::to_string(info.nLength) + " of " + std::to_string(expected.size()) + " at "
                + std::to_string(info.nPosition));
            return 1;
        }
    }
    say("all");
    return 0;
}

int hold(const std::u16string& name, const std::string& variant)
{
    CxSysIDMsgQueue queue(name.c_str(), 16, 0, 0);
    compat::NamedMutex mutex = compat::NamedMutex::openOrCreate(u"CX_SQ_CRI_" + name);
    if (mutex.wait(60000) != compat::WaitResult::Signaled)
        return 2;
    CxShareStringList ids((u"CX_SQ_IDLST_" + name).c_str(), 16, 1);
    if (variant != "clean") {
        // What a holder that dies between its two list changes leaves: the
        // journal names the index, and only the id list has the new entry.
        compat::SharedMemory journal = compat::SharedMemory::openOrCreate(u"CX_SQ_OPS_" + name, 8);
        auto* bytes = static_cast<unsigned char*>(journal.data());
        const int index = variant == "head" ? 0 : ids.GetCount();
        bytes[0] = 1;
        bytes[4] = static_cast<unsigned char>(index);
        if (variant == "head")
            ids.AddHead(u"X");
        else
            ids.AddTail(u"X");
        say("holding");
        for (;;)
            pause();
    }
    say("holding");
    for (;;)
        pause();
}

int writeOne(const std::u16string& name)
{
    CxSysIDMsgQueue queue(name.c_str(), 16, 0, 0);
    char message[] = "from a writer that ends";
    if (queue.InsertMessage(u"W", message, sizeof message, 0, nullptr) != 0)
        return 1;
    say("written");
    waitForLine();
    return 0;
}

int waitFor(const std::u16string& name, const std::string& id)
{
    CxSysIDMsgQueue queue(name.c_str(), 16, 0, 0);
    say("waiting");
    void* data = queue.GetMessageW(wide(id).c_str(), 120000, nullptr, 1);
    say(data ? std::string("got ") + static_cast<const char*>(data) : std::string("none"));
    std::free(data);
    return 0;
}

int insertSizes(const std::u16string& name)
{
    CxSysIDMsgQueue queue(name.c_str(), 16, 0, 0);
    for (;;) {
        std::string line;
        if (!std::getline(std::cin, line) || line == "exit")
            return 0;
        const std::vector<unsigned char> payload = verdigo::test::sizedPayload(std::stoul(line));
        say(queue.InsertMessage(
                u"S", const_cast<unsigned char*>(payload.data()), static_cast<DWORD>(payload.size()), 0, nullptr)
                    >= 0
                ? "inserted"
                : "insert failed");
    }
}

int listWrite(const std::u16string& name, const std::string& text)
{
    CxShareList list(name.c_str(), 4, 1);
    std::string bytes = text;
    if (!list.AddTail(bytes.data(), static_cast<DWORD>(bytes.size() + 1)))
        return 1;
    say("written");
    waitForLine();
    return 0;
}

int listAgain(const std::u16string& name, std::size_t size)
{
    {
        CxShareList list(name.c_str(), 4, 1);
        std::vector<unsigned char> first = verdigo::test::sizedPayload(size);
        if (!list.AddTail(first.data(), static_cast<DWORD>(size)))
            return 1;
    }
    say("dropped");
    waitForLine();
    CxShareList list(name.c_str(), 4, 1);
    std::vector<unsigned char> second = verdigo::test::sizedPayload(size + 1);
    say(list.AddTail(second.data(), static_cast<DWORD>(size + 1)) ? "added" : "add failed");
    waitForLine();
    return 0;
}

int memory(const std::u16string& name)
{
    CxShareMemory block(name.c_str(), 263, 0x55, 1);
    auto* bytes = static_cast<char*>(block.Lock());
    if (!bytes)
        return 1;
    std::strcpy(bytes, "from the peer");
    say("ready " + std::to_string(block.IsAlreadyExist()));
    waitForLine();
    say(std::string("sees ") + bytes);
    return 0;
}

int writeProfile(const std::u16string& file, long limit)
{
    // The write that crosses the limit says "mid-write" and the process
    // waits there to be killed, with the new file half done.
    if (!verdigo::test::haltAtFileSize(static_cast<std::uint64_t>(limit), "mid-write\n")) {
        say("no limit");
        return 1;
    }
    DWORD handle = WR_BEGIN(file.c_str(), true);
    for (int i = 0; i < 2000; ++i)
        WR_STRING(u"Big", wide("key" + std::to_string(i)).c_str(), std::u16string(200, u'n').c_str(), handle);
    say(WR_END(handle) ? "written" : "failed");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const std::string mode = argv[1];
    const std::u16string name = wide(argv[2]);
    if (mode == "produce" && argc == 4)
        return produce(name, std::atoi(argv[3]));
    if (mode == "consume" && argc == 4)
        return consume(name, std::atoi(argv[3]));
    if (mode == "hold" && argc == 4)
        return hold(name, argv[3]);
    if (mode == "write")
        return writeOne(name);
    if (mode == "wait" && argc == 4)
        return waitFor(name, argv[3]);
    if (mode == "sizes")
        return insertSizes(name);
    if (mode == "listwrite" && argc == 4)
        return listWrite(name, argv[3]);
    if (mode == "listagain" && argc == 4)
        return listAgain(name, std::stoul(argv[3]));
    if (mode == "memory")
        return memory(name);
    if (mode == "profile" && argc == 4)
        return writeProfile(name, std::atol(argv[3]));
    return 64;
}
