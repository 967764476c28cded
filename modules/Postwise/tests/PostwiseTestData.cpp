/*
 * Builds the message entries, contacts and clock values that the module's tests share, from plain
 * arguments, so that a test spells out just what it checks.
 */
#include "modules/Postwise/tests/PostwiseTestData.h"

#include "modules/Postwise/tests/support/FakeRelay.h"

namespace postwise::test {

MessageEntry MakeEntry(
    const std::u16string& number, const std::u16string& text, LONG time, EMsgStoreType type, std::uint32_t listFlags)
{
    MessageEntry entry = MessageEntry::FromMessage(MakeMessage(number, text, time, type), u"IMEI-1");
    entry.SetListFlags(listFlags);
    return entry;
}

CPersonalInfo MakePerson(const std::u16string& given, const std::u16string& family, const std::u16string& mobile)
{
    CPersonalInfo person;
    person.SetName((given + u" " + family).c_str());
    // An empty given or family name gets no field of its own, though the joined name above still
    // keeps the space between the two.
    if (!given.empty())
        person.Add(CINFO_TYPE(0x0701), given.c_str());
    if (!family.empty())
        person.Add(CINFO_TYPE(0x0702), family.c_str());
    person.AddPhone(CINFO_TYPE(0x0B03), mobile.c_str(), nullptr, nullptr);
    return person;
}

LONG BaseTime(int plusSeconds)
{
    return ME_CAL_DATE(2024, 5, 6, 7, 8, 9).ToTimeT() + plusSeconds;
}

} // namespace postwise::test
