// The conversions between a PC entry's numbered fields and a phone contact,
// both ways, as the field map says, with the pictures the PC store hands over
// turned into thumbnails for the phone. One thread at a time per object.
#pragma once

#include "datamodel/CPersonalInfo.h"
#include "sync/Bookmesh/engine/FieldMap.h"
#include "sync/Bookmesh/engine/PcStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace bookmesh {

// The PC stores' empty date, 4501-01-01, as the date fields carry it.
inline constexpr char16_t kNoDateText[] = u"4501-01-01";
inline constexpr CINFO_TYPE kPictureType = 0xFE50;

struct ConversionSettings
{
    std::filesystem::path syncDir; // the pictures the PC store hands over
    std::filesystem::path thumbDir; // the thumbnails sent to the phone
    std::uint32_t capFlags = 0; // bit 0: new contacts go to the handset memory
    int version = 11; // the PC store's version; 11 without Outlook
};

class ContactConversion
{
public:
    ContactConversion(const FieldMap& map, ConversionSettings settings);

    // Writes the PC entry into contact. False when a picture could not be
    // made into a thumbnail: the contact is then half converted, so callers
    // convert a copy.
    bool PcToPhone(CPersonalInfo& contact, const CPcFieldArray& fields, bool pictures) const;
    void PhoneToPc(CPcFieldArray& fields, const CPersonalInfo& contact) const;
    // GetCheckSum of the entry converted into an empty contact; nothing when
    // its picture could not be converted.
    std::optional<DWORD> PcChecksum(const CPcFieldArray& fields) const;

    // The thumbnail of the picture named by field 74: only its base name
    // counts, so it never leaves the two folders. Written only when missing
    // or older than the picture. Nothing when the name or picture is unusable.
    std::optional<std::filesystem::path> Thumbnail(std::u16string_view pictureName) const;

    const FieldMap& Map() const { return m_map; }
    const ConversionSettings& Settings() const { return m_settings; }

private:
    const FieldMap& m_map;
    ConversionSettings m_settings;
};

} // namespace bookmesh
