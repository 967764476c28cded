// The finder on stand-in device sources: a source that cannot list, trees
// that no real udev gives (circles, no end, nodes that vanish) and damaged
// id attributes all end in a result.
#include "devicefinder/Finder.h"
#include "devicefinder/HardwareIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using compat::net::DeviceNode;
using compat::net::DeviceTreeSource;
using devicefinder::Finder;

namespace {

// The tests fill this by position as type, attributes, children; the subsystem comes last so that
// they can leave it at its default.
struct FakeNode
{
    std::string devType;
    std::map<std::string, std::string> attributes;
    std::vector<std::string> children;
    std::string subsystem = "usb";
};

// Nodes from a table; a node missing from it is gone. `more` makes up the
// children of nodes the table lacks, for trees without end.
class FakeTree : public DeviceTreeSource
{
public:
    std::optional<std::vector<std::string>> usbDevices() override
    {
        // Stands for a source that cannot list, which Find must tell apart from an empty list.
        if (!listable)
            return std::nullopt;
        return devices;
    }
    std::vector<std::string> children(const std::string& path) override
    {
        if (const auto it = nodes.find(path); it != nodes.end())
            return it->second.children;
        // The table wins over `more`, so a node that is in the table needs its children written
        // there even in a tree without end.
        return more ? more(path) : std::vector<std::string>{};
    }
    std::optional<DeviceNode> node(const std::string& path) override
    {
        DeviceNode node;
        node.devPath = path;
        if (const auto it = nodes.find(path); it != nodes.end()) {
            node.devType = it->second.devType;
            node.subsystem = it->second.subsystem;
        } else if (!more) {
            // Without `more`, a path outside the table is a node that vanished after it was
            // listed. With it, the node exists with just its path filled in, so it gets no
            // hardware ids.
            return std::nullopt;
        }
        return node;
    }
    std::optional<std::string> attribute(const std::string& path, const char* name) override
    {
        const auto it = nodes.find(path);
        if (it == nodes.end())
            return std::nullopt;
        const auto value = it->second.attributes.find(name);
        if (value == it->second.attributes.end())
            return std::nullopt;
        return value->second;
    }

    bool listable = true;
    std::vector<std::string> devices;
    std::map<std::string, FakeNode> nodes;
    std::function<std::vector<std::string>(const std::string&)> more;
};

// Carries the ids that finderOver filters for, so a tree with this node at its top gives one found
// device.
FakeNode phone(std::vector<std::string> children = {})
{
    return {"usb_device", {{"idVendor", "12ab"}, {"idProduct", "34cd"}, {"bcdDevice", "0100"}}, std::move(children)};
}

// A finder over a copy of the tree, opened anew by each Find.
std::unique_ptr<Finder> finderOver(const FakeTree& tree)
{
    auto finder = std::make_unique<Finder>([tree] { return std::make_unique<FakeTree>(tree); });
    finder->SetVID("12ab");
    finder->SetPID("34cd");
    return finder;
}

// The bytes of a literal with its embedded NULs, without its own terminator.
template<std::size_t N>
std::string literalBytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// Nodes in the tree below a node and its depth.
void measure(CDevInfo* node, int depth, int& count, int& deepest)
{
    deepest = std::max(deepest, depth);
    // The cursor rests past the end after filling, so it must go to the first child before GetNext
    // can hand out entries. GetNext returns the current entry and then steps on, and gives null
    // after the last.
    node->MoveFirst();
    while (CDevInfo* child = node->GetNext()) {
        ++count;
        // Each node keeps its own cursor, so walking the child does not disturb the loop over its
        // siblings.
        measure(child, depth + 1, count, deepest);
    }
}

} // namespace

TEST(FinderSource, FindIsZeroOnlyWhenTheDevicesCannotBeListed)
{
    // The opener itself may give null; Find then has no source to ask and returns 0.
    Finder none([] { return std::unique_ptr<DeviceTreeSource>(); });
    none.SetVID("12ab");
    none.SetPID("34cd");
    EXPECT_EQ(none.Find(), 0);
    EXPECT_EQ(none.GetDeviceCount(), 0);

    FakeTree tree;
    tree.devices = {"a"};
    tree.nodes["a"] = phone();
    bool listable = false;
    // The tree and the flag are captured by reference, so changing `listable` between calls
    // changes what the next Find opens.
    Finder finder([&] {
        auto source = std::make_unique<FakeTree>(tree);
        source->listable = listable;
        return source;
    });
    // The upper-case filters are lower-cased by the setters and still match the device.
    finder.SetVID("12AB");
    finder.SetPID("34CD");
    EXPECT_EQ(finder.Find(), 0);
    EXPECT_EQ(finder.GetDeviceCount(), 0);
    listable = true;
    EXPECT_EQ(finder.Find(), 1);
    EXPECT_EQ(finder.GetDeviceCount(), 1);
    listable = false;
    EXPECT_EQ(finder.Find(), 0);
    EXPECT_EQ(finder.GetDeviceCount(), 0); // not the earlier result
}

TEST(FinderSource, OddTreesEndInABoundedResult)
{
    struct Case
    {
        const char* name;
        FakeTree tree;
        int nodes; // below the device
        int deepest; // levels below the device
    };
    // One child per node with a longer path each time, "a/x" then "a/x/x", so no path repeats and
    // the depth limit has to end the walk.
    const auto endless = [](const std::string& path) { return std::vector<std::string>{path + "/x"}; };
    // Fifty new children per node, so the node limit is reached long before the levels are
    // exhausted.
    const auto bushy = [](const std::string& path) {
        std::vector<std::string> children;
        for (int i = 0; i < 50; ++i)
            children.push_back(path + "/" + std::to_string(i));
        return children;
    };
    std::vector<Case> cases;
    {
        // "a/1" lists "a" again, but "a" was marked as seen before its children were read; one
        // node at level 1 remains.
        Case c{"a child that lists its parent", {}, 1, 1};
        c.tree.devices = {"a"};
        c.tree.nodes = {{"a", phone({"a/1"})}, {"a/1", {"usb_interface", {{"bInterfaceNumber", "00"}}, {"a"}}}};
        cases.push_back(c);
    }
    {
        Case c{"a node that is its own child", {}, 0, 0};
        c.tree.devices = {"a"};
        c.tree.nodes = {{"a", phone({"a"})}};
        cases.push_back(c);
    }
    {
        // The second "a/1" is skipped, so the count is "a/1" plus its child "a/1/t", at levels 1
        // and 2.
        Case c{"a node listed twice", {}, 2, 2};
        c.tree.devices = {"a"};
        c.tree.nodes = {{"a", phone({"a/1", "a/1"})}, {"a/1", {"usb_interface", {}, {"a/1/t"}}}, {"a/1/t", {}}};
        c.tree.nodes["a/1/t"].subsystem = "tty";
        cases.push_back(c);
    }
    {
        // "gone" has no table entry, so its node cannot be read; the walk must pass over it and
        // still reach "a/1" without counting the missing one.
        Case c{"a child that is gone", {}, 1, 1};
        c.tree.devices = {"a"};
        c.tree.nodes = {{"a", phone({"gone", "a/1"})}, {"a/1", {"usb_interface", {}, {}}}};
        cases.push_back(c);
    }
    {
        // A single chain gives one node per level, hence the same number for the count and the
        // depth.
        Case c{"children without end", {}, Finder::kMaxDepth, Finder::kMaxDepth};
        c.tree.devices = {"a"};
        c.tree.nodes = {{"a", phone()}};
        // "a" is in the table, so its first child is written by hand; `more` supplies the levels
        // from "a/x" down.
        c.tree.nodes["a"].children = {"a/x"};
        c.tree.more = endless;
        cases.push_back(c);
    }
    {
        // The walk goes depth first, so its first branch reaches level 32 after 32 nodes, and the
        // siblings it meets on the way back use up the rest of the 4096.
        Case c{"a tree too wide to walk", {}, int(Finder::kMaxNodes), Finder::kMaxDepth};
        c.tree.devices = {"a"};
        c.tree.nodes = {{"a", phone()}};
        c.tree.nodes["a"].children = bushy("a");
        c.tree.more = bushy;
        cases.push_back(c);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto finder = finderOver(c.tree);
        ASSERT_EQ(finder->Find(), 1);
        ASSERT_EQ(finder->GetDeviceCount(), 1);
        int count = 0;
        int deepest = 0;
        // Starts at depth 0 on the device itself, which is therefore not part of the count.
        measure(finder->GetFirst(), 0, count, deepest);
        EXPECT_EQ(count, c.nodes);
        EXPECT_EQ(deepest, c.deepest);
    }
}

TEST(FinderSource, DamagedIdAttributesMatchNothing)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> attributes;
        std::vector<std::string> ids;
    };
    // The posing rows hold a whole foreign id inside one attribute. Used as it stands, vendor 9999
    // with product "1&vid_12ab&pid_34cd" would contain "vid_12ab" and be found; the length check
    // leaves it without ids instead.
    const Case cases[] = {
        {"whole", {{"idVendor", "12ab"}, {"idProduct", "34cd"}, {"bcdDevice", "0100"}},
            {"USB\\VID_12AB&PID_34CD&REV_0100", "USB\\VID_12AB&PID_34CD"}},
        {"upper-case attributes", {{"idVendor", "12AB"}, {"idProduct", "34CD"}, {"bcdDevice", "010a"}},
            {"USB\\VID_12AB&PID_34CD&REV_010A", "USB\\VID_12AB&PID_34CD"}},
        {"no revision", {{"idVendor", "12ab"}, {"idProduct", "34cd"}}, {"USB\\VID_12AB&PID_34CD"}},
        {"a damaged revision", {{"idVendor", "12ab"}, {"idProduct", "34cd"}, {"bcdDevice", "01&MI_00"}},
            {"USB\\VID_12AB&PID_34CD"}},
        {"a vendor posing as another id", {{"idVendor", "12ab&pid_34cd"}, {"idProduct", "0000"}}, {}},
        {"a product posing as another id", {{"idVendor", "9999"}, {"idProduct", "1&vid_12ab&pid_34cd"}}, {}},
        {"too short", {{"idVendor", "12a"}, {"idProduct", "34cd"}}, {}},
        {"not hex", {{"idVendor", "12ag"}, {"idProduct", "34cd"}}, {}},
        {"empty", {{"idVendor", ""}, {"idProduct", ""}}, {}},
        {"no product", {{"idVendor", "12ab"}}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree;
        tree.devices = {"a"};
        tree.nodes["a"] = {"usb_device", c.attributes, {}};
        const auto finder = finderOver(tree);
        // Widens the search to the vendor alone, so the pattern is "vid_12ab" and a row is not
        // turned down merely because its product differs from the filter.
        finder->SetPID("0000");
        ASSERT_EQ(finder->Find(), 1);
        ASSERT_EQ(finder->GetDeviceCount(), c.ids.empty() ? 0 : 1);
        if (c.ids.empty())
            continue;
        const std::string expected = devicefinder::MultiString(c.ids);
        // Compares by length, because a plain C string comparison would stop at the NUL after the
        // first id. The expected size takes in the NUL that ends each id.
        EXPECT_EQ(std::string(finder->GetFirst()->GetHardwareIDs(), expected.size()), expected);
    }
}

TEST(FinderSource, InterfacesTakeTheirIdsFromTheirDevice)
{
    // Two levels of interfaces: "hub/1.0" hangs on a USB device and takes its ids, while
    // "hub/1.0/odd" hangs on another interface. "hub/port" has no device type, so it gets none
    // either.
    FakeTree tree;
    tree.devices = {"hub"};
    tree.nodes = {
        {"hub", phone({"hub/1.0", "hub/port"})},
        {"hub/1.0", {"usb_interface", {{"bInterfaceNumber", "0a"}}, {"hub/1.0/odd"}}},
        // An interface whose parent is no USB device has no ids to take.
        {"hub/1.0/odd", {"usb_interface", {{"bInterfaceNumber", "00"}}, {}}},
        {"hub/port", {"", {}, {}}},
    };
    const auto finder = finderOver(tree);
    ASSERT_EQ(finder->Find(), 1);
    CDevInfo* device = finder->GetFirst();
    ASSERT_NE(device, nullptr);
    CDevInfo* itf = device->GetFirst();
    ASSERT_NE(itf, nullptr);
    const std::string ids = literalBytes("USB\\VID_12AB&PID_34CD&REV_0100&MI_0A\0USB\\VID_12AB&PID_34CD&MI_0A\0");
    EXPECT_EQ(std::string(itf->GetHardwareIDs(), ids.size()), ids);
    ASSERT_NE(itf->GetFirst(), nullptr);
    EXPECT_STREQ(itf->GetFirst()->GetHardwareIDs(), "");
    // The second child is reached by moving, since there is no access by index; the children keep
    // the order in which the source lists them.
    device->MoveFirst();
    device->MoveNext();
    ASSERT_NE(device->GetCurrent(), nullptr);
    EXPECT_STREQ(device->GetCurrent()->GetHardwareIDs(), "");
}
