// A made-up phone for demos and tests: identity, battery and signal,
// accounts, groups, N contacts with numbers, e-mails, addresses, notes and
// some photos, and a storage folder with the usual top folders. Same N,
// same phone.
#pragma once

#include <string>

namespace agent {

class PhoneImage;

// Fills an image that holds no contacts yet; false with error otherwise.
bool makeSamplePhone(PhoneImage& image, int contacts, std::string& error);

} // namespace agent
