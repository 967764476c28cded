/*
 * Checks CxRegSDK against the current user's registry hive, partly through the class's own readers
 * and partly through plain registry calls that bypass it, so a mistake shared by writer and reader
 * still shows. All tests work below one base path, and small helpers turn SDK strings and lists
 * into standard containers that gtest can compare. The tests count on a base key without
 * leftovers, since several expect a section or value to be missing before they write it. Within a
 * test the order of calls matters, as later checks read what earlier ones stored.
 */
#include "sdk/CxRegSDK.h"

#include "sdk/CxStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The last level can be removed by a test while its parent has to survive, so the path needs more
// than one level of its own.
constexpr char16_t kBase[] = u"Software\\Veltrax\\Verdigo";

using Bytes = std::vector<unsigned char>;

// The length comes from GetLength, not from a terminator, so a wrong length or a stray zero unit
// shows up in the comparison.
std::u16string regText(const CxString& value)
{
    return std::u16string(static_cast<const char16_t*>(value), std::size_t(value.GetLength()));
}

// GetNext returns the element at pos and moves pos on, leaving it null after the last one, which
// ends the loop.
std::vector<std::u16string> items(const CxStringList& list)
{
    std::vector<std::u16string> out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        out.push_back(regText(list.GetNext(pos)));
    return out;
}

// What the store holds, read with the plain registry calls.
struct Stored
{
    // Starts as a failure, so a result that no registry call has filled can't pass for an existing
    // value.
    LONG rc = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    Bytes data;
};

// The rc of the last call made is what the caller sees: a missing key and a missing value both
// come back as a failure, with data left for success only in meaning.
Stored stored(const std::u16string& path, const char16_t* name)
{
    Stored out;
    HKEY key = nullptr;
    out.rc = compat::RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    if (out.rc != ERROR_SUCCESS)
        return out;
    DWORD size = 0;
    // The null buffer asks for type and size only; the second query then fills a buffer of exactly
    // that size.
    out.rc = compat::RegQueryValueEx(key, name, nullptr, &out.type, nullptr, &size);
    out.data.resize(size);
    if (out.rc == ERROR_SUCCESS)
        out.rc = compat::RegQueryValueEx(key, name, nullptr, &out.type, out.data.data(), &size);
    compat::RegCloseKey(key);
    return out;
}

// Any failure to open counts as "does not exist", not just a missing key.
bool keyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (compat::RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    compat::RegCloseKey(key);
    return true;
}

const std::u16string base(kBase);

} // namespace

// Runs the same reads on an object without a root key and on a working one, each with a missing
// section and with a section that lacks the value. All four combinations must give the same
// defaults.
TEST(CxRegSDK, MissingValuesGiveTheirDefaults)
{
    CxRegSDK missingRoot(nullptr, kBase);
    CxRegSDK reg(HKEY_CURRENT_USER, kBase);
    // Creates the section, so that lookups in Present fail at the value and not already at the
    // key.
    ASSERT_TRUE(reg.WriteProfileInt(u"Present", u"n", 1));
    for (CxRegSDK* r : {&missingRoot, &reg}) {
        for (const char16_t* section : {u"Absent", u"Present"}) {
            SCOPED_TRACE(std::string(r == &reg ? "root, " : "no root, ") + (section[0] == u'A' ? "absent" : "present"));
            EXPECT_EQ(r->GetProfileIntW(section, u"none", -5), -5);
            int out = 0;
            // With an out pointer the return value is 0 and the default arrives through out.
            EXPECT_EQ(r->GetProfileIntW(section, u"none", 9, &out), 0);
            EXPECT_EQ(out, 9);
            // The spaces check that a default is handed back as given, without trimming.
            EXPECT_EQ(regText(r->GetProfileStringW(section, u"none", u"  dflt ")), u"  dflt ");
            char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
            // Four units hold "def" and its zero, and the returned 4 counts that zero. The buffer
            // is prefilled with x so that a missing terminator can't go unnoticed.
            EXPECT_EQ(r->GetProfileStringW(section, u"none", u"default", buffer, 4), 4u);
            EXPECT_EQ(std::u16string(buffer), u"def");
            const unsigned char fallback[3] = {1, 2, 3};
            unsigned char bytes[3] = {};
            EXPECT_EQ(r->GetProfileBinary(section, u"none", fallback, bytes, 3), 3u);
            EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{1, 2, 3}));
            EXPECT_EQ(r->GetProfileMultiString(section, u"none", nullptr), 0u);
            CxStringList list;
            list.AddTail(u"kept");
            // A group that isn't there returns 0 but still appends the default, and keeps what the
            // list held. A successful read replaces the contents instead, as the Groups test
            // shows.
            EXPECT_EQ(r->GetProfileGroup(section, u"none", u"dflt", list), 0);
            EXPECT_EQ(items(list), (std::vector<std::u16string>{u"kept", u"dflt"}));
        }
    }
    EXPECT_FALSE(missingRoot.WriteProfileInt(u"Present", u"n", 1));
    EXPECT_FALSE(missingRoot.IsSessionExist(u""));
    EXPECT_TRUE(reg.IsSessionExist(u"Present"));
    EXPECT_FALSE(reg.IsSessionExist(u"Absent"));
    // The reads above asked for Absent several times; reading must not create the section.
    EXPECT_FALSE(keyExists(base + u"\\Absent"));
}

// Compares the raw type and bytes of each kind of value first, then reads the same values back
// through the class, including buffers that are too short and readers of the wrong kind.
TEST(CxRegSDK, ValuesAreStoredWithTheirTypes)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase);
    ASSERT_TRUE(reg.WriteProfileInt(u"Types", u"int", -2));
    ASSERT_TRUE(reg.WriteProfileStringW(u"Types", u"text", u"English"));
    // A null text is stored as an empty string, so the value exists afterwards.
    ASSERT_TRUE(reg.WriteProfileStringW(u"Types", u"empty", nullptr));
    const unsigned char blob[5] = {0, 1, 2, 0xFE, 0xFF};
    ASSERT_TRUE(reg.WriteProfileBinary(u"Types", u"blob", blob, 5));
    CxStringList texts;
    // The empty text in the middle is there to be dropped: in a multi-string an empty entry would
    // mark the end of the list.
    for (const char16_t* t : {u"a", u"", u"bc"})
        texts.AddTail(t);
    ASSERT_TRUE(reg.WriteProfileMultiString(u"Types", u"multi", texts));

    struct Case
    {
        const char16_t* name;
        DWORD type;
        Bytes data;
    };
    // The bytes are little-endian: -2 is 0xFFFFFFFE and is stored as FE FF FF FF. Texts are UTF-16
    // with their zero, so "multi" is a, 0, b, c, 0, 0, which is 6 units or 12 bytes.
    const Case cases[] = {
        {u"int", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
        {u"text", REG_SZ, {'E', 0, 'n', 0, 'g', 0, 'l', 0, 'i', 0, 's', 0, 'h', 0, 0, 0}},
        {u"empty", REG_SZ, {0, 0}},
        {u"blob", REG_BINARY, {0, 1, 2, 0xFE, 0xFF}},
        {u"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(regText(CxString(c.name)).size());
        Stored s = stored(base + u"\\Types", c.name);
        ASSERT_EQ(s.rc, ERROR_SUCCESS);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.data, c.data);
    }

    EXPECT_EQ(reg.GetProfileIntW(u"Types", u"int", 0), -2);
    EXPECT_EQ(regText(reg.GetProfileStringW(u"Types", u"text", u"")), u"English");
    // An existing empty value wins over the default.
    EXPECT_EQ(regText(reg.GetProfileStringW(u"Types", u"empty", u"dflt")), u"");
    // A value longer than four bytes is not an integer.
    EXPECT_EQ(reg.GetProfileIntW(u"Types", u"blob", 77), 77);
    unsigned char two[2] = {};
    // A short buffer gets the leading bytes, and the result is the 2 bytes copied, not the 5
    // stored.
    EXPECT_EQ(reg.GetProfileBinary(u"Types", u"blob", nullptr, two, 2), 2u);
    EXPECT_EQ(Bytes(two, two + 2), (Bytes{0, 1}));
    char16_t shortBuffer[4] = {};
    EXPECT_EQ(reg.GetProfileStringW(u"Types", u"text", u"", shortBuffer, 4), 4u);
    EXPECT_EQ(std::u16string(shortBuffer), u"Eng");

    // A null buffer asks for the size in bytes, which becomes the vector's length. The parentheses
    // matter: braces would make a vector with one element.
    Bytes multi(reg.GetProfileMultiString(u"Types", u"multi", nullptr));
    ASSERT_EQ(multi.size(), 12u);
    EXPECT_EQ(reg.GetProfileMultiString(u"Types", u"multi", multi.data()), 12u);
    EXPECT_EQ(multi, cases[4].data);
    CxStringList back;
    // The old entry must be gone after a successful read.
    back.AddTail(u"old");
    EXPECT_TRUE(reg.GetProfileMultiString(u"Types", u"multi", back));
    EXPECT_EQ(items(back), (std::vector<std::u16string>{u"a", u"bc"}));
    // A plain string is refused by both multi-string readers, with false from one and a size of 0
    // from the other.
    EXPECT_FALSE(reg.GetProfileMultiString(u"Types", u"text", back));
    EXPECT_EQ(reg.GetProfileMultiString(u"Types", u"text", nullptr), 0u);

    // 780 units at most; a longer list writes nothing.
    CxStringList tooLong;
    // 779 units plus the text's own zero and the closing zero make 781, one too many.
    tooLong.AddTail(std::u16string(779, u'x').c_str());
    EXPECT_FALSE(reg.WriteProfileMultiString(u"Types", u"long", tooLong));
    EXPECT_EQ(stored(base + u"\\Types", u"long").rc, ERROR_FILE_NOT_FOUND);
    tooLong.RemoveAll();
    // 778 + 2 is exactly 780, so this one fits.
    tooLong.AddTail(std::u16string(778, u'x').c_str());
    EXPECT_TRUE(reg.WriteProfileMultiString(u"Types", u"long", tooLong));
    EXPECT_EQ(stored(base + u"\\Types", u"long").data.size(), 780u * 2);
    CxStringList none;
    // An empty list reports success although no value is there afterwards.
    EXPECT_TRUE(reg.WriteProfileMultiString(u"Types", u"none", none));
    EXPECT_EQ(stored(base + u"\\Types", u"none").rc, ERROR_FILE_NOT_FOUND);
}

// Backslashes in a section name lead to nested subkeys. The test builds a small tree, lists it,
// reaches it from another base path and then takes it down from the leaves to the base key.
TEST(CxRegSDK, SectionsAreSubkeys)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase);
    ASSERT_TRUE(reg.WriteProfileStringW(u"GUI", u"Language", u"English"));
    // Leading backslashes are skipped, so this lands in ENGINE\Agent below the base path.
    ASSERT_TRUE(reg.WriteProfileInt(u"\\\\ENGINE\\Agent", u"Port", 7749));
    ASSERT_TRUE(reg.WriteProfileInt(u"ENGINE\\Codec", u"x", 1));
    EXPECT_EQ(stored(base + u"\\GUI", u"Language").type, REG_SZ);
    EXPECT_EQ(stored(base + u"\\ENGINE\\Agent", u"Port").type, REG_DWORD);
    EXPECT_EQ(regText(reg.GetProfileStringW(u"\\GUI", u"Language", u"x")), u"English");
    // Section and value names are matched without regard to case.
    EXPECT_EQ(reg.GetProfileIntW(u"engine\\agent", u"port", 0), 7749);

    CxStringList names;
    names.AddTail(u"stale");
    EXPECT_TRUE(reg.GetSubkeyNames(u"ENGINE", names));
    EXPECT_EQ(items(names), (std::vector<std::u16string>{u"Agent", u"Codec"}));
    EXPECT_TRUE(reg.GetSubkeyNames(u"", names));
    // Only direct children are listed, and not in order of creation, as GUI was made first. The
    // list is exact, so sections left behind by other tests would break it.
    EXPECT_EQ(items(names), (std::vector<std::u16string>{u"ENGINE", u"GUI"}));
    // A failed listing empties the list too, so no names of the previous call remain.
    EXPECT_FALSE(reg.GetSubkeyNames(u"Nowhere", names));
    EXPECT_TRUE(names.IsEmpty());

    // A base path of its own: sections live below it.
    CxRegSDK other(HKEY_CURRENT_USER, nullptr);
    // With a null base path the section is the whole path below the root key.
    EXPECT_EQ(other.GetProfileIntW(u"Software\\Veltrax\\Verdigo\\ENGINE\\Agent", u"Port", 0), 7749);
    other.SetCurrentRoot(u"Software\\Veltrax\\Verdigo\\ENGINE");
    EXPECT_EQ(other.GetProfileIntW(u"Agent", u"Port", 0), 7749);

    EXPECT_TRUE(reg.RemoveSessionKey(u"GUI", u"Language"));
    // Only the value was removed, so a second removal finds nothing and fails while the GUI key
    // stays.
    EXPECT_FALSE(reg.RemoveSessionKey(u"GUI", u"Language"));
    EXPECT_TRUE(keyExists(base + u"\\GUI"));
    // A null value name removes the whole section, with the subkeys Agent and Codec in it.
    EXPECT_TRUE(reg.RemoveSessionKey(u"ENGINE", nullptr));
    EXPECT_FALSE(keyExists(base + u"\\ENGINE\\Agent"));
    EXPECT_FALSE(keyExists(base + u"\\ENGINE"));
    EXPECT_FALSE(reg.RemoveSessionKey(u"ENGINE", nullptr));
    // An empty section removes the base path's key, but never the root.
    EXPECT_FALSE(CxRegSDK(HKEY_CURRENT_USER, nullptr).RemoveSessionKey(u"", nullptr));
    EXPECT_TRUE(keyExists(base));
    // An empty value name acts like null here. GUI still exists below the base key and goes with
    // it.
    EXPECT_TRUE(reg.RemoveSessionKey(u"", u""));
    EXPECT_FALSE(keyExists(base));
    EXPECT_TRUE(keyExists(u"Software\\Veltrax"));
}

// A group is a subkey of its section that holds a count and numbered elements, here Lists\Recent.
TEST(CxRegSDK, Groups)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase);
    const char16_t* three[] = {u"one", u"two", u"three"};
    EXPECT_TRUE(reg.WriteProfileGroup(u"Lists", u"Recent", three, 3));
    EXPECT_EQ(stored(base + u"\\Lists\\Recent", u"CxGroupCount").data, (Bytes{3, 0, 0, 0}));
    // Elements are numbered from 0, so the third one is CxGroupElement2.
    EXPECT_EQ(stored(base + u"\\Lists\\Recent", u"CxGroupElement2").rc, ERROR_SUCCESS);

    CxStringList one;
    one.AddTail(u"only");
    // Writing a shorter group must also remove the surplus elements of the longer one before it.
    EXPECT_TRUE(reg.WriteProfileGroup(u"Lists", u"Recent", one));
    EXPECT_EQ(stored(base + u"\\Lists\\Recent", u"CxGroupElement1").rc, ERROR_FILE_NOT_FOUND);
    CxStringList read;
    read.AddTail(u"old");
    EXPECT_TRUE(reg.GetProfileGroup(u"Lists", u"Recent", u"dflt", read));
    EXPECT_EQ(items(read), std::vector<std::u16string>{u"only"});

    // The array form: every buffer starts as the default, the count bounds the reads.
    char16_t storage[3][8];
    char16_t* buffers[3] = {storage[0], storage[1], storage[2]};
    EXPECT_TRUE(reg.GetProfileGroup(u"Lists", u"Recent", u"dflt", buffers, 3, 8));
    EXPECT_EQ(std::u16string(buffers[0]), u"only");
    // The stored count is 1, so only the first buffer is read and the others keep the default.
    EXPECT_EQ(std::u16string(buffers[1]), u"dflt");
    EXPECT_FALSE(reg.GetProfileGroup(u"Lists", u"Recent", u"dflt", buffers, 0, 8));

    CxStringList empty;
    // The result is false, yet the call has an effect: the count becomes 0 and the old element is
    // removed.
    EXPECT_FALSE(reg.WriteProfileGroup(u"Lists", u"Recent", empty));
    EXPECT_EQ(stored(base + u"\\Lists\\Recent", u"CxGroupCount").data, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(stored(base + u"\\Lists\\Recent", u"CxGroupElement0").rc, ERROR_FILE_NOT_FOUND);

    // A negative count empties the list and reads nothing.
    ASSERT_TRUE(reg.WriteProfileInt(u"Lists\\Recent", u"CxGroupCount", -4));
    read.AddTail(u"x");
    // The default isn't added in this case, unlike for a missing group.
    EXPECT_TRUE(reg.GetProfileGroup(u"Lists", u"Recent", u"dflt", read));
    EXPECT_TRUE(read.IsEmpty());
}

// Two objects on the same path act as two independent writers of section S, to show that a key one
// of them holds open doesn't hide or block changes made by the other.
TEST(CxRegSDK, OpenKeyFollowsOtherWriters)
{
    CxRegSDK reg(HKEY_CURRENT_USER, kBase);
    CxRegSDK other(HKEY_CURRENT_USER, kBase);
    // A read opens the section for reading; the write after it reopens it.
    EXPECT_EQ(reg.GetProfileIntW(u"S", u"n", -1), -1);
    EXPECT_TRUE(reg.WriteProfileInt(u"S", u"n", 1));
    EXPECT_EQ(other.GetProfileIntW(u"S", u"n", -1), 1);
    EXPECT_TRUE(other.WriteProfileInt(u"S", u"n", 2));
    // The value is read from the registry again, not from a copy kept since the last call.
    EXPECT_EQ(reg.GetProfileIntW(u"S", u"n", -1), 2);

    // Another writer removes the section under the open key: the next write
    // makes it again instead of failing on the dead key.
    EXPECT_TRUE(other.RemoveSessionKey(u"S", nullptr));
    // Reading through the removed key gives the default, just like a section that never existed.
    EXPECT_EQ(reg.GetProfileIntW(u"S", u"n", -1), -1);
    EXPECT_TRUE(reg.WriteProfileInt(u"S", u"n", 3));
    EXPECT_EQ(other.GetProfileIntW(u"S", u"n", -1), 3);

    CxRegSDK copy(reg);
    EXPECT_EQ(copy.GetProfileIntW(u"S", u"n", -1), 3);
    // The assigned object must work on its own; its write is seen by reg, which it no longer
    // copies.
    copy = other;
    EXPECT_TRUE(copy.WriteProfileInt(u"S", u"n", 4));
    EXPECT_EQ(reg.GetProfileIntW(u"S", u"n", -1), 4);
}
