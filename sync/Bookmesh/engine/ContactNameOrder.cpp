/*
 * Fills a template's placeholders with a contact's name parts to get the text to list. The memory
 * picks the template, the stored parts replace the placeholders, and only for memory 1 are the
 * four two-part orders recognised and tidied when a part is absent. When nothing would be left to
 * show, the contact's own name or display name is returned instead.
 */
#include "sync/Bookmesh/engine/ContactNameOrder.h"

namespace bookmesh {

namespace {

constexpr std::u16string_view kName = u"{{%%Name%%}}";
constexpr std::u16string_view kFirst = u"{{%%FirstName%%}}";
constexpr std::u16string_view kLast = u"{{%%LastName%%}}";
constexpr std::u16string_view kNick = u"{{%%NickName%%}}";
constexpr std::u16string_view kDefault = u"{{%%Default%%}}";

std::u16string fieldOf(const CPersonalInfo& contact, CINFO_TYPE type)
{
    const int index = contact.FindContactIndex(type);
    return index < 0 ? std::u16string() : std::u16string(contact.GetContactInfo(index).GetInfoString());
}

void replaceAll(std::u16string& text, std::u16string_view what, const std::u16string& with)
{
    // The search resumes behind the inserted text, so a value that itself contains the placeholder
    // is not expanded again and the loop ends.
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool blank(const std::u16string& text)
{
    return text.find_first_not_of(u' ') == std::u16string::npos;
}

} // namespace

std::u16string ContactNameByOrder(
    const CPersonalInfo& contact, std::u16string_view simTemplate, std::u16string_view handsetTemplate)
{
    const LONG memory = contact.GetMemory();
    if (memory > 1)
        return contact.GetDisplayName();
    std::u16string order(memory == 0 ? simTemplate : handsetTemplate);
    if (order.empty())
        order = memory == 0 ? std::u16string(kName) : std::u16string(kFirst) + u" " + std::u16string(kLast);
    if (order == kDefault)
        return contact.GetDisplayName();
    const std::u16string first = fieldOf(contact, 0x0701);
    const std::u16string last = fieldOf(contact, 0x0702);
    std::u16string text = order;
    replaceAll(text, kName, contact.GetName());
    replaceAll(text, kFirst, first);
    replaceAll(text, kLast, last);
    replaceAll(text, kNick, fieldOf(contact, 0x0703));
    if (memory == 1) {
        const std::u16string firstLast = std::u16string(kFirst) + u" " + std::u16string(kLast);
        const std::u16string lastFirst = std::u16string(kLast) + u" " + std::u16string(kFirst);
        const std::u16string lastCommaFirst = std::u16string(kLast) + u", " + std::u16string(kFirst);
        const std::u16string firstCommaLast = std::u16string(kFirst) + u", " + std::u16string(kLast);
        const bool comma = order == lastCommaFirst || order == firstCommaLast;
        if (comma && first.empty() && last.empty())
            return contact.GetName();
        // Which part leads and which trails the separator.
        const bool firstLeads = order == firstLast || order == firstCommaLast;
        const std::u16string& leading = firstLeads ? first : last;
        const std::u16string& trailing = firstLeads ? last : first;
        if (order == firstLast || order == lastFirst || comma) {
            // The cut is the separator's length: 2 for ", " and 1 for a space. With no first name
            // and last name "Smith", first-comma-last gives ", Smith" and substr(2) leaves
            // "Smith"; with only "Ann" as first name, "Ann, " loses its final 2 characters.
            const std::size_t cut = comma ? 2 : 1;
            if (leading.empty() || (comma && trailing.empty())) {
                // With a space order and both parts missing, text is " ": size 1 is below 2, so
                // nothing would survive the cut and the plain name is used.
                if (text.size() < cut + 1)
                    return contact.GetName();
                text = leading.empty() ? text.substr(cut) : text.substr(0, text.size() - cut);
            }
        }
    }
    if (text.empty() || blank(text))
        return contact.GetDisplayName();
    return text;
}

} // namespace bookmesh
