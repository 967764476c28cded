/*
 * Finds, names and restores the fields of a phone contact held as a flat list. Lookups go by field
 * type and take the first match. mayBeCut looks for texts of exactly cutAt units, and
 * keepLongerTexts fills such texts from the phone's own copy of the contact.
 */
#include "engine/PhoneRecords.h"

#include <algorithm>

namespace engine {

bool PhoneContact::hasField(std::uint16_t type) const
{
    for (const auto& f : fields)
        if (f.type == type)
            return true;
    return false;
}

std::u16string PhoneContact::displayName() const
{
    for (const auto& f : fields)
        if (f.type == kTypeName)
            return f.value;
    // A photo's value is a file path, so it does not serve as a name.
    for (const auto& f : fields)
        if (!f.value.empty() && f.type != kTypePhoto)
            return f.value;
    return {};
}

// An existing name field keeps its label, preferred mark and place; only value and dataId change.
void PhoneContact::setName(const std::u16string& name, std::uint32_t dataId)
{
    for (auto& f : fields) {
        if (f.type == kTypeName) {
            f.value = name;
            f.dataId = dataId;
            return;
        }
    }
    ContactField f;
    f.type = kTypeName;
    f.value = name;
    f.dataId = dataId;
    fields.insert(fields.begin(), f);
}

bool PhoneContact::mayBeCut() const
{
    return cutAt != 0 && std::any_of(fields.begin(), fields.end(), [this](const ContactField& f) {
        return f.type != kTypePhoto && (f.value.size() == cutAt || f.label.size() == cutAt);
    });
}

void PhoneContact::keepLongerTexts(const PhoneContact& onPhone)
{
    // A cut text is the start of the phone's text of that field: so long a
    // start names the field, whatever else was edited in it.
    const auto restore = [&](std::u16string ContactField::*text) {
        // Each phone field serves one held field per pass: with cutAt 4, two fields "Anna" take
        // "Annabel" and "Annamaria" in the phone's order, not the same text twice.
        std::vector<bool> taken(onPhone.fields.size());
        for (ContactField& f : fields) {
            std::u16string& held = f.*text;
            if (f.type == kTypePhoto || held.size() != cutAt)
                continue;
            for (std::size_t i = 0; i < onPhone.fields.size(); ++i) {
                const std::u16string& whole = onPhone.fields[i].*text;
                if (!taken[i] && onPhone.fields[i].type == f.type && whole.size() > held.size()
                    && whole.starts_with(held)) {
                    taken[i] = true;
                    held = whole;
                    break;
                }
            }
        }
    };
    if (cutAt == 0)
        return;
    restore(&ContactField::value);
    restore(&ContactField::label);
}

} // namespace engine
