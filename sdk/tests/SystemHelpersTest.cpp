/*
 * Checks the small system helpers: the random generator, the owned memory block, file mapping,
 * program name, message boxes and text width. Message boxes and text width pass through
 * replaceable handlers, so the tests install a recording function, call the helper and compare
 * what was recorded in globals. Each handler is process-wide state and is set back to null before
 * its test ends, which also restores the behaviour without a GUI.
 */
#include "sdk/SystemHelpers.h"
#include "sdk/CxMemory.h"
#include "sdk/CxString.h"

#include "compat/win/MessageBoxHook.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"
#include "compat/win/TextWidthHook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

TEST(SystemHelpers, RandomSequenceIsTheLinearCongruence)
{
    // Sequences worked by hand (seed x 1103515245 + 12345, modulo 2^31).
    struct Case
    {
        DWORD seed;
        std::vector<LONG> values;
    };
    // Seed 1 gives 1103515245 + 12345 = 1103527590, and that value is the input of the next step.
    // 0x80000001 loses its top bit and so starts the same sequence.
    const Case cases[] = {
        {1, {1103527590, 377401575, 662824084, 1147902781}},
        {0, {12345, 1406932606}},
        // Seeds are masked to 31 bits, and so is every value.
        {0xFFFFFFFF, {1043980748, 288979989, 646343466}},
        {0x80000001, {1103527590, 377401575}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        // GetRandom takes no argument and continues from the stored state, so each case has to
        // seed again.
        SetRandomSeed(c.seed);
        std::vector<LONG> values;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            values.push_back(GetRandom());
        EXPECT_EQ(values, c.values);
    }
}

TEST(SystemHelpers, MemoryBlockIsOwned)
{
    CxMemory block(16);
    EXPECT_NE(block.GetMemPtr(), nullptr);
    EXPECT_EQ(block.GetMemSize(), 16u);
    // Allocating again replaces the block: the pointer and size read from the object must both
    // follow the new allocation.
    void* bigger = block.AllocMem(64);
    EXPECT_EQ(block.GetMemPtr(), bigger);
    EXPECT_EQ(block.GetMemSize(), 64u);
    // Size 0 leaves the object without a block: null comes back and the size drops to 0.
    EXPECT_EQ(block.AllocMem(0), nullptr);
    EXPECT_EQ(block.GetMemSize(), 0u);
    // A copy would leave two objects owning one block.
    static_assert(!std::is_copy_constructible_v<CxMemory>);
}

TEST(SystemHelpers, MappingByPathWritesAndReadsBack)
{
    std::u16string path = compat::utf8ToUtf16((compat::tempFolder() / "map.bin").string());
    DWORD size = 10;
    void* view = MapFileToMemory(path.c_str(), kGenericRead | kGenericWrite, &size);
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "0123456789", 10);
    EXPECT_EQ(UnmapFileFromMemory(view), 1);

    // Size 0 on input maps the whole file, and the call writes the size it found back, here 10.
    DWORD whole = 0;
    void* readView = MapFileToMemory(path.c_str(), kGenericRead, &whole);
    ASSERT_NE(readView, nullptr);
    EXPECT_EQ(whole, 10u);
    EXPECT_EQ(std::memcmp(readView, "0123456789", 10), 0);
    EXPECT_EQ(UnmapFileFromMemory(readView), 1);
    EXPECT_EQ(UnmapFileFromMemory(nullptr), 0);
    EXPECT_EQ(MapFileToMemory(u"", kGenericRead, &whole), nullptr);
}

TEST(SystemHelpers, ProgramFolderAndName)
{
    CxString folder, name;
    EXPECT_GT(GetCurrentExecPath(folder), 0);
    // The count leaves out the terminating NUL: "BasaltUTests" has 12 units.
    EXPECT_EQ(GetCurrentExecFileName(name), 12);
    EXPECT_EQ(name, u"BasaltUTests");
    // Room for four units and the NUL, so the copy is cut to "Basa".
    char16_t small[5];
    EXPECT_EQ(GetCurrentExecFileName(small, 5), 12); // full length, cut copy
    EXPECT_EQ(std::u16string(small), u"Basa");
}

namespace {

std::u16string g_lastText, g_lastCaption;
UINT g_lastType = 0, g_lastSeconds = 0;

int recordBox(DWORD, std::u16string_view text, std::u16string_view caption, UINT type, UINT seconds)
{
    // The views are copied into strings because the test reads them after the box call has
    // returned.
    g_lastText = text;
    g_lastCaption = caption;
    g_lastType = type;
    g_lastSeconds = seconds;
    return 7; // IDNO
}

} // namespace

TEST(SystemHelpers, MessageBoxesGoThroughTheHook)
{
    // Without a GUI: the default button, or 0 for a timed box.
    EXPECT_EQ(MessageBoxTime(0, u"t", u"c", 0x04 /* yes/no */, 0, false), 6);
    EXPECT_EQ(MessageBoxTime(0, u"t", u"c", 0x104 /* yes/no, second default */, 0, false), 7);
    EXPECT_EQ(MessageBoxTime(0, u"t", u"c", 0x04, 3, true), 0);

    compat::setMessageBoxHandler(&recordBox);
    EXPECT_EQ(MessageBoxFmt(0x04, u"file %s: %d", u"a.txt", 5), 7);
    EXPECT_EQ(g_lastText, u"file a.txt: 5");
    EXPECT_EQ(g_lastCaption, u"BasaltUTests");
    // The formatted box adds 0x1000 and 0x30 to the type the caller passed.
    EXPECT_EQ(g_lastType, 0x04u | 0x1000u | 0x30u);
    MessageBoxTime(0, u"t", u"Title", 0, 3, true);
    EXPECT_EQ(g_lastCaption, u"Title    [remaining: 3 sec.]");
    EXPECT_EQ(g_lastSeconds, 3u);
    std::u16string longText(400, u'x');
    MessageBoxFmt(0, u"%s", longText.c_str());
    // The 400 units are cut to 262 before the handler sees them.
    EXPECT_EQ(g_lastText.size(), 262u);
    compat::setMessageBoxHandler(nullptr);
}

namespace {

HWND g_measuredWindow = nullptr;
std::u16string g_measuredText;

int measureByUnits(HWND window, std::u16string_view text)
{
    g_measuredWindow = window;
    g_measuredText = std::u16string(text);
    // The extra 3 makes a measured empty text 3 wide, so a result of 0 can't come from this
    // function.
    return static_cast<int>(text.size()) * 100 + 3;
}

} // namespace

TEST(SystemHelpers, TextWidthIsEstimatedWithoutTheGuiLayer)
{
    struct Case
    {
        const char16_t* text;
        int width;
    };
    const int n = compat::kNarrowCharWidth;
    // Wide characters count as two narrow ones: the full-width letter and the x make 2 + 1 = 3
    // units. Null and empty texts are 0 wide.
    const Case cases[] = {
        {nullptr, 0}, {u"", 0}, {u"Verdigo", 7 * n}, {u"a b", 3 * n}, {u"\u96fb\u8a71", 4 * n}, // two wide characters
        {u"\uff21x", 3 * n}, // a full-width letter and a narrow one
        {u"\U00020000", 2 * n}, // one wide character outside the basic plane
        {u"\U0001F600", n}, // a pair that is not wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? compat::utf16ToUtf8(c.text) : "null");
        EXPECT_EQ(GetTextWidthPixel(c.text, nullptr), c.width);
    }
}

TEST(SystemHelpers, TextWidthGoesThroughTheGuiLayersHandler)
{
    compat::setTextWidthHandler(&measureByUnits);
    // The handle is a made-up number that is only passed on and compared.
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
    EXPECT_EQ(GetTextWidthPixel(u"abc", window), 303);
    EXPECT_EQ(g_measuredWindow, window);
    EXPECT_EQ(g_measuredText, u"abc");
    // Cleared so that a call for the empty or null text would show up as a change only if it
    // stored something; the width of 0 is the stronger check.
    g_measuredText.clear();
    EXPECT_EQ(GetTextWidthPixel(u"", window), 0);
    EXPECT_EQ(GetTextWidthPixel(nullptr, window), 0);
    EXPECT_EQ(g_measuredText, u"") << "an empty text is not measured";
    compat::setTextWidthHandler(nullptr);
    EXPECT_EQ(GetTextWidthPixel(u"abc", window), 3 * compat::kNarrowCharWidth);
}
