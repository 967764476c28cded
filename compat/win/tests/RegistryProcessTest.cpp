// The registry store shared by several processes at once.
#include "compat/testing/ChildProcess.h"
#include "compat/win/Registry.h"
#include "compat/win/tests/RegistryPeerData.h"
#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using verdigo::test::kStressKey;

// Starts the peer program by absolute path; the child inherits VERDIGO_ROOT.
std::unique_ptr<verdigo::test::ChildProcess> startPeer(std::vector<std::string> args)
{
    // The program path goes in front of the arguments, as the first element of the command.
    args.insert(args.begin(), (verdigo::test::programFolder() / "VerdigoWinRegistryPeer").string());
    return std::make_unique<verdigo::test::ChildProcess>(args);
}

} // namespace

TEST(RegistryProcesses, ThreeWritersAtOnceLoseNothing)
{
    constexpr int kValues = 1000;
    const std::vector<std::string> writers = {"engine", "host", "panel"};
    std::vector<std::unique_ptr<verdigo::test::ChildProcess>> peers;
    // All writers are started before any is waited for, so their writes overlap; waiting inside
    // this loop would run them one after another.
    for (const std::string& writer : writers) {
        peers.push_back(startPeer({"write", writer, std::to_string(kValues)}));
        ASSERT_TRUE(peers.back()->started()) << "cannot start VerdigoWinRegistryPeer";
    }
    for (auto& peer : peers)
        EXPECT_EQ(peer->wait(), std::optional<int>(0));

    HKEY key = nullptr;
    ASSERT_EQ(compat::RegOpenKeyEx(HKEY_CURRENT_USER, kStressKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    int mismatches = 0;
    for (const std::string& writer : writers) {
        for (int i = 0; i < kValues; ++i) {
            // The peer builds its values with this same function, so the test knows every byte
            // without asking the peer.
            auto expected = verdigo::test::peerValue(writer, i);
            DWORD type = 0;
            // Ample room: the longest value, such as the REG_MULTI_SZ of engine_999, takes 19
            // units or 38 bytes.
            std::vector<BYTE> data(256);
            DWORD size = DWORD(data.size());
            LONG rc = compat::RegQueryValueEx(key, expected.name.c_str(), nullptr, &type, data.data(), &size);
            // A failed read leaves the vector empty instead of full of zeros.
            data.resize(rc == ERROR_SUCCESS ? size : 0);
            if (rc != ERROR_SUCCESS || type != expected.type || data != expected.data) {
                ADD_FAILURE() << writer << " value " << i << ": rc " << rc << " type " << type;
                // Limits the output of a broken run. The count is shared, so once it has passed
                // ten, a later writer stops at its first mismatch.
                if (++mismatches > 10)
                    break;
            }
        }
    }
    DWORD values = 0;
    ASSERT_EQ(compat::RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                  nullptr, nullptr, nullptr),
        ERROR_SUCCESS);
    // 3 * 1000 = 3000. The reads above would not notice a value stored twice or a stray one; this
    // count does, provided the key began empty.
    EXPECT_EQ(values, DWORD(writers.size() * kValues));
    compat::RegCloseKey(key);
}

TEST(RegistryProcesses, WriteIsSeenThroughAHandleOpenBeforeIt)
{
    HKEY key = nullptr;
    ASSERT_EQ(compat::RegCreateKeyEx(HKEY_CURRENT_USER, kStressKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    DWORD size = 0;
    // Asking before the peer writes proves the value is absent, and would expose a handle that
    // remembers the miss.
    EXPECT_EQ(compat::RegQueryValueEx(key, u"Language", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // The first round adds the value, the second replaces it, both seen through the same open
    // handle.
    for (const char* text : {"Arabic", "English"}) {
        SCOPED_TRACE(text);
        auto peer = startPeer({"set", "Language", text});
        ASSERT_TRUE(peer->started());
        ASSERT_EQ(peer->wait(), std::optional<int>(0));
        char16_t buffer[32] = {};
        // The size is the buffer's room going in and the value's length coming out, so it is set
        // anew each round.
        size = sizeof buffer;
        DWORD type = 0;
        ASSERT_EQ(compat::RegQueryValueEx(key, u"language", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        std::string expected = text;
        EXPECT_EQ(std::u16string(buffer), std::u16string(expected.begin(), expected.end()));
    }
    compat::RegCloseKey(key);
}
