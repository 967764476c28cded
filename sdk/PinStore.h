// The pairing PIN as the suite keeps it: value AuthToken of the settings
// section ENGINE\Agent, the PIN's 8-bit text with its zero enciphered with
// DES (CBC, zero IV, PKCS#5 padding) under the first 8 bytes of the MD5
// digest of a key phrase. The phrase is the setting TokenKeyPhrase of the
// same section; without it, the suite's original phrase. The host's
// connection dialog writes through this class and the engine reads through
// it, so both always agree. The PIN is never logged. One thread at a time
// per object.
#pragma once

#include "basaltu_export.h"
#include "sdk/CxRegSDK.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace basalt {

class BASALTU_EXPORT PinStore
{
public:
    // A stored token of this many bytes or more is not read.
    static constexpr std::size_t kMaxToken = 512;
    static const std::array<std::uint8_t, 16> kDefaultKeyPhrase;

    // registryRoot is the suite's root under HKEY_CURRENT_USER.
    explicit PinStore(const char16_t* registryRoot);

    // The stored PIN; empty when none is stored or it does not decipher.
    // damaged, when given, tells a stored value that could not be used
    // (too long or not decipherable), for the caller's log line.
    std::string Read(bool* damaged = nullptr);
    // Enciphers and stores the PIN; false (the stored value untouched) when
    // it cannot be enciphered or stored.
    bool Write(const std::string& pin);
    // The key phrase setting: 1 to 255 bytes, else the default.
    std::vector<std::uint8_t> KeyPhrase();

private:
    CxRegSDK m_reg;
};

// In place, as the dialog's EncryptPin/DecryptPin: length holds the bytes
// in and gets the bytes out; size is the buffer's capacity. False (buffer
// and length untouched) when the result does not fit or does not decipher.
BASALTU_EXPORT bool EncryptPin(
    const std::vector<std::uint8_t>& keyPhrase, unsigned char* buffer, std::uint32_t& length, std::uint32_t size);
BASALTU_EXPORT bool DecryptPin(
    const std::vector<std::uint8_t>& keyPhrase, unsigned char* buffer, std::uint32_t& length);

} // namespace basalt
