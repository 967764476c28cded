// End-to-end checks of the phone book: the agent's own phone image read
// back as the PC keeps its texts, and a stored contact compared field by
// field with the phone's. Shared by the end-to-end tests of the module.
#pragma once

#include "agent/PhoneImage.h"
#include "datamodel/CPersonalInfo.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace rolodeck::test {

inline constexpr std::uint16_t kNameElement = 0x0700;
inline constexpr std::uint16_t kGivenNameElement = 0x0701;
inline constexpr std::uint16_t kPhotoElement = 0xFE50;

// The text of an agent element as the PC keeps it: line breaks as CR LF,
// the label after the first 0x00.
void splitText(const std::vector<std::uint8_t>& data, std::u16string& value, std::u16string& label);
std::u16string elementValue(const agent::ContactElement& element);

// A phone number as a contact record of this process keeps it: only the
// valid phone characters pass. Those are what the engine last set for the
// connected phone, or, with no engine about, the initial set, which keeps
// no spaces.
std::u16string asStoredPhone(std::uint16_t type, const std::u16string& number);

// Every contact of the phone image by handle; empty with a failure when
// the image cannot be read.
std::map<std::uint32_t, agent::Contact> readPhone(const std::filesystem::path& image);

// Everything the agent holds of one contact, compared with the stored one;
// its photo must be a thumbnail in thumbFolder.
void expectSameContact(const agent::Contact& phone, CPersonalInfo stored, const std::filesystem::path& thumbFolder);

} // namespace rolodeck::test
