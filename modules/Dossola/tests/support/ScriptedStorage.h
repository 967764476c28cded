// A phone's storage served to the file manager's requests the way the
// engine answers the file-manager block: folders and files by handle (the
// path with "/"), listings, downloads (bytes and a data file), uploads,
// folder creation, removal, renames and space figures; plus scripted
// misbehaviour (errors for chosen requests, a phone that is gone). Used by
// the fake relay's thread; tests read it after the relay stopped or under
// its lock.
#pragma once

#include "modules/Dossola/handset/FmgrRequests.h"
#include "modules/Dossola/handset/HandsetObjects.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dossola::test {

struct StorageNode
{
    std::u16string name;
    bool folder = false;
    std::string data;
    std::uint32_t permission = 0x1F;
    std::int32_t date = 1700000000;
    std::uint64_t allowMask = ~std::uint64_t(0);
    std::uint32_t dirModule = 0;
    std::vector<std::unique_ptr<StorageNode>> children;

    StorageNode* child(std::u16string_view childName);
    StorageNode& addFolder(std::u16string folderName, std::uint32_t perm = 0x1F);
    StorageNode& addFile(std::u16string fileName, std::string bytes, std::uint32_t perm = 0x0F);
};

class ScriptedStorage
{
public:
    ScriptedStorage();

    StorageNode root;
    std::uint64_t totalSpace = 64ull << 20;
    std::uint64_t freeSpace = 32ull << 20;
    // Every request answered with result 0 and last error 54.
    bool absent = false;
    // Folders whose listing fails (last error 45).
    std::set<std::u16string> unreadable;

    // The n-th request (1-based) of op fails with error; n 0: every one.
    void FailOn(int op, int nth, int error) { m_failures[{op, nth}] = error; }
    // From the n-th request on (counting all), the phone is gone.
    void VanishAt(int nth) { m_vanishAt = nth; }

    // The node at a handle ("" is the root); null when missing.
    StorageNode* Find(std::u16string_view handle);

    void Serve(CFmgrCmdBlk& record);

private:
    int scriptedError(int op);
    void fillEntry(ME_FMOBJ& out, const StorageNode& node, const std::u16string& handle) const;

    std::map<std::pair<int, int>, int> m_failures;
    std::map<int, int> m_counts;
    int m_seen = 0;
    int m_vanishAt = 0;
};

} // namespace dossola::test
