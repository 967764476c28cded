// The finder through its exports on umockdev test beds: which devices the
// filters find, each device's tree and serial ports, the cursor of both
// lists, and the slots hosts call by position.
#include "devicefinder/Probehound.h"
#include "TestBed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using devicefinder::test::TestBed;

namespace {

// A multi-string up to its empty text, each text with its NUL.
std::string multiString(const char* list)
{
    // A null list and an empty one are different answers, so null gets a text of its own while an
    // empty list gives "".
    if (!list)
        return "(null)";
    std::string bytes;
    // Each step jumps over a text and its NUL and the loop ends at the empty text. "/dev/ttyACM0"
    // and "/dev/ttyUSB0" with their NULs give 13 + 13 = 26 bytes.
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        bytes.append(p, std::strlen(p) + 1);
    return bytes;
}

// The bytes of a literal with its embedded NULs, without its own terminator.
template<std::size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// Makes null comparable and printable; building a std::string from a null pointer is undefined.
std::string text(const char* value)
{
    return value ? value : "(null)";
}

// Owns a finder made by the export.
struct FinderPtr
{
    FinderPtr()
        : finder(CreateCProbehoundInstance())
    { }
    // The interface's destructor is protected, so the object has to go back through the export
    // that knows its real type.
    ~FinderPtr() { ReleaseCProbehound(finder); }
    CProbehound* operator->() const { return finder; }
    // Open to the tests because the helpers below take the plain interface pointer.
    CProbehound* finder;
};

// Walks from the first entry until GetNext gives null, which leaves the cursor past the end. The
// pointers still belong to the finder and are good until its next Find or Reset.
std::vector<CDevInfo*> entriesOf(CProbehound* finder)
{
    std::vector<CDevInfo*> entries;
    finder->MoveFirst();
    while (CDevInfo* entry = finder->GetNext())
        entries.push_back(entry);
    return entries;
}

// The same walk over child nodes. It is written out again because the two interfaces share no base
// class.
std::vector<CDevInfo*> entriesOf(CDevInfo* node)
{
    std::vector<CDevInfo*> entries;
    node->MoveFirst();
    while (CDevInfo* entry = node->GetNext())
        entries.push_back(entry);
    return entries;
}

// Phone cable 12ab:34cd with a modem (ttyACM0), its data interface and a
// diagnostics port (ttyUSB0); a second product of the vendor without
// children; another vendor's device with the same product id; and a device
// whose vendor attribute is damaged to read like another's id.
class ProbehoundBed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // the preload library.
        ASSERT_TRUE(TestBed::Preloaded()) << "run under umockdev's preload library (CTest does)";
        const std::string cable = m_bed.usbDevice("1-1", {},
            {{"idVendor", "12ab"}, {"idProduct", "34cd"}, {"bcdDevice", "0100"}, {"product", "Phone Cable"},
                {"manufacturer", "Veltrax"}},
            "usb");
        // The path returned for the cable is passed as the parent, and the interface's own path in
        // turn is the parent of its tty. This nesting is what the finder later reads as a tree.
        const std::string modem = m_bed.usbInterface("1-1:1.0", cable, "00", "CDC Abstract Control Model", "cdc_acm");
        m_bed.tty("ttyACM0", modem);
        // Gets no tty, so this interface is the one child of the cable without a port.
        m_bed.usbInterface("1-1:1.1", cable, "01", "CDC Data", "cdc_acm");
        const std::string diag = m_bed.usbInterface("1-1:1.2", cable, "02", "Diagnostics", "option");
        m_bed.tty("ttyUSB0", diag);
        // Has neither product nor manufacturer text, for the checks that absent texts come back
        // empty.
        m_bed.usbDevice("1-2", {}, {{"idVendor", "12ab"}, {"idProduct", "5678"}, {"bcdDevice", "0200"}});
        // Shares just the product id with the cable, so it shows up when the vendor filter is
        // "0000" and must stay out when the vendor is given.
        m_bed.usbDevice("1-3", {}, {{"idVendor", "9abc"}, {"idProduct", "34cd"}, {"bcdDevice", "0001"}});
        // Pasted into an id unchecked, this vendor would give "VID_12AB&PID_34CD&PID_0000", which
        // carries the cable's pattern. As it is not four hex digits, the device has no ids and no
        // row below may list it.
        m_bed.usbDevice("1-4", {}, {{"idVendor", "12ab&pid_34cd"}, {"idProduct", "0000"}, {"bcdDevice", "0100"}});
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own bed.
    TestBed m_bed;
};

TEST_F(ProbehoundBed, FiltersFindTheirDevicesInAnyCase)
{
    struct Case
    {
        const char* vid;
        const char* pid;
        std::vector<std::string> found;
    };
    // "9abc" with "5678" are both present, but on different devices, and the pattern needs them
    // side by side in one id. Swapped ids find nothing because each filter is tied to its "vid_"
    // or "pid_" prefix. Empty and null filters both give the pattern "vid_&pid_".
    const Case cases[] = {
        {"12AB", "34CD", {"/devices/1-1"}},
        {"12ab", "34cd", {"/devices/1-1"}},
        {"12aB", "34Cd", {"/devices/1-1"}},
        {"12ab", "0000", {"/devices/1-1", "/devices/1-2"}},
        {"0000", "34CD", {"/devices/1-1", "/devices/1-3"}},
        {"0000", "0000", {}},
        {"12AB0", "34CDxyz", {"/devices/1-1"}}, // only the first 4 characters count
        {"12ab", "5678", {"/devices/1-2"}},
        {"34cd", "12ab", {}},
        {"9abc", "5678", {}},
        {"", "", {}},
        {nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.vid) + "/" + text(c.pid));
        // A new finder for each row, so that no filter or result carries over from the row before.
        FinderPtr finder;
        ASSERT_NE(finder.finder, nullptr);
        finder->SetVID(c.vid);
        finder->SetPID(c.pid);
        // Finding nothing is still success; 0 is kept for devices that cannot be listed.
        ASSERT_EQ(finder->Find(), 1);
        std::vector<std::string> found;
        for (CDevInfo* device : entriesOf(finder.finder))
            found.emplace_back(device->GetDeviceID());
        // The order counts too: found devices stay in the order in which the source listed them.
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(finder->GetDeviceCount(), int(c.found.size()));
    }
}

TEST_F(ProbehoundBed, FiltersAreKeptAsFourLowerCaseCharacters)
{
    FinderPtr finder;
    EXPECT_STREQ(finder->GetVID(), "");
    EXPECT_STREQ(finder->GetPID(), "");
    // Cut to "12AB" first and then lower-cased. The shorter product filter below keeps its two
    // characters and is not padded.
    finder->SetVID("12ABCDEF");
    finder->SetPID("Ab");
    EXPECT_STREQ(finder->GetVID(), "12ab");
    EXPECT_STREQ(finder->GetPID(), "ab");
    finder->SetVID(nullptr);
    EXPECT_STREQ(finder->GetVID(), "");
    // A new finder's empty filters find nothing, however many devices there are.
    ASSERT_EQ(finder->Find(), 1);
    // The product filter is still "ab" at this point, so the pattern is "vid_&pid_ab", and in an
    // id four digits stand between "vid_" and "&pid_".
    EXPECT_EQ(finder->GetDeviceCount(), 0);
}

TEST_F(ProbehoundBed, ACableComesWithItsTreeAndPorts)
{
    FinderPtr finder;
    finder->SetVID("12AB");
    finder->SetPID("34CD");
    ASSERT_EQ(finder->Find(), 1);
    CDevInfo* cable = finder->GetFirst();
    ASSERT_NE(cable, nullptr);
    // The id with the revision comes first, the more general one after it. The comparison takes in
    // the NULs, so the split into two texts is checked as well.
    EXPECT_EQ(multiString(cable->GetHardwareIDs()), bytes("USB\\VID_12AB&PID_34CD&REV_0100\0USB\\VID_12AB&PID_34CD\0"));
    EXPECT_STREQ(cable->GetDescription(), "Phone Cable");
    EXPECT_STREQ(cable->GetManufacturer(), "Veltrax");
    EXPECT_STREQ(cable->GetDriverKey(), "usb");
    EXPECT_STREQ(cable->GetDeviceID(), "/devices/1-1");
    // Null by contract, unlike the absent texts of a node, which are empty.
    EXPECT_EQ(cable->GetReservedText(), nullptr);

    // Children in udev's order, each with its own children.
    struct Node
    {
        std::string id;
        std::string hardwareIds;
        std::string description;
        std::string driver;
        int children;
        std::string ports; // GetPortName for a COM port, as a multi-string
        std::string firstPort;
    };
    // The interface number is the one part in which the three id lists differ. The data interface
    // has no tty below it, so both port calls give null, shown here as "(null)".
    const Node expected[] = {
        {"/devices/1-1/1-1:1.0", bytes("USB\\VID_12AB&PID_34CD&REV_0100&MI_00\0USB\\VID_12AB&PID_34CD&MI_00\0"),
            "CDC Abstract Control Model", "cdc_acm", 1, bytes("/dev/ttyACM0\0"), "/dev/ttyACM0"},
        {"/devices/1-1/1-1:1.1", bytes("USB\\VID_12AB&PID_34CD&REV_0100&MI_01\0USB\\VID_12AB&PID_34CD&MI_01\0"),
            "CDC Data", "cdc_acm", 0, "(null)", "(null)"},
        {"/devices/1-1/1-1:1.2", bytes("USB\\VID_12AB&PID_34CD&REV_0100&MI_02\0USB\\VID_12AB&PID_34CD&MI_02\0"),
            "Diagnostics", "option", 1, bytes("/dev/ttyUSB0\0"), "/dev/ttyUSB0"},
    };
    ASSERT_EQ(cable->GetChildCount(), 3);
    const std::vector<CDevInfo*> children = entriesOf(cable);
    // Must be fatal, because the loop uses the same index for the three rows of `expected`.
    ASSERT_EQ(children.size(), 3u);
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        CDevInfo* child = children[i];
        EXPECT_STREQ(child->GetDeviceID(), expected[i].id.c_str());
        EXPECT_EQ(multiString(child->GetHardwareIDs()), expected[i].hardwareIds);
        EXPECT_STREQ(child->GetDescription(), expected[i].description.c_str());
        EXPECT_STREQ(child->GetDriverKey(), expected[i].driver.c_str());
        EXPECT_EQ(child->GetChildCount(), expected[i].children);
        // The interface has no device node itself; the name comes up from the tty node below it.
        EXPECT_EQ(multiString(child->GetPortName(kGuidDevinterfaceComport)), expected[i].ports);
        // The registry-style path has no influence here: the tty node and the cable are asked with
        // null further down and answer just the same.
        EXPECT_EQ(text(child->FindPortByLowerDeviceId("SYSTEM\\CurrentControlSet\\Enum")), expected[i].firstPort);
    }
    // The tty node itself: no ids of its own, its device node as its port.
    CDevInfo* modemPort = children[0]->GetFirst();
    // Checked fatally, as the lines below dereference it.
    ASSERT_NE(modemPort, nullptr);
    EXPECT_STREQ(modemPort->GetDeviceID(), "/devices/1-1/1-1:1.0/ttyACM0");
    EXPECT_STREQ(modemPort->GetHardwareIDs(), "");
    EXPECT_EQ(modemPort->GetChildCount(), 0);
    EXPECT_STREQ(modemPort->FindPortByLowerDeviceId(nullptr), "/dev/ttyACM0");

    // The device names every port below it, for either serial class; other
    // interface classes have none here.
    const std::string both = bytes("/dev/ttyACM0\0/dev/ttyUSB0\0");
    // The ports follow the order of the interfaces, so ttyACM0 from interface 00 stands before
    // ttyUSB0 from interface 02.
    EXPECT_EQ(multiString(cable->GetPortName(kGuidDevinterfaceComport)), both);
    EXPECT_EQ(multiString(cable->GetPortName(kGuidDevinterfaceModem)), both);
    const GUID usbDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
    // Another interface class gives null even though the node has ports, not an empty list.
    EXPECT_EQ(cable->GetPortName(usbDevice), nullptr);
    // Of the two ports the first in that order is returned, as a single text.
    EXPECT_STREQ(cable->FindPortByLowerDeviceId(nullptr), "/dev/ttyACM0");
}

TEST_F(ProbehoundBed, ADeviceWithoutChildNodesHasNoneAndNoPort)
{
    FinderPtr finder;
    finder->SetVID("12ab");
    finder->SetPID("5678");
    ASSERT_EQ(finder->Find(), 1);
    CDevInfo* device = finder->GetFirst();
    ASSERT_NE(device, nullptr);
    // Uses device 1-2, to which the fixture gives no interfaces.
    EXPECT_EQ(device->GetChildCount(), 0);
    EXPECT_EQ(device->GetFirst(), nullptr);
    EXPECT_EQ(device->GetLast(), nullptr);
    // No product or maker strings: empty texts, not null.
    EXPECT_STREQ(device->GetDescription(), "");
    EXPECT_STREQ(device->GetManufacturer(), "");
    EXPECT_STREQ(device->GetDriverKey(), "");
    // Without ports both calls give null, in contrast to the empty texts above.
    EXPECT_EQ(device->GetPortName(kGuidDevinterfaceComport), nullptr);
    EXPECT_EQ(device->FindPortByLowerDeviceId(nullptr), nullptr);
}

// The cursor both lists share, run on the finder's devices (2) and on the
// cable's child nodes (3), and on an empty list of each.
enum Op { MoveFirst, MoveLast, MoveNext, MovePrev, GetFirst, GetLast, GetCurrent, GetNext, GetPrev };
// Stands for both places without an entry, the placeholder and past the end; GetCurrent gives null
// at either, so a case tells them apart by moving on from there.
constexpr int kNone = -1;
// Well above the size of the lists used, so it cannot be mistaken for a real index; kLast - 1 is
// the entry before the last.
constexpr int kLast = 100; // the last entry, whatever the count

// One run of the cursor: operations from a known start, what they return and where they end. Move
// operations add nothing to `returned`, so it holds one index for each Get operation.
struct CursorCase
{
    const char* name;
    std::vector<Op> ops;
    std::vector<int> returned; // what each Get* operation gave, in order
    int current; // GetCurrent at the end
};

// GetNext and GetPrev return the entry the cursor is on and then step. After MoveFirst, two
// GetNext calls give 0 and 1 and leave the cursor on 2, which is the third child of the cable but
// past the end for the two found devices. From the placeholder GetNext returns nothing yet still
// steps to entry 0.
const CursorCase kCursorCases[] = {
    {"right after filling, nothing is current", {GetCurrent, GetNext}, {kNone, kNone}, kNone},
    {"MoveFirst", {MoveFirst}, {}, 0},
    {"GetFirst", {GetFirst}, {0}, 0},
    {"MoveNext from the first", {MoveFirst, MoveNext}, {}, 1},
    {"MovePrev from the first reaches the placeholder", {MoveFirst, MovePrev}, {}, kNone},
    {"MovePrev stops at the placeholder", {MoveFirst, MovePrev, MovePrev, MoveNext}, {}, 0},
    {"MoveLast", {MoveLast}, {}, kLast},
    {"GetLast", {GetLast}, {kLast}, kLast},
    {"MoveNext from the last goes past the end", {MoveLast, MoveNext}, {}, kNone},
    {"MoveNext stops past the end", {MoveLast, MoveNext, MoveNext, MovePrev}, {}, kLast},
    {"GetNext walks forward", {MoveFirst, GetNext, GetNext}, {0, 1}, 2},
    {"GetPrev walks back", {MoveLast, GetPrev, GetCurrent}, {kLast, kLast - 1}, kLast - 1},
    {"GetPrev at the placeholder gives nothing", {MoveFirst, MovePrev, GetPrev, GetNext}, {kNone, kNone}, 0},
};

// With no entries there are just the placeholder and the place past the end, so each Get operation
// must give null wherever the cursor stands.
const CursorCase kEmptyCursorCases[] = {
    {"MoveFirst on an empty list", {MoveFirst, GetCurrent}, {kNone}, kNone},
    {"MoveLast on an empty list sits on the placeholder", {MoveLast, GetCurrent, MoveNext}, {kNone}, kNone},
    {"GetFirst and GetLast", {GetFirst, GetLast, GetNext, GetPrev}, {kNone, kNone, kNone, kNone}, kNone},
};

// A template because the finder and a node have the same cursor operations by name but no common
// base. The cases run one after another on the same list.
template<typename List>
void runCursorCases(List* list, const std::vector<CDevInfo*>& entries, const CursorCase* begin, const CursorCase* end)
{
    const auto entryAt = [&](int index) -> CDevInfo* {
        if (index == kNone)
            return nullptr;
        // Counts back from the end: in a list of three, kLast gives 3 - 1 - 0 = 2 and kLast - 1
        // gives 3 - 1 - 1 = 1.
        if (index >= kLast - 1)
            index = int(entries.size()) - 1 - (kLast - index);
        // An index outside the list means that no entry is expected, as with index 2 in a list of
        // two.
        return index >= 0 && index < int(entries.size()) ? entries[std::size_t(index)] : nullptr;
    };
    for (const CursorCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        // Back to "right after filling": past the end.
        list->MoveLast();
        // From the last entry, or from the placeholder of an empty list, one step forward reaches
        // the end. Without this a case would start where the one before it stopped.
        list->MoveNext();
        std::vector<CDevInfo*> returned;
        for (Op op : c->ops) {
            switch (op) {
            case MoveFirst:
                list->MoveFirst();
                break;
            case MoveLast:
                list->MoveLast();
                break;
            case MoveNext:
                list->MoveNext();
                break;
            case MovePrev:
                list->MovePrev();
                break;
            case GetFirst:
                returned.push_back(list->GetFirst());
                break;
            case GetLast:
                returned.push_back(list->GetLast());
                break;
            case GetCurrent:
                returned.push_back(list->GetCurrent());
                break;
            case GetNext:
                returned.push_back(list->GetNext());
                break;
            case GetPrev:
                returned.push_back(list->GetPrev());
                break;
            }
        }
        std::vector<CDevInfo*> expected;
        for (int index : c->returned)
            expected.push_back(entryAt(index));
        // Compares the pointers, so the list has to hand out the very same objects each time and
        // not equal copies.
        EXPECT_EQ(returned, expected);
        EXPECT_EQ(list->GetCurrent(), entryAt(c->current));
    }
}

TEST_F(ProbehoundBed, BothListsKeepTheCursorRules)
{
    FinderPtr finder;
    // Vendor 12ab with any product gives the cable and device 1-2, in this order, which the
    // indices 0 and 1 below rely on.
    finder->SetVID("12ab");
    finder->SetPID("0000");
    ASSERT_EQ(finder->Find(), 1);
    // Find leaves the position past the end.
    EXPECT_EQ(finder->GetCurrent(), nullptr);
    // Stepping on from past the end stays there and gives null; it does not wrap round to the
    // first device.
    EXPECT_EQ(finder->GetNext(), nullptr);
    const std::vector<CDevInfo*> devices = entriesOf(finder.finder);
    ASSERT_EQ(devices.size(), 2u);
    {
        SCOPED_TRACE("found devices");
        runCursorCases(finder.finder, devices, std::begin(kCursorCases), std::end(kCursorCases));
    }
    CDevInfo* cable = devices[0];
    // A node's child list starts past the end as well, independently of the finder's cursor, which
    // has already moved.
    EXPECT_EQ(cable->GetCurrent(), nullptr);
    const std::vector<CDevInfo*> children = entriesOf(cable);
    ASSERT_EQ(children.size(), 3u);
    {
        SCOPED_TRACE("child nodes");
        runCursorCases(cable, children, std::begin(kCursorCases), std::end(kCursorCases));
    }
    {
        SCOPED_TRACE("a device without child nodes");
        // The second device found is 1-2, which has no child nodes.
        runCursorCases(devices[1], {}, std::begin(kEmptyCursorCases), std::end(kEmptyCursorCases));
    }
    // No device has this product. The new Find destroys the earlier devices, so `devices`, `cable`
    // and `children` must not be used from here on.
    finder->SetPID("ffff");
    ASSERT_EQ(finder->Find(), 1);
    {
        SCOPED_TRACE("a finder that found nothing");
        runCursorCases(finder.finder, {}, std::begin(kEmptyCursorCases), std::end(kEmptyCursorCases));
    }
}

TEST_F(ProbehoundBed, ResetEmptiesAndAFindRefills)
{
    FinderPtr finder;
    finder->SetVID("12ab");
    finder->SetPID("0000");
    ASSERT_EQ(finder->Find(), 1);
    ASSERT_EQ(finder->GetDeviceCount(), 2);
    CDevInfo* cable = finder->GetFirst();
    ASSERT_NE(cable, nullptr);
    // A found node is the finder's: releasing it does nothing.
    ReleaseCDevInfo(cable);
    // Covers a node owned by another node, after one owned by the finder. Both are marked as
    // owned, so the export leaves them alone, and the child count below shows that the tree is
    // whole.
    ReleaseCDevInfo(cable->GetFirst());
    EXPECT_EQ(cable->GetChildCount(), 3);

    // Reset empties the node's texts, ports and children, but the node itself stays in the
    // finder's list, which is why the device count remains 2.
    cable->Reset();
    EXPECT_EQ(cable->GetChildCount(), 0);
    EXPECT_EQ(cable->GetFirst(), nullptr);
    EXPECT_STREQ(cable->GetHardwareIDs(), "");
    EXPECT_STREQ(cable->GetDescription(), "");
    EXPECT_STREQ(cable->GetDeviceID(), "");
    EXPECT_EQ(cable->GetPortName(kGuidDevinterfaceComport), nullptr);
    EXPECT_EQ(finder->GetDeviceCount(), 2);

    // This destroys the found devices, `cable` among them, so the pointers are fetched afresh
    // after the next Find.
    finder->Reset();
    EXPECT_EQ(finder->GetDeviceCount(), 0);
    EXPECT_EQ(finder->GetFirst(), nullptr);
    EXPECT_STREQ(finder->GetVID(), "12ab"); // filters persist

    // Works without setting the filters again, since Reset left them in place.
    ASSERT_EQ(finder->Find(), 1);
    EXPECT_EQ(finder->GetDeviceCount(), 2);
    // A second Find replaces the first's devices rather than adding to them.
    ASSERT_EQ(finder->Find(), 1);
    EXPECT_EQ(finder->GetDeviceCount(), 2);
    ASSERT_NE(finder->GetFirst(), nullptr);
    // The children that the earlier Reset of the node removed are back, because Find builds new
    // nodes from the source.
    EXPECT_EQ(finder->GetFirst()->GetChildCount(), 3);
}

} // namespace

TEST(ProbehoundExports, MakeEmptyObjectsAndReleaseNull)
{
    // A node made by the export belongs to the caller and to no tree, so this is the case in which
    // ReleaseCDevInfo really destroys it.
    CDevInfo* device = CreateCDevInfoInstance();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetChildCount(), 0);
    EXPECT_EQ(device->GetFirst(), nullptr);
    for (const char* value : {device->GetHardwareIDs(), device->GetDescription(), device->GetManufacturer(),
             device->GetDriverKey(), device->GetDeviceID()}) {
        // Fatal, so that a null text is reported here before it is compared.
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "");
    }
    EXPECT_EQ(device->GetReservedText(), nullptr);
    EXPECT_EQ(device->GetPortName(kGuidDevinterfaceComport), nullptr);
    EXPECT_EQ(device->FindPortByLowerDeviceId("SYSTEM"), nullptr);
    // Resetting a node that holds nothing must be harmless.
    device->Reset();
    ReleaseCDevInfo(device);
    ReleaseCDevInfo(nullptr);

    CProbehound* finder = CreateCProbehoundInstance();
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->GetDeviceCount(), 0);
    // No Find has run yet, so the cursor has no entry to give.
    EXPECT_EQ(finder->GetCurrent(), nullptr);
    ReleaseCProbehound(finder);
    ReleaseCProbehound(nullptr);
}

namespace {

// The slot a virtual operation occupies: under the Itanium C++ ABI a pointer
// to a virtual member holds 1 plus its offset in the table.
template<typename Member>
std::ptrdiff_t slotOf(Member member)
{
    // The two words of a member function pointer under this ABI: the encoded function and the
    // adjustment to the object pointer. The slot needs just the first.
    struct Raw
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjust;
    };
    // Stops the build where member pointers have another size and the copy below would not fit.
    static_assert(sizeof(Member) == sizeof(Raw));
    Raw raw;
    // Copies the bytes because the language allows no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof raw);
    // With 8-byte pointers the third operation sits at offset 16 and is held as 17, so (17 - 1) /
    // 8 gives slot 2.
    return std::ptrdiff_t((raw.pointer - 1) / sizeof(void*));
}

} // namespace

TEST(ProbehoundExports, SlotsStayInTheirOrder)
{
    // The rows stand in the order of the declarations, and the position of a row is the slot it
    // expects. Both interfaces begin with the same ten operations, so Reset is slot 9 in each.
    const std::pair<const char*, std::ptrdiff_t> devInfo[] = {
        {"MoveFirst", slotOf(&CDevInfo::MoveFirst)},
        {"MoveLast", slotOf(&CDevInfo::MoveLast)},
        {"MoveNext", slotOf(&CDevInfo::MoveNext)},
        {"MovePrev", slotOf(&CDevInfo::MovePrev)},
        {"GetFirst", slotOf(&CDevInfo::GetFirst)},
        {"GetLast", slotOf(&CDevInfo::GetLast)},
        {"GetCurrent", slotOf(&CDevInfo::GetCurrent)},
        {"GetNext", slotOf(&CDevInfo::GetNext)},
        {"GetPrev", slotOf(&CDevInfo::GetPrev)},
        {"Reset", slotOf(&CDevInfo::Reset)},
        {"GetChildCount", slotOf(&CDevInfo::GetChildCount)},
        {"GetHardwareIDs", slotOf(&CDevInfo::GetHardwareIDs)},
        {"GetDescription", slotOf(&CDevInfo::GetDescription)},
        {"GetManufacturer", slotOf(&CDevInfo::GetManufacturer)},
        {"GetReservedText", slotOf(&CDevInfo::GetReservedText)},
        {"GetPortName", slotOf(&CDevInfo::GetPortName)},
        {"FindPortByLowerDeviceId", slotOf(&CDevInfo::FindPortByLowerDeviceId)},
        {"GetDriverKey", slotOf(&CDevInfo::GetDriverKey)},
        {"GetDeviceID", slotOf(&CDevInfo::GetDeviceID)},
    };
    const std::pair<const char*, std::ptrdiff_t> finder[] = {
        {"MoveFirst", slotOf(&CProbehound::MoveFirst)},
        {"MoveLast", slotOf(&CProbehound::MoveLast)},
        {"MoveNext", slotOf(&CProbehound::MoveNext)},
        {"MovePrev", slotOf(&CProbehound::MovePrev)},
        {"GetFirst", slotOf(&CProbehound::GetFirst)},
        {"GetLast", slotOf(&CProbehound::GetLast)},
        {"GetCurrent", slotOf(&CProbehound::GetCurrent)},
        {"GetNext", slotOf(&CProbehound::GetNext)},
        {"GetPrev", slotOf(&CProbehound::GetPrev)},
        {"Reset", slotOf(&CProbehound::Reset)},
        {"GetDeviceCount", slotOf(&CProbehound::GetDeviceCount)},
        {"SetVID", slotOf(&CProbehound::SetVID)},
        {"SetPID", slotOf(&CProbehound::SetPID)},
        {"GetVID", slotOf(&CProbehound::GetVID)},
        {"GetPID", slotOf(&CProbehound::GetPID)},
        {"Find", slotOf(&CProbehound::Find)},
    };
    // Hosts call by slot, so an operation inserted or moved in the interface would shift the later
    // ones and make a built host call the wrong one. The protected destructors are not virtual and
    // take no slot.
    for (std::size_t i = 0; i < std::size(devInfo); ++i)
        EXPECT_EQ(devInfo[i].second, std::ptrdiff_t(i)) << "CDevInfo::" << devInfo[i].first;
    for (std::size_t i = 0; i < std::size(finder); ++i)
        EXPECT_EQ(finder[i].second, std::ptrdiff_t(i)) << "CProbehound::" << finder[i].first;
}
