// The phone's contacts, accounts and groups as the engine's contact
// operations read and write them. Field types are the contact field types
// (0x0700 name, 0x0Bxx phone numbers, 0xFE50 photo: the value is a file
// path). Plain values; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

inline constexpr std::uint16_t kTypeName = 0x0700;
inline constexpr std::uint16_t kTypePhoto = 0xFE50;
// Contact flag bits that mark a changed picture on a modify.
inline constexpr std::uint32_t kContactPhotoChanged = 0x01 | 0x40;

struct ContactField
{
    std::uint16_t type = 0;
    std::u16string value;
    std::u16string label;
    std::uint32_t dataId = 0;
    bool preferred = false;

    bool operator==(const ContactField&) const = default;
};

struct PhoneContact
{
    std::uint32_t handle = 0;
    int memory = 0;
    std::uint32_t flags = 0;
    std::vector<ContactField> fields;
    // A value or label of this many units may be the start of a longer text
    // that the sender's record could not hold (0: nothing was cut).
    std::size_t cutAt = 0;

    bool hasField(std::uint16_t type) const;
    // The name field's value, else the first non-empty value.
    std::u16string displayName() const;
    // Replaces the name field (or adds one at the front).
    void setName(const std::u16string& name, std::uint32_t dataId);
    // Whether a value or label is as long as a cut one.
    bool mayBeCut() const;
    // Each value or label that may be cut takes the whole text of the field
    // of its kind on the phone that begins with it, so a write does not
    // shorten what the phone holds.
    void keepLongerTexts(const PhoneContact& onPhone);
};

struct PhoneAccount
{
    std::u16string handle; // the phone's id as lower-case hex
    std::u16string name;
    std::u16string type;
};

struct PhoneGroup
{
    std::u16string handle;
    std::u16string accountHandle;
    std::u16string name;
    std::uint32_t flags = 0;
};

} // namespace engine
