/*
 * Checks two groups of helpers: locale ones (date and time pictures, formatting, caseless
 * comparison, language ids) and service ones (names, unit text, readiness messages). Most tests
 * walk a table of cases and compare each result with a fixed answer. Results that depend on the
 * environment are pinned by an object that sets a variable and puts the old state back when the
 * test ends, so tests in one process do not affect each other. The notification test plays the
 * service manager itself by binding a local datagram socket.
 */
#include "compat/win/Locale.h"
#include "compat/win/Services.h"
#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // A null value removes the variable for the scope, which lets a test run without it.
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        // The old text is copied because the pointer from getenv may be invalid after setenv or
        // unsetenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An empty m_old means the variable did not exist before, so it is removed again, not set
        // to an empty text.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Locale, PicturesFromStrftimeFormats)
{
    struct Case
    {
        const char* format;
        const char16_t* picture;
    };
    const Case cases[] = {
        {"%m/%d/%y", u"MM/dd/yy"},
        {"%d.%m.%Y", u"dd.MM.yyyy"},
        {"%Y-%m-%d", u"yyyy-MM-dd"},
        {"%r", u"hh:mm:ss tt"},
        {"%H:%M:%S", u"HH:mm:ss"},
        {"%I:%M:%S %p", u"hh:mm:ss tt"},
        {"%e %B %Y", u"d MMMM yyyy"},
        {"%T %Z", u"HH:mm:ss "},
        {"%Y/%m", u"yyyy/MM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(compat::pictureFromStrftime(c.format), c.picture);
    }
    EXPECT_EQ(compat::pictureFromStrftime("at %H"), u"'a''t' HH") << "letters stay literal";
}

TEST(Locale, FormatsWithPictures)
{
    // Pins English day and month names, and the %m/%d/%y and %H:%M:%S formats behind the two user
    // pictures checked last.
    ScopedEnv all("LC_ALL", "C");
    struct Case
    {
        const char16_t* picture;
        const char16_t* date;
    };
    // The repeat count picks the form: for 7 March, d gives 7, dd gives 07 and dddd the full day
    // name. Quoted text is literal and two quotes give one.
    const Case dates[] = {
        {u"M/d/yyyy", u"3/7/2012"},
        {u"MM/dd/yy", u"03/07/12"},
        {u"dddd, MMMM d", u"Wednesday, March 7"},
        {u"ddd MMM", u"Wed Mar"},
        {u"'day' d", u"day 7"},
        {u"d''M", u"7'3"},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(compat::utf16ToUtf8(c.picture));
        // The last argument is the weekday counted from Sunday as 0, so 3 is Wednesday.
        EXPECT_EQ(compat::formatDate(c.picture, 2012, 3, 7, 3), c.date);
    }
    const Case times[]
        = {{u"h:mm:ss tt", u"1:05:09 PM"}, {u"HH:mm", u"13:05"}, {u"hh t", u"01 P"}, {u"H:m:s", u"13:5:9"}};
    // These rows reuse Case, so the date field holds the expected time text.
    for (const auto& c : times)
        EXPECT_EQ(compat::formatTime(c.picture, 13, 5, 9), c.date);
    // Hour 0 is shown as 12 on the 12-hour clock.
    EXPECT_EQ(compat::formatTime(u"h tt", 0, 0, 0), u"12 AM");
    EXPECT_EQ(compat::userShortDatePicture(), u"MM/dd/yy");
    EXPECT_EQ(compat::userTimePicture(), u"HH:mm:ss");
}

TEST(Locale, CaseInsensitiveComparison)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    const Case cases[] = {
        {u"Hello", u"hELLO", 0},
        {u"\u00C4rger", u"\u00E4RGER", 0},
        {u"\u0416", u"\u0436", 0},
        {u"abc", u"abd", -1},
        {u"b", u"A", 1},
        {u"ab", u"abc", -1},
        {u"", u"", 0},
        {u"\U0001F600", u"\U0001F601", -1},
        {u"z", u"\U0001F600", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.expected));
        EXPECT_EQ(compat::compareNoCase(c.a, c.b), c.expected);
        EXPECT_EQ(compat::compareNoCase(c.b, c.a), -c.expected);
        // Folded keys order as the comparison does (sorts fold each text once).
        const int keys = compat::foldNoCase(c.a).compare(compat::foldNoCase(c.b));
        // compare() promises only a sign, so the value is reduced to -1, 0 or 1 first.
        EXPECT_EQ(keys < 0 ? -1 : (keys > 0 ? 1 : 0), c.expected);
    }
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(compat::compareCollated(u"abc", u"ABC", true), 0);
    EXPECT_NE(compat::compareCollated(u"abc", u"ABC", false), 0);
}

TEST(Locale, LanguageIds)
{
    struct Case
    {
        const char* name;
        WORD id;
    };
    // Charset and modifier are ignored. de_AT and ar_EG get the id with sublanguage 1 (0x0407 is 1
    // << 10 plus 0x07), while zh_HK has its own, 3 << 10 plus 0x04. Unknown or empty names fall
    // back to 0x0409.
    const Case cases[] = {
        {"en_US.UTF-8", 0x0409},
        {"zh_TW.UTF-8", 0x0404},
        {"zh_CN", 0x0804},
        {"de_AT.UTF-8@euro", 0x0407},
        {"pt_BR", 0x0416},
        {"ar_EG.UTF-8", 0x0401},
        {"zh_HK", 0x0C04},
        {"zh_SG.UTF-8", 0x1004},
        {"en_GB@euro", 0x0809},
        {"en", 0x0409},
        {"ko_KR.UTF-8", 0x0412},
        {"ms_MY", 0x043E},
        {"ro_RO.UTF-8", 0x0418},
        {"ro", 0x0418},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"", 0x0409},
        {"xx_YY", 0x0409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compat::languageIdFromLocaleName(c.name), c.id);
    }
    EXPECT_EQ(compat::localeNameFromLanguageId(0x0404), "zh_TW");
    EXPECT_EQ(compat::localeNameFromLanguageId(0x7777), "");
    // LC_ALL overrides LC_MESSAGES, so it must be unset for the French setting to count.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
    EXPECT_EQ(compat::userLanguageId(), 0x040C);
}

TEST(Services, NamesAndUnitTextAreChecked)
{
    struct Case
    {
        const char* name;
        bool valid;
    };
    const Case names[] = {{"verdigo-engine", true}, {"a.b_c", true}, {"", false}, {".hidden", false}, {"a/b", false},
        {"a b", false}, {"x;rm -rf", false}, {"../up", false}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compat::isValidServiceName(c.name), c.valid);
    }
    // The space needs the surrounding quotes, the inner quote a backslash, and % and $ are doubled
    // because systemd would expand them.
    const std::string unit = compat::serviceUnitText("/opt/v dir/100%$HOME\"x", "Verdigo engine");
    EXPECT_NE(unit.find("ExecStart=\"/opt/v dir/100%%$$HOME\\\"x\"\n"), std::string::npos) << unit;
    EXPECT_EQ(compat::serviceUnitText("relative/prog", "d"), "");
    // A line break in the description would start new unit lines, here a second ExecStart, so no
    // text is produced.
    EXPECT_EQ(compat::serviceUnitText("/bin/true", "line\n[Service]\nExecStart=/bin/evil"), "");
    // Tests never reach the user's service manager.
    EXPECT_EQ(compat::queryService("verdigo-engine"), compat::ServiceState::NotPresent);
    EXPECT_FALSE(compat::installService("/bin/true", "verdigo-test", "t"));
}

TEST(Services, NotifiesTheServiceManager)
{
    ScopedEnv none("NOTIFY_SOCKET", nullptr);
    EXPECT_FALSE(compat::notifyServiceManager("READY=1"));
    const std::string path
        = (std::filesystem::temp_directory_path() / ("verdigo-notify-" + std::to_string(getpid()))).string();
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() writes no terminator; the zeroed address supplies it.
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ScopedEnv notify("NOTIFY_SOCKET", path.c_str());
    EXPECT_TRUE(compat::notifyServiceManager("READY=1"));
    char buffer[32] = {};
    // Seven bytes are the text without a terminator, which the zeroed buffer provides for the
    // string check.
    EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 7);
    EXPECT_STREQ(buffer, "READY=1");
    close(fd);
    // Closing the socket leaves its name in the file system.
    unlink(path.c_str());
}

} // namespace
