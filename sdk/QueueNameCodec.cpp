#include "sdk/QueueNameCodec.h"

#include "compat/win/Messages.h"
#include "compat/win/NamedObjects.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxString.h"
#include "sdk/Des.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr char16_t kSuiteRoot[] = u"Software\\Veltrax\\Verdigo";
constexpr std::uint8_t kDefaultKey1[8] = {0x13, 0x4f, 0xa2, 0x76, 0x91, 0x3d, 0xe0, 0x58};
constexpr std::uint8_t kDefaultKey2[8] = {0x2a, 0x61, 0xb5, 0x0e, 0xd9, 0x73, 0x8c, 0x45};

std::mutex& codecLock()
{
    static std::mutex lock;
    return lock;
}

// Kept between calls as the codec always kept it: a key that fails its
// parity check leaves the previous working key in place.
std::uint8_t g_workingKey[8] = {};

void readKey(CxRegSDK& settings, const char16_t* name, const std::uint8_t (&fallback)[8], std::uint8_t (&key)[8])
{
    // One byte of room more, so that a longer value shows as one.
    std::uint8_t value[9];
    if (settings.GetProfileBinary(kCodecSettingsSection, name, nullptr, value, sizeof value) == 8)
        std::memcpy(key, value, 8);
    else
        std::memcpy(key, fallback, 8);
}

void deriveWorkingKey()
{
    CxRegSDK settings(HKEY_CURRENT_USER, kSuiteRoot);
    std::uint8_t key1[8], key2[8];
    readKey(settings, u"Key1", kDefaultKey1, key1);
    readKey(settings, u"Key2", kDefaultKey2, key2);
    basalt::desDecryptBlock(key1, key2, g_workingKey);
}

bool validKeyText(const char* keyText)
{
    return keyText && ::strnlen(keyText, 8) == 8;
}

// DES in 8-bit cipher feedback, restarted every 8 output bytes from the key
// text's IV, the feedback byte's top bit forced, the byte order reversed.
// step(k, keystreamByte) handles output position k and returns the
// scrambled byte, which feeds the register on both sides.
template<class Step>
void run(const char* keyText, int length, Step&& step)
{
    std::uint8_t iv[8];
    for (int i = 0; i < 8; ++i)
        iv[i] = std::uint8_t(keyText[i]) | 0x80;
    for (int group = 0; group < length; group += 8) {
        const int width = std::min(8, length - group);
        std::uint8_t shift[8];
        std::memcpy(shift, iv, 8);
        std::uint8_t stream[8] = {};
        for (int j = 0; j < width; ++j) {
            const int k = group + j;
            basalt::desEncryptBlock(g_workingKey, shift, stream);
            const std::uint8_t feedback = step(k, stream[0]);
            std::memmove(shift, shift + 1, std::size_t(width - 1));
            shift[width - 1] = feedback | 0x80;
        }
    }
}

BOOL EncodeValue(const char* keyText, const void* input, int length, char* output)
{
    if (!validKeyText(keyText) || (length > 0 && (!input || !output)))
        return FALSE;
    std::lock_guard lock(codecLock());
    deriveWorkingKey();
    const auto* in = static_cast<const std::uint8_t*>(input);
    run(keyText, length, [&](int k, std::uint8_t stream) {
        const std::uint8_t out = in[length - 1 - k] ^ stream;
        output[k] = char(out);
        return out;
    });
    return TRUE;
}

BOOL DecodeValue(const char* keyText, const char* input, int length, void* output)
{
    if (!validKeyText(keyText) || (length > 0 && (!input || !output)))
        return FALSE;
    std::lock_guard lock(codecLock());
    deriveWorkingKey();
    auto* out = static_cast<std::uint8_t*>(output);
    run(keyText, length, [&](int k, std::uint8_t stream) {
        const std::uint8_t scrambled = std::uint8_t(input[k]);
        out[length - 1 - k] = scrambled ^ stream;
        return scrambled;
    });
    return TRUE;
}

// True when this process already holds the gate mutex of the given kind.
// Creating the mutex to ask, then closing it, removes it again when it was
// not there before.
bool holdsGate(CodecGate gate)
{
    bool existed = false;
    compat::NamedMutex probe = compat::NamedMutex::openOrCreate(CodecGateMutexName(gate), false, &existed);
    return probe.isValid() && existed;
}

} // namespace

std::u16string CodecGateMutexName(CodecGate gate, int pid)
{
    CxString name;
    name.Format(u"CX_IDKEY_FMT_%s_%d", gate == CodecGate::Encode ? u"CX_METHOD_TYPE+" : u"CX_METHOD_TYPE-", pid);
    return std::u16string(static_cast<const char16_t*>(name), std::size_t(name.GetLength()));
}

std::u16string CodecGateMutexName(CodecGate gate)
{
    return CodecGateMutexName(gate, int(compat::currentProcessId()));
}

std::uintptr_t GetEncodeValue()
{
    return holdsGate(CodecGate::Encode) ? reinterpret_cast<std::uintptr_t>(&EncodeValue) : 0;
}

std::uintptr_t GetDecodeValue()
{
    return holdsGate(CodecGate::Decode) ? reinterpret_cast<std::uintptr_t>(&DecodeValue) : 0;
}
