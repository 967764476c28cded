/*
 * Compares contacts read from a phone image with the contacts held in the store. readPhone
 * collects the phone's contacts by handle, and expectSameContact takes one of them with its stored
 * counterpart. Element bytes are first brought into the stored form, by splitText for text and
 * also by asStoredPhone for numbers, so the two sides can be compared directly. Problems are
 * recorded as test failures, not thrown or returned, so a caller sees them only in the test
 * result.
 */
#include "modules/Rolodeck/tests/PhoneBookCompare.h"

#include "compat/win/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace rolodeck::test {

// The text of an agent element as the PC keeps it: line breaks as CR LF,
// the label after the first 0x00.
void splitText(const std::vector<std::uint8_t>& data, std::u16string& value, std::u16string& label)
{
    // Without a 0x00 the search stops at the end of the data, so everything is value and the label
    // stays empty. The bytes "Ann", 0x00, "Home" give the value "Ann" and the label "Home".
    std::size_t nul = 0;
    while (nul < data.size() && data[nul] != 0)
        ++nul;
    const std::u16string plain = compat::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data.data()), nul));
    value.clear();
    // "a\nb" becomes "a\r\nb". Only the value is converted, the label keeps its line breaks as
    // they are.
    for (char16_t c : plain) {
        if (c == u'\n')
            value += u'\r';
        value += c;
    }
    label.clear();
    if (nul < data.size())
        label = compat::utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(data.data()) + nul + 1, data.size() - nul - 1));
}

std::u16string asStoredPhone(std::uint16_t type, const std::u16string& number)
{
    // A scratch contact takes the number through AddPhone, so the expected text follows that
    // method's own rules and none are repeated here. A refused number gives an empty string.
    CPersonalInfo probe;
    if (!probe.AddPhone(type, number.c_str(), u"", nullptr))
        return {};
    return probe.GetContactInfo(0).GetInfoString();
}

// Everything the agent holds of one contact, compared with the stored one.
void expectSameContact(const agent::Contact& phone, CPersonalInfo stored, const fs::path& thumbFolder)
{
    SCOPED_TRACE(testing::Message() << "handle " << phone.handle);
    EXPECT_EQ(stored.GetHandle(), phone.handle);
    // The parts of one address, name or organisation share a data id.
    std::multimap<DWORD, const CContactInfo*> fields;
    for (int i = 0; i < stored.GetContactInfoCount(); ++i)
        fields.emplace(stored.GetContactInfo(i).GetDataId(), &stored.GetContactInfo(i));
    // Counts the fields the store should hold, for the total at the end. The name element is
    // checked through GetName and skips the count.
    std::size_t expected = 0;
    for (const auto& element : phone.fields) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << element.type << " data id " << element.dataId);
        std::u16string value, label;
        splitText(element.data, value, label);
        if (element.type == kNameElement) {
            EXPECT_EQ(std::u16string(stored.GetName()), value);
            continue;
        }
        ++expected;
        if (element.type == kPhotoElement) {
            // The picture becomes a fresh thumbnail of this phone's folder.
            const CContactInfo* photo = stored.FindContactInfoAddr(kPhotoElement);
            ASSERT_NE(photo, nullptr) << "the photo is missing from the store";
            const fs::path path(compat::utf16ToUtf8(photo->GetInfoString()));
            // Paths compare element by element, so thumbFolder must be spelled as in the store and
            // without a trailing separator.
            EXPECT_EQ(path.parent_path(), thumbFolder);
            EXPECT_TRUE(fs::is_regular_file(path));
            continue;
        }
        // The data id narrows the search to one group and the type picks the part within it.
        const auto [first, last] = fields.equal_range(element.dataId);
        const auto found
            = std::find_if(first, last, [&](const auto& f) { return f.second->GetType() == element.type; });
        ASSERT_NE(found, last) << "a field of the phone is missing from the store";
        // The reference is to the contact's own field, not to the map entry, so it outlives the
        // erase below. Erasing makes a second element with the same id and type find a stored
        // field of its own.
        const CContactInfo& field = *found->second;
        fields.erase(found);
        EXPECT_EQ(field.GetType(), element.type);
        // The high byte marks phone numbers: 0x0B02 >> 8 is 0x0B.
        const bool phone = (element.type >> 8) == 0x0B;
        EXPECT_EQ(std::u16string(field.GetInfoString()), phone ? asStoredPhone(element.type, value) : value);
        EXPECT_EQ(std::u16string(field.GetLabelName()), label);
    }
    // A store read gives a contact without a given name its whole name as one.
    const bool phoneHasGiven = std::any_of(
        phone.fields.begin(), phone.fields.end(), [](const auto& e) { return e.type == kGivenNameElement; });
    // The given name the store adds has no element on the phone, so it is counted here.
    if (!phoneHasGiven) {
        const char16_t* given = stored.FindContactInfo(kGivenNameElement);
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(std::u16string(given), std::u16string(stored.GetName()));
        ++expected;
    }
    // The loop finds only what the store lacks. This total also catches extra fields.
    EXPECT_EQ(std::size_t(stored.GetContactInfoCount()), expected) << "the store holds fields the phone has not";
}

std::u16string elementValue(const agent::ContactElement& element)
{
    std::u16string value, label;
    splitText(element.data, value, label);
    return value;
}

std::map<std::uint32_t, agent::Contact> readPhone(const fs::path& image)
{
    std::map<std::uint32_t, agent::Contact> contacts;
    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    if (!phone) {
        // ASSERT macros need a function returning void, so failures are recorded with ADD_FAILURE
        // and an empty map is returned.
        ADD_FAILURE() << "the phone image cannot be read: " << error;
        return contacts;
    }
    const auto handles = phone->contactHandles();
    if (!handles) {
        ADD_FAILURE() << "the phone image lists no contacts";
        return contacts;
    }
    for (const auto handle : *handles) {
        auto contact = phone->contact(handle);
        if (!contact) {
            // One unreadable contact fails the test but the others are still loaded.
            ADD_FAILURE() << "contact " << handle << " cannot be read";
            continue;
        }
        contacts.emplace(handle, std::move(*contact));
    }
    return contacts;
}

} // namespace rolodeck::test
