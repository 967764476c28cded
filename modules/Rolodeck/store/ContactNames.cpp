/*
 * Turns contact, group and date fields into the text the windows show, and reads and writes the
 * integer settings that steer this. A name is composed in the order stored in the registry, read
 * again on each call unless the caller passes the order in. Names are built from the contact's
 * typed fields, with the contact's own display name as the last resort; account and group lines
 * are found by matching handles against the lists passed in. The first-letter buffer is the one
 * piece of state kept between calls here.
 */
#include "modules/Rolodeck/store/ContactNames.h"

#include "compat/commonry/Commonry.h"
#include "compat/ui/UiStrings.h"
#include "compat/win/Registry.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Rolodeck/store/ContactCsv.h"
#include "rolodeck_ids.h"
#include "sdk/CxRegSDK.h"

#include <QLocale>

namespace {

constexpr CINFO_TYPE kGivenName = 0x0701;
constexpr CINFO_TYPE kFamilyName = 0x0702;
constexpr CINFO_TYPE kNickname = 0x0703;
constexpr CINFO_TYPE kMiddleName = 0x0707;
constexpr CINFO_TYPE kWholeName = 0x070A;
constexpr CINFO_TYPE kGroupMembership = 0x0D05;
// The same bit ContactStore writes as a field's primary mark, so the choice of default phone
// survives a save and a load.
constexpr DWORD kDefaultFlag = 0x100;

const char16_t kSection[] = u"Contact";

// Builds the key anew on each call, so a root path set later takes effect with the next read or
// write.
CxRegSDK guiKey()
{
    std::u16string root(static_cast<const char16_t*>(g_szRegRootPath));
    if (root.empty())
        root = u"Software\\Veltrax\\Verdigo"; // a program that has not set it yet
    const std::u16string path = root + u"\\GUI";
    return CxRegSDK(HKEY_CURRENT_USER, path.c_str());
}

// A missing field and one with empty text both come back empty, so callers need only one test.
std::u16string fieldText(const CPersonalInfo& contact, CINFO_TYPE type)
{
    const char16_t* value = rolodeck::FirstFieldValue(contact, type);
    return value ? std::u16string(value) : std::u16string();
}

// The space goes in even when name is still empty: a contact with only a family name gives "
// Smith" here, and GetContactDisplayName strips that space afterwards.
void appendWord(std::u16string& name, const std::u16string& word)
{
    if (!word.empty())
        name += u" " + word;
}

CxString text(const std::u16string& value)
{
    return CxString(value.c_str());
}

// Static so the pointer GetFirstLetter returns stays valid after it returns; the next call
// overwrites the letter.
char16_t g_firstLetter[2] = {};

} // namespace

namespace rolodeck {

int ReadContactSetting(const char16_t* value, int defaultValue)
{
    return guiKey().GetProfileIntW(kSection, value, defaultValue);
}

bool WriteContactSetting(const char16_t* value, int number)
{
    return guiKey().WriteProfileInt(kSection, value, number) != 0;
}

} // namespace rolodeck

int GetNameOrder()
{
    return rolodeck::ReadContactSetting(u"NameOrder", 0);
}

void SetNameOrder(int order)
{
    rolodeck::WriteContactSetting(u"NameOrder", order);
}

CxString GetContactDisplayName(const CPersonalInfo& contact)
{
    return GetContactDisplayName(contact, GetNameOrder());
}

// With given name Ann, middle Lee, family Smith and nickname Annie, order 1 gives "Ann Lee Smith",
// 2 "Smith Ann" and 3 "Ann Lee Annie". An order outside 0 to 3 gives an empty text, without
// falling back to the display name.
CxString GetContactDisplayName(const CPersonalInfo& contact, int order)
{
    std::u16string name;
    switch (order) {
    case 0:
        name = fieldText(contact, kWholeName);
        if (!name.empty())
            return text(name);
        // No whole name stored: order 0 composes one from its parts, as order 1 does.
        [[fallthrough]];
    case 1:
        name = fieldText(contact, kGivenName);
        appendWord(name, fieldText(contact, kMiddleName));
        appendWord(name, fieldText(contact, kFamilyName));
        break;
    case 2:
        name = fieldText(contact, kFamilyName);
        appendWord(name, fieldText(contact, kGivenName));
        break;
    case 3:
        name = fieldText(contact, kGivenName);
        appendWord(name, fieldText(contact, kMiddleName));
        appendWord(name, fieldText(contact, kNickname));
        break;
    default:
        return CxString();
    }
    const auto start = name.find_first_not_of(u' ');
    name = start == std::u16string::npos ? std::u16string() : name.substr(start);
    if (name.empty())
        return CxString(contact.GetDisplayName());
    return text(name);
}

CxString GetContactShownPhone(const CPersonalInfo& contact)
{
    // The first phone field carrying the default mark wins; without one the choice is left to the
    // contact's GetDefaultPhone.
    for (int i = 0; i < contact.GetContactInfoCount(); ++i) {
        const auto& field = contact.GetContactInfo(i);
        if (field.IsPhoneType() && (field.GetFlags() & kDefaultFlag))
            return CxString(field.GetInfoString());
    }
    return CxString(contact.GetDefaultPhone());
}

CxString CleanGroupName(const CxString& name)
{
    const std::u16string value(static_cast<const char16_t*>(name));
    const std::u16string_view system = u"System Group: ";
    const std::u16string_view favorite = u"Favorite_";
    // 14 is the length of the prefix, so a name that is nothing but the prefix stays whole instead
    // of becoming empty. "System Group: Friends" gives "Friends".
    if (value.size() > 14 && value.starts_with(system))
        return text(value.substr(system.size()));
    if (value.size() > 9 && value.starts_with(favorite))
        return CxString(u"Favorite");
    return name;
}

CxString GetContactAccountGroupText(
    const CPersonalInfo* contact, const rolodeck::AccountList& accounts, const rolodeck::GroupList& groups, int mode)
{
    if (!contact)
        return CxString();
    const CxString accountHandle = contact->GetAccountHandle();
    // Stands when no account has the contact's handle, and also when the matching account has an
    // empty name.
    std::u16string account = compat::ui::loadString(rolodeck::ids::kPhoneOnly);
    for (const auto& candidate : accounts) {
        if (candidate.GetHandle() == accountHandle) {
            if (*candidate.GetName())
                account = candidate.GetName();
            break;
        }
    }
    if (mode == 1)
        return text(u"( " + compat::ui::loadString(rolodeck::ids::kAccount) + u" : " + account + u" )");
    if (mode == 2)
        return text(account);
    std::u16string groupText;
    for (int i = 0; i < contact->GetContactInfoCount(); ++i) {
        const auto& field = contact->GetContactInfo(i);
        if (field.GetType() != kGroupMembership)
            continue;
        for (const auto& group : groups) {
            // Both handles must match, so a group with the same handle under another account is
            // not taken. A membership that matches no group adds nothing.
            if (group.GetAccountHandle() == accountHandle && group.GetHandle() == CxString(field.GetInfoString())) {
                if (!groupText.empty())
                    groupText += u"; ";
                groupText += static_cast<const char16_t*>(CleanGroupName(CxString(group.GetName())));
                break;
            }
        }
    }
    if (groupText.empty())
        groupText = compat::ui::loadString(rolodeck::ids::kNone);
    if (mode == 3)
        return text(groupText);
    return text(u"( " + account + u" " + groupText + u" )");
}

// Both outputs are written only after the date has proved valid, which keeps them untouched on
// each FALSE return.
BOOL FormatEventDate(const CContactInfo& field, CxString& out, QDate* date)
{
    const QString value = QString::fromStdU16String(field.GetInfoString());
    const auto n = value.size();
    QDate parsed;
    // Compact forms such as 20240131, 20240131Z and 20240131T093000: only the first eight
    // characters are read, the time is dropped.
    if (n == 8 || (n == 9 && value[8] == QLatin1Char('Z')) || (n == 15 && value[8] == QLatin1Char('T'))) {
        bool okYear = false, okMonth = false, okDay = false;
        const int year = value.mid(0, 4).toInt(&okYear);
        const int month = value.mid(4, 2).toInt(&okMonth);
        const int day = value.mid(6, 2).toInt(&okDay);
        if (!okYear || !okMonth || !okDay)
            return FALSE;
        parsed = QDate(year, month, day);
    } else if (n > 9) {
        // Longer values are cut to ten characters, so "2024-01-31 09:30" is read as 2024-01-31;
        // the user's short date format is tried only when ISO fails.
        parsed = QDate::fromString(value.left(10), Qt::ISODate);
        if (!parsed.isValid())
            parsed = QLocale().toDate(value.left(10), QLocale::ShortFormat);
    } else {
        return FALSE;
    }
    // Also catches digits that form no real day, such as 20230230.
    if (!parsed.isValid())
        return FALSE;
    out = CxString(QLocale().toString(parsed, QLocale::ShortFormat).toStdU16String().c_str());
    if (date)
        *date = parsed;
    return TRUE;
}

void GetAgentEditMode(int& mode)
{
    // mode keeps the caller's value here, so it must be set before the call.
    if (g_cap.nAgentVersionNumber == 0 && g_cap.nAgentVersionCode == 0)
        return; // no agent information
    const std::uint32_t level = g_cap.nAgentVersionNumber;
    // Levels 1 to 4 give 0, everything else 1, including level 0 with a non-zero version code.
    mode = (level >= 1 && level <= 4) ? 0 : 1;
}

const char16_t* GetFirstLetter(const CxString& value)
{
    if (value.IsEmpty())
        return nullptr;
    g_firstLetter[0] = value.GetAt(0);
    g_firstLetter[1] = 0;
    return g_firstLetter;
}

BOOL HasDigit(const CxString& value)
{
    const std::u16string_view view(static_cast<const char16_t*>(value));
    return view.find_first_of(u"1234567890") != std::u16string_view::npos ? TRUE : FALSE;
}

BOOL IsValidEmail(const CxString& value)
{
    const std::u16string_view view(static_cast<const char16_t*>(value));
    const auto at = view.find(u'@');
    if (at == std::u16string_view::npos || at == 0)
        return FALSE;
    if (view.find(u'@', at + 1) != std::u16string_view::npos)
        return FALSE;
    const auto dot = view.find(u'.', at);
    if (dot == std::u16string_view::npos || dot == view.size() - 1)
        return FALSE;
    return TRUE;
}
