// Reply readers and request writers of the device and contacts families.
#include "engine/AgentReplies.h"
#include "WireBytes.h"

#include "sdk/tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <fstream>

using namespace engine;
using namespace enginetest;

namespace {

Bytes deviceReply(bool withAgentVersion, std::uint32_t code)
{
    return devicePayload("Model X", "356938035643809", code, withAgentVersion ? "1.0.6" : nullptr);
}

} // namespace

TEST(DeviceInfoReply, ReadsEveryFieldInOrder)
{
    AdDeviceInfo info;
    ASSERT_TRUE(ParseDeviceInfoReply(deviceReply(true, 14), info));
    EXPECT_EQ(info.m_sPhoneBrandName, u"Brand");
    EXPECT_EQ(info.m_sPhoneManfrName, u"Maker");
    EXPECT_EQ(info.m_sPhoneModelName, u"Model X");
    EXPECT_EQ(info.m_sSysVerName, u"14");
    EXPECT_EQ(info.m_sPhoneDeviceId, u"356938035643809");
    EXPECT_EQ(info.m_nVersionNumber, 6u);
    EXPECT_EQ(info.m_nNumber2, 1u);
    EXPECT_EQ(info.m_nVersionCode, 14u);
    EXPECT_EQ(info.m_sAgentVerName, u"1.0.6");
}

TEST(DeviceInfoReply, AMissingTextFailsAndKeepsWhatCameBefore)
{
    AdDeviceInfo info;
    EXPECT_FALSE(ParseDeviceInfoReply(deviceReply(false, 14), info));
    EXPECT_EQ(info.m_sPhoneDeviceId, u"356938035643809");

    // Ends right after the device id: no numbers, no agent version.
    AdDeviceInfo shortInfo;
    const Bytes cut = cat({text("B"), text("M"), text("X"), text("1"), text("id")});
    EXPECT_FALSE(ParseDeviceInfoReply(cut, shortInfo));
    EXPECT_EQ(shortInfo.m_nVersionCode, 0xFFFFFFFFu);
    EXPECT_EQ(shortInfo.m_sPhoneDeviceId, u"id");
}

TEST(ExtendedInfoReply, KeepsKnownTypesAndCutsTheKernelAtItsLineBreak)
{
    Bytes tlvs;
    AddTlv(tlvs, 261, "BUILD1", 6);
    AddTlv(tlvs, 264, "radio", 5);
    AddTlv(tlvs, 265, "Linux 6.1\n#1 SMP", 16);
    AddTlvU32(tlvs, 272, 9);
    AddTlvU16(tlvs, 274, 3); // wrong width for a u32: ignored
    AddTlv(tlvs, 300, "x", 1); // unknown type: ignored
    AdDeviceInfoEx info;
    info.m_nVersionCode = 14;
    ParseExtendedInfoReply(cat({u16(6), tlvs}), info);
    EXPECT_EQ(info.m_sSysBuildNum, u"BUILD1");
    EXPECT_EQ(info.m_sSysRadioVerName, u"radio");
    EXPECT_EQ(info.m_sSysKernelVerName, u"Linux 6.1");
    EXPECT_EQ(info.m_nNumber2, 9u);
    EXPECT_EQ(info.m_nVersionCode, 14u);
}

TEST(ExtendedInfoReply, CapabilityEntriesTooShortAreLeftOut)
{
    const auto entry = [](std::size_t words, const char* name) {
        Bytes v;
        for (std::size_t i = 0; i < words; ++i)
            PutBeU32(v, static_cast<std::uint32_t>(i + 1));
        v.insert(v.end(), name, name + std::strlen(name));
        return v;
    };
    Bytes tlvs;
    const Bytes image = entry(18, "Wallpaper");
    AddTlv(tlvs, 288, image.data(), image.size());
    const Bytes shortImage = entry(17, "");
    AddTlv(tlvs, 288, shortImage.data(), shortImage.size());
    const Bytes melody = entry(8, "Ringtone");
    AddTlv(tlvs, 289, melody.data(), melody.size());
    const Bytes shortVideo = entry(15, "");
    AddTlv(tlvs, 290, shortVideo.data(), shortVideo.size());
    const Bytes type = entry(3, "MPEG4X"); // six units, no room for a terminator
    AddTlv(tlvs, 291, type.data(), type.size());
    const Bytes typeWithoutName = entry(3, "");
    AddTlv(tlvs, 291, typeWithoutName.data(), typeWithoutName.size());
    AdDeviceInfoEx info;
    ParseExtendedInfoReply(cat({u16(6), tlvs}), info);
    const commonry::CapabilityTables& caps = info.m_capabilities;
    ASSERT_EQ(caps.images.size(), 1u);
    EXPECT_EQ(caps.images[0].nKind, 1u);
    EXPECT_EQ(caps.images[0].nWidth, 13u);
    EXPECT_EQ(std::u16string(caps.images[0].szName), u"Wallpaper");
    ASSERT_EQ(caps.melodies.size(), 1u);
    EXPECT_EQ(caps.melodies[0].dwFormats, 2u);
    EXPECT_TRUE(caps.videos.empty());
    ASSERT_EQ(caps.fileTypes.size(), 1u);
    EXPECT_EQ(std::u16string(caps.fileTypes[0].szExtName, 6), u"MPEG4X");
    EXPECT_EQ(caps.fileTypes[0].dwMaxULsize, 1u);
}

TEST(StorageReply, NeedsMoreThanFourteenBytes)
{
    Bytes record = {1}; // state
    PutBeU32(record, 1000); // total blocks
    PutBeU32(record, 250); // free blocks
    PutBeU32(record, 4096); // block size
    Bytes tlvs;
    AddTlv(tlvs, 64, record.data(), record.size());
    Bytes v;
    PutBeU64(v, 0x1122334455ull);
    AddTlv(tlvs, 66, v.data(), v.size());
    StorageStats stats;
    ASSERT_TRUE(ParseStorageReply(cat({u16(2), tlvs}), stats));
    EXPECT_EQ(stats.state, 1);
    EXPECT_EQ(stats.totalBytes, 4096000u);
    EXPECT_EQ(stats.freeBytes, 1024000u);
    EXPECT_EQ(stats.values[1], 0x1122334455ull);

    const Bytes fourteen(14, 0);
    EXPECT_FALSE(ParseStorageReply(fourteen, stats));

    std::array<std::uint64_t, 4> sizes{};
    EXPECT_FALSE(ParseAppSizesReply(Bytes(31, 0), sizes));
    Bytes apps;
    for (std::uint64_t i = 1; i <= 4; ++i)
        PutBeU64(apps, i << 33);
    ASSERT_TRUE(ParseAppSizesReply(apps, sizes));
    EXPECT_EQ(sizes[3], 4ull << 33);
}

TEST(AccountsReply, ReadsUpToTheCountAndStopsAtDamage)
{
    const Bytes good
        = cat({u16(2), u32(0x1F), text("me@example.org"), text("com.google"), u32(2), text("Phone"), text("local")});
    std::vector<PhoneAccount> list;
    ASSERT_EQ(ParseAccountsReply(good, list), 2);
    EXPECT_EQ(list[0].handle, u"1f");
    EXPECT_EQ(list[0].name, u"me@example.org");
    EXPECT_EQ(list[1].type, u"local");

    Bytes cut = good;
    cut.resize(cut.size() - 2);
    EXPECT_EQ(ParseAccountsReply(cut, list), 1);
    EXPECT_EQ(ParseAccountsReply(Bytes{0}, list), -1);
    EXPECT_TRUE(list.empty());
}

TEST(GroupsReply, ALastGroupUnderTwelveBytesEndsTheList)
{
    const Bytes one = cat({u32(0xA), u32(0x1F), u16(1), text("Family")});
    const Bytes partial = cat({u32(0xB), u32(0x1F), u16(0)}); // 10 bytes
    std::vector<PhoneGroup> list;
    ASSERT_EQ(ParseGroupsReply(cat({u16(2), one, partial}), list), 1);
    EXPECT_EQ(list[0].handle, u"a");
    EXPECT_EQ(list[0].accountHandle, u"1f");
    EXPECT_EQ(list[0].flags, 1u);
    EXPECT_EQ(list[0].name, u"Family");

    const Bytes lyingName = cat({u16(1), u32(1), u32(1), u16(0), u16(40), Bytes{'x'}});
    EXPECT_EQ(ParseGroupsReply(lyingName, list), 0);
}

TEST(ContactPayload, ShortPayloadIsRefusedAndElementsRunToTheEnd)
{
    std::uint32_t handle = 0;
    std::vector<CTlvElement> elements;
    EXPECT_EQ(ParseContactPayload(Bytes(5, 0), handle, elements), -1);

    Bytes p = cat({u32(77), u16(9)}); // the count says 9; two follow
    PutContactElement(p, 0x0700, 1, false, u"Ann", u"");
    PutContactElement(p, 0x0B02, 2, true, u"12345", u"Work");
    ASSERT_EQ(ParseContactPayload(p, handle, elements), 9);
    EXPECT_EQ(handle, 77u);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].length, 10u); // 5 + 4 + 1
}

TEST(ContactText, LabelStartsRightAfterTheZeroByte)
{
    struct Case
    {
        const char* name;
        Bytes data;
        std::u16string value;
        std::u16string label;
    };
    const Case cases[] = {
        {"value only", {'5', '5', '5'}, u"555", u""},
        {"value and label", {'5', '5', 0, 'W', 'o', 'r', 'k'}, u"55", u"Work"},
        {"one-letter label", {'5', 0, 'H'}, u"5", u"H"},
        {"empty value with label", {0, 'H', 'o', 'm', 'e'}, u"", u"Home"},
        {"line ends", {'a', '\n', 'b'}, u"a\r\nb", u""},
        {"trailing zero", {'x', 0}, u"x", u""},
        {"empty", {}, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string value = u"old", label = u"old";
        SplitContactText(c.data, value, label);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(label, c.label);
    }
}

TEST(ContactTypes, SupportedRangesAreInclusive)
{
    const std::pair<std::uint32_t, bool> cases[] = {{0x0700, true}, {0x0703, true}, {0x0704, false}, {0x0B02, true},
        {0x0B05, false}, {0x0B23, true}, {0x0B24, false}, {0xFE50, true}, {0xFE60, true}, {0xFE61, false},
        {0x2015, true}, {0, false}, {0x10700, false}};
    for (const auto& [type, supported] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(IsSupportedContactType(type), supported);
    }
}

TEST(ContactBuild, ElementsPinTheirBytes)
{
    PhoneContact c;
    c.fields.push_back({0x0700, u"Ann", u"", 0, false});
    c.fields.push_back({0x0B02, u"12345", u"Work", 17, true});
    c.fields.push_back({0x0E00, u"not sent", u"", 0, false}); // unsupported type
    c.fields.push_back({0x0C0F, u"a\r\nb", u"", 0, false}); // a note
    Bytes out;
    ASSERT_EQ(BuildContactData(out, c, true, 6), 3);
    const Bytes expected = {
        0x00, 0x03, // element count
        0, 0, 0, 0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x03, 'A', 'n', 'n', // name
        0, 0, 0, 17, 0x0B, 0x02, 0x01, 0x00, 0x00, 0x0A, '1', '2', '3', '4', '5', 0, 'W', 'o', 'r', 'k', // number
        0, 0, 0, 0, 0x0C, 0x0F, 0x00, 0x00, 0x00, 0x03, 'a', '\n', 'b', // note, "\r\n" sent as "\n"
    };
    EXPECT_EQ(out, expected);
}

TEST(ContactBuild, NameElementForOldAgents)
{
    PhoneContact c;
    c.fields.push_back({0x0B02, u"555", u"", 0, false});
    Bytes out;
    EXPECT_EQ(BuildContactData(out, c, true, 4), 2); // a name element from the display name first
    EXPECT_EQ(out[2 + 4], 0x07);
    EXPECT_EQ(BuildContactData(out, c, true, 5), 1);
}

TEST(ContactBuild, PhotoRules)
{
    const auto folder = std::filesystem::path(std::getenv("VERDIGO_ROOT"));
    const auto small = folder / "small.jpg";
    const auto large = folder / "large.jpg";
    std::ofstream(small, std::ios::binary) << std::string(100, 'p');
    std::ofstream(large, std::ios::binary) << std::string(65536, 'p');
    auto pathOf = [](const std::filesystem::path& p) { return std::u16string(p.u16string()); };

    struct Case
    {
        const char* name;
        bool add;
        std::uint32_t flags;
        std::vector<ContactField> fields;
        int count;
        std::size_t photoBytes; // length of the last element when it is a photo
    };
    const Case cases[] = {
        {"add with a photo", true, 0, {{0xFE50, pathOf(small), u"", 0, false}}, 1, 100},
        {"add with a 65536-byte photo", true, 0, {{0xFE50, pathOf(large), u"", 0, false}}, 0, 0},
        {"add with a missing file", true, 0, {{0xFE50, u"/nonexistent.jpg", u"", 0, false}}, 0, 0},
        {"modify, picture unchanged", false, 0, {{0xFE50, pathOf(small), u"", 3, false}}, 0, 0},
        {"modify, picture changed", false, 0x41, {{0xFE50, pathOf(small), u"", 3, false}}, 1, 100},
        {"modify, picture removed", false, 0x41, {}, 1, 0},
        {"modify, one flag only", false, 0x01, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneContact contact;
        contact.handle = 9;
        contact.flags = c.flags;
        contact.fields = c.fields;
        Bytes out;
        EXPECT_EQ(BuildContactData(out, contact, c.add, 6), c.count);
        const std::size_t head = c.add ? 2 : 6;
        if (c.count == 1) {
            ASSERT_GE(out.size(), head + 10);
            EXPECT_EQ(out[head + 4], 0xFE);
            EXPECT_EQ(out[head + 5], 0x50);
            EXPECT_EQ(out.size(), head + 10 + c.photoBytes);
        } else {
            EXPECT_EQ(out.size(), head);
        }
    }
}
