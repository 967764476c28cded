#include "datamodel/CPersonalInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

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

// Run as a second process by the test below: sets the characters and ends.
TEST(PhoneCharsPeer, SetsTheCharacters)
{
    const char* root = std::getenv("SUNDRIX_PHONECHARS_PEER");
    if (!root)
        GTEST_SKIP() << "only as the peer of ASettingMadeInOneProcessIsSeenByAnother";
    // The parent's root, so both processes share one object namespace.
    setenv("VERDIGO_ROOT", root, 1);
    CPersonalInfo::SetValidPhoneChars(u"+-", true);
}

TEST(PhoneChars, ASettingMadeInOneProcessIsSeenByAnother)
{
    // Map the shared block here first, as a program that loaded the library would.
    CxString chars;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, nullptr));

    // A fresh process of this program, which opens the block by its name.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        setenv("SUNDRIX_PHONECHARS_PEER", std::getenv("VERDIGO_ROOT"), 1);
        char filter[] = "--gtest_filter=PhoneCharsPeer.SetsTheCharacters";
        char* argv[] = {const_cast<char*>("peer"), filter, nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    bool upper = false;
    ASSERT_TRUE(CPersonalInfo::GetValidPhoneChars(&chars, &upper));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(chars)), u"+-");
    EXPECT_TRUE(upper);
}

} // namespace
