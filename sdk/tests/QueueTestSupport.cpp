#include "sdk/tests/QueueTestSupport.h"

#include "compat/win/NamedObjects.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace verdigo::test {

void expectNoObjectsLeft()
{
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(compat::objectLockFolder(), ec))
        left.push_back(entry.path().string());
    const std::string prefix = compat::objectShmPrefix();
    for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
        if (entry.path().filename().string().starts_with(prefix))
            left.push_back(entry.path().string());
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left.front();
}

Peer::Peer(const std::vector<std::string>& arguments)
{
    std::vector<std::string> args = {(programFolder() / "BasaltUTestPeer").string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    m_child = std::make_unique<ChildProcess>(args, ChildOptions{.input = true});
}

void Peer::writeLine(const std::string& line)
{
    if (!m_child->writeLine(line))
        ADD_FAILURE() << "peer input closed";
}

} // namespace verdigo::test
