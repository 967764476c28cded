#include "compat/win/Paths.h"
#include "datamodel/CPersonalInfo.h"

#include <gtest/gtest.h>

#include "compat/testing/ChildProcess.h"
#include "sdk/tests/support/TestRoot.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::u16string stored(CINFO_TYPE type, const char16_t* value)
{
    CContactInfo field(type, value, nullptr, 0);
    return field.GetInfoString();
}

TEST(PhoneChars, InitialSettingKeepsDigitsPlusStarHashAndLowerPW)
{
    CxString chars;
    bool upper = true;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, &upper));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(chars)), u"+*#pPwW");
    EXPECT_FALSE(upper);
    EXPECT_FALSE(CPersonalInfo::GetValidPhoneChars(nullptr, &upper));

    struct Case
    {
        const char16_t* value;
        const char16_t* kept;
    };
    const Case cases[] = {
        {u"(030) 123-45 ext 6", u"030123456"},
        {u"+49 30 1234P5W6", u"+49301234p5w6"},
        {u"*#31#", u"*#31#"},
        {u"", u""},
        {u"call me", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        EXPECT_EQ(stored(0x0B03, c.value), c.kept);
    }
    // Not a phone type: nothing is filtered.
    EXPECT_EQ(stored(0x0800, u"(a) b-c"), u"(a) b-c");
}

TEST(PhoneChars, LetterCaseFollowsTheSharedFlag)
{
    CPersonalInfo::SetValidPhoneChars(u"+pPx", true);
    EXPECT_EQ(stored(0x0B06, u"12p3x4w"), u"12P3X4");
    CPersonalInfo::SetValidPhoneChars(nullptr, false);
    // Valid characters match exactly: X is not among them, W no longer is.
    EXPECT_EQ(stored(0x0B06, u"12P3X4W"), u"12p34");

    CxString chars;
    bool upper = true;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, &upper));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(chars)), u"+pPx");
    EXPECT_FALSE(upper);

    // At most 255 characters are kept.
    const std::u16string many(300, u'-');
    CPersonalInfo::SetValidPhoneChars(many.c_str(), false);
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, nullptr));
    EXPECT_EQ(chars.GetLength(), 255);
}

TEST(PhoneChars, AddPhoneFiltersWithTheCharactersGiven)
{
    CPersonalInfo record;
    // Custom characters can only narrow what the shared set keeps.
    EXPECT_EQ(record.AddPhone(0x0B03, u"+1 (2) #3", nullptr, u"#"), 1);
    EXPECT_EQ(std::u16string(record.GetContactInfo(0).GetInfoString()), u"12#3");
    const std::u16string longNumber(1500, u'7');
    EXPECT_EQ(record.AddPhone(0x0B02, longNumber.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(std::u16string(record.GetContactInfo(1).GetInfoString()), longNumber.substr(0, 1001));
}

// Peers of the tests below, run as other processes of this program with
// the parent's VERDIGO_ROOT in SUNDRIX_PHONECHARS_ROOT.
const char* peerRoot()
{
    return std::getenv("SUNDRIX_PHONECHARS_ROOT");
}

TEST(PhoneCharsPeer, SetsTheCharacters)
{
    if (!peerRoot())
        GTEST_SKIP() << "only as a peer of the tests below";
    // The parent's root, so both processes share one object namespace.
    compat::setSuiteRoot(peerRoot());
    CPersonalInfo::SetValidPhoneChars(u"+-", true);
}

// Holds the library loaded, touching nothing of it, until its input ends.
TEST(PhoneCharsPeer, HoldsTheLibrary)
{
    if (!peerRoot())
        GTEST_SKIP() << "only as a peer of the tests below";
    std::printf("loaded\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

// This program again, running one peer test in the parent's namespace from
// the moment it is loaded.
std::unique_ptr<verdigo::test::ChildProcess> startPeer(const char* test, bool input = false)
{
    const std::string root = std::getenv("VERDIGO_ROOT");
    return std::make_unique<verdigo::test::ChildProcess>(
        std::vector<std::string>{(verdigo::test::programFolder() / "SundrixTests").string(),
            std::string("--gtest_filter=PhoneCharsPeer.") + test},
        verdigo::test::ChildOptions{
            .environment = {{"SUNDRIX_PHONECHARS_ROOT", root}, {"VERDIGO_ROOT", root}}, .input = input});
}

bool readUntil(verdigo::test::ChildProcess& peer, const std::string& wanted)
{
    for (std::string line = peer.readLine(); !line.empty(); line = peer.readLine())
        if (line == wanted)
            return true;
    return false;
}

TEST(PhoneChars, ASettingMadeInOneProcessIsSeenByAnother)
{
    // Map the shared block here first, as a program that uses the library would.
    CxString chars;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, nullptr));

    auto setter = startPeer("SetsTheCharacters");
    ASSERT_EQ(setter->wait(), std::optional<int>(0));

    bool upper = false;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, &upper));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(chars)), u"+-");
    EXPECT_TRUE(upper);
}

TEST(PhoneChars, TheSettingOutlivesItsWriterWhileAnotherProcessHasTheLibraryLoaded)
{
    // A process that loaded the library and never filtered a number, as the
    // host does while the engine comes and goes.
    auto holder = startPeer("HoldsTheLibrary", true);
    ASSERT_TRUE(readUntil(*holder, "loaded"));

    // The engine sets the characters and ends.
    auto setter = startPeer("SetsTheCharacters");
    ASSERT_EQ(setter->wait(), std::optional<int>(0));

    // A program that asks only now sees the engine's setting.
    CxString chars;
    bool upper = false;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, &upper));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(chars)), u"+-");
    EXPECT_TRUE(upper);

    holder->closeInput();
    EXPECT_EQ(holder->wait(), std::optional<int>(0));
}

} // namespace
