// The 8-bit registry profile: UTF-8 names and texts over the one store, whose
// texts are UTF-16 for both widths.
#include "sdk/CxRegSDK.h"

#include "sdk/CxStringList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

static_assert(std::is_same_v<CxRegSDK, CxRegSDKT<char>>, "Basalt's users get the 8-bit profile");

namespace {

constexpr char kBase8[] = "Software\\Veltrax";

using Bytes = std::vector<unsigned char>;

// Takes the length from the string object, so an embedded zero would not hide the rest of the
// text.
std::string text8(const CxString& value)
{
    return std::string(static_cast<const char*>(value), std::size_t(value.GetLength()));
}

std::vector<std::string> items8(const CxStringList& list)
{
    std::vector<std::string> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(text8(list.GetNext(pos)));
    return out;
}

// Lays the text out as the store keeps it: low byte first, with the two-byte terminator included
// in the size. "x" becomes 78 00 00 00.
Bytes utf16Bytes(const std::u16string& text)
{
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Writes a value as the UTF-16 library (or any other writer of the store) would.
void putRaw(const std::u16string& path, const std::u16string& name, DWORD type, const Bytes& data)
{
    HKEY key = nullptr;
    // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
    // value.
    ASSERT_EQ(
        compat::RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(compat::RegSetValueEx(key, name.c_str(), 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
    compat::RegCloseKey(key);
}

// A missing key returns no bytes and leaves *type untouched, while a missing value returns no
// bytes and sets it to 0.
Bytes getRaw(const std::u16string& path, const std::u16string& name, DWORD* type = nullptr)
{
    HKEY key = nullptr;
    if (compat::RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD size = 0;
    DWORD stored = 0;
    Bytes data;
    // The first query passes no buffer and learns the size; the second fetches the data, and the
    // final resize follows the size it reports.
    if (compat::RegQueryValueEx(key, name.c_str(), nullptr, &stored, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(size);
        compat::RegQueryValueEx(key, name.c_str(), nullptr, &stored, data.data(), &size);
        data.resize(size);
    }
    if (type)
        *type = stored;
    compat::RegCloseKey(key);
    return data;
}

} // namespace

TEST(CxRegSDK8Bit, MissingKeyOrValueGivesTheDefault)
{
    // Creates the section with an unrelated value, so that the "no value" case really finds a key.
    putRaw(u"Software\\Veltrax\\Wireless Module", u"Other", REG_SZ, utf16Bytes(u"x"));
    CxRegSDK noRoot(nullptr, kBase8);
    CxRegSDK reg(HKEY_CURRENT_USER, kBase8);
    struct Case
    {
        CxRegSDK* profile;
        const char* section;
        const char* what;
    };
    const Case cases[] = {
        {&reg, "Absent", "no key"},
        {&reg, "Wireless Module", "no value"},
        {&reg, "Wireless Module\\Deeper", "no subkey"},
        {&noRoot, "Wireless Module", "no root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.profile->GetProfileIntW(c.section, "OTA Config Directory", -7), -7);
        EXPECT_EQ(text8(c.profile->GetProfileStringW(c.section, "OTA Config Directory", "dflt é")), "dflt é");
        EXPECT_EQ(text8(c.profile->GetProfileStringA(c.section, "OTA Config Directory", "")), "");
        // A null default reads as the empty text, never a null pointer.
        const CxString none = c.profile->GetProfileStringA(c.section, "OTA Config Directory", nullptr);
        ASSERT_NE(static_cast<const char*>(none), nullptr);
        EXPECT_TRUE(none.IsEmpty());
    }
    // Reading never makes the key.
    EXPECT_FALSE(reg.IsSessionExist("Absent"));
}

TEST(CxRegSDK8Bit, ReadsWhatTheUtf16LibraryStored)
{
    const std::u16string section = u"Software\\Veltrax\\Wireless Module";
    putRaw(section, u"OTA Config Directory", REG_SZ, utf16Bytes(u"/srv/Grüße/設定"));
    // The bytes are little-endian, giving 0x8000012A. With the top bit set it must come back as a
    // negative int.
    putRaw(section, u"Größe", REG_DWORD, {0x2A, 0x01, 0x00, 0x80});
    // Two bytes of binary data are read as a number too: FF 7F gives 0x7FFF, with the missing
    // upper bytes taken as zero.
    putRaw(section, u"Short", REG_BINARY, {0xFF, 0x7F});
    // Units after the first 0 unit are not part of the text.
    Bytes tail = utf16Bytes(u"cut");
    // Appends the unit x and a second terminator behind the first one, so the stored size is
    // larger than the text.
    tail.insert(tail.end(), {'x', 0, 0, 0});
    putRaw(section, u"Tail", REG_SZ, tail);

    CxRegSDK reg(HKEY_CURRENT_USER, kBase8);
    EXPECT_EQ(text8(reg.GetProfileStringW("Wireless Module", "OTA Config Directory", "")), "/srv/Grüße/設定");
    // A leading backslash in the section makes no difference.
    EXPECT_EQ(text8(reg.GetProfileStringA("\\Wireless Module", "OTA Config Directory", "")), "/srv/Grüße/設定");
    EXPECT_EQ(reg.GetProfileIntW("Wireless Module", "Größe", 0), int(0x8000012Au));
    // Key and value names are matched without regard to case.
    EXPECT_EQ(reg.GetProfileIntW("wireless module", "short", 0), 0x7FFF);
    EXPECT_EQ(text8(reg.GetProfileStringA("Wireless Module", "Tail", "")), "cut");

    // A base path holding the whole path, and none with the path as section.
    CxRegSDK deep(HKEY_CURRENT_USER, "Software\\Veltrax\\Wireless Module");
    EXPECT_EQ(text8(deep.GetProfileStringA("", "OTA Config Directory", "")), "/srv/Grüße/設定");
    // With a null base the section alone must give the whole path below the root.
    CxRegSDK flat(HKEY_CURRENT_USER, nullptr);
    EXPECT_EQ(flat.GetProfileIntW("Software\\Veltrax\\Wireless Module", "Größe", 0), int(0x8000012Au));
}

TEST(CxRegSDK8Bit, WritesUtf16TextsTheOtherWidthReads)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase8);
    ASSERT_TRUE(reg.WriteProfileStringW("Wireless Module", "Ordner", "C:\\Daten\\Ü"));
    ASSERT_TRUE(reg.WriteProfileInt("Wireless Module", "Zähler", -2));
    DWORD type = 0;
    EXPECT_EQ(getRaw(u"Software\\Veltrax\\Wireless Module", u"Ordner", &type), utf16Bytes(u"C:\\Daten\\Ü"));
    EXPECT_EQ(type, REG_SZ);
    // -2 is stored as the 32-bit pattern FFFFFFFE, low byte first.
    EXPECT_EQ(getRaw(u"Software\\Veltrax\\Wireless Module", u"Zähler", &type), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(reg.GetProfileIntW("Wireless Module", "Zähler", 0), -2);
    EXPECT_EQ(text8(reg.GetProfileStringA("Wireless Module", "Ordner", "")), "C:\\Daten\\Ü");
}

TEST(CxRegSDK8Bit, ShortBuffersAreCutBetweenCharacters)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase8);
    // "aé設" is 61 | C3 A9 | E8 A8 AD: six bytes.
    ASSERT_TRUE(reg.WriteProfileStringW("Cut", "text", "aé設"));
    struct Case
    {
        DWORD size;
        const char* expected;
    };
    // The size includes the terminator. Size 3 leaves two bytes for text, enough for "a" and half
    // of é, so the half is dropped; size 6 leaves five, two short of nothing but one short of the
    // whole 設.
    const Case cases[] = {
        {1, ""},
        {2, "a"},
        {3, "a"},
        {4, "aé"},
        {5, "aé"},
        {6, "aé"},
        {7, "aé設"},
        {20, "aé設"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The extra byte past the stated size is a guard: it must still hold '#' after the call.
        std::vector<char> buffer(c.size + 1, '#');
        const DWORD written = reg.GetProfileStringW("Cut", "text", "", buffer.data(), c.size);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        // The result counts the bytes written with the terminator, so even an empty text returns
        // 1.
        EXPECT_EQ(written, DWORD(std::strlen(c.expected) + 1));
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    // The default is cut the same way.
    char two[3] = {'#', '#', '#'};
    // One byte is left beside the terminator, and é needs two, so the default shrinks to an empty
    // text.
    EXPECT_EQ(reg.GetProfileStringW("Cut", "none", "éé", two, 2), 1u);
    EXPECT_EQ(two[0], 0);
}

TEST(CxRegSDK8Bit, ListsGroupsAndSubkeysInUtf8)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase8);
    CxStringList texts;
    for (const char* t : {"ä", "", "日本"})
        texts.AddTail(t);
    ASSERT_TRUE(reg.WriteProfileMultiString("Lists", "multi", texts));
    // The empty text is left out, since an empty entry would mark the end of the list. The rest is
    // ä, a zero unit, 日本, a zero unit and the closing zero unit, 12 bytes in all.
    EXPECT_EQ(getRaw(u"Software\\Veltrax\\Lists", u"multi"),
        (Bytes{0xE4, 0x00, 0x00, 0x00, 0xE5, 0x65, 0x2C, 0x67, 0x00, 0x00, 0x00, 0x00}));
    CxStringList back;
    ASSERT_TRUE(reg.GetProfileMultiString("Lists", "multi", back));
    EXPECT_EQ(items8(back), (std::vector<std::string>{"ä", "日本"}));

    const char* group[] = {"eins", "zwei ü"};
    ASSERT_TRUE(reg.WriteProfileGroup("Lists", "Zuletzt", group, 2));
    // A group is a subkey with one value per element, numbered from 0, so the second element is
    // found under 1.
    EXPECT_EQ(getRaw(u"Software\\Veltrax\\Lists\\Zuletzt", u"CxGroupElement1"), utf16Bytes(u"zwei ü"));
    CxStringList read;
    ASSERT_TRUE(reg.GetProfileGroup("Lists", "Zuletzt", "dflt", read));
    EXPECT_EQ(items8(read), (std::vector<std::string>{"eins", "zwei ü"}));

    ASSERT_TRUE(reg.WriteProfileInt("Lists\\Ärger", "n", 1));
    CxStringList names;
    ASSERT_TRUE(reg.GetSubkeyNames("Lists", names));
    EXPECT_EQ(items8(names), (std::vector<std::string>{"Zuletzt", "Ärger"}));
    EXPECT_TRUE(reg.RemoveSessionKey("Lists\\Ärger", nullptr));
    // The list still holds the two names from the call before. Ending with one shows that the call
    // replaces the contents and does not append.
    ASSERT_TRUE(reg.GetSubkeyNames("Lists", names));
    EXPECT_EQ(items8(names), std::vector<std::string>{"Zuletzt"});
}
