// The finder: filters, the devices of its last Find with their trees, and
// the device source they were read from, which stays open until the next
// Find or Reset. Used by one thread at a time.
#pragma once

#include "compat/net/DeviceTree.h"
#include "devicefinder/DevInfo.h"
#include "devicefinder/DeviceFinder.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>

namespace devicefinder {

class Finder final : public CProbehound
{
public:
    using OpenSource = std::function<std::unique_ptr<compat::net::DeviceTreeSource>()>;

    // Bounds on one found device's tree: a source that lists nodes without
    // end, or a node among its own descendants, still ends in a result.
    static constexpr int kMaxDepth = 32;
    static constexpr std::size_t kMaxNodes = 4096;

    explicit Finder(OpenSource open);
    ~Finder();
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrev() override;
    CDevInfo* GetFirst() override;
    CDevInfo* GetLast() override;
    CDevInfo* GetCurrent() override;
    CDevInfo* GetNext() override;
    CDevInfo* GetPrev() override;
    void Reset() override;
    int GetDeviceCount() override;
    void SetVID(const char* vendorId) override;
    void SetPID(const char* productId) override;
    const char* GetVID() override;
    const char* GetPID() override;
    int Find() override;

private:
    // What a walk of one device's tree has used up.
    struct Walk
    {
        std::set<std::string> seen;
        std::size_t nodes = 0;
    };

    std::unique_ptr<DevInfo> examine(const std::string& path, const std::optional<std::string>& pattern);
    // A node with its ids and texts; null when it is gone. The parent's path
    // and node give an interface the ids of its device.
    std::unique_ptr<DevInfo> describe(const std::string& path, const compat::net::DeviceNode& node,
        const std::string& parentPath, const compat::net::DeviceNode* parent);
    void collectChildren(
        DevInfo& info, const std::string& path, const compat::net::DeviceNode& node, int depth, Walk& walk);

    std::unique_ptr<compat::net::DeviceTreeSource> m_set;
    std::string m_vendorId;
    std::string m_productId;
    DeviceList m_found;
    OpenSource m_open;
};

} // namespace devicefinder
