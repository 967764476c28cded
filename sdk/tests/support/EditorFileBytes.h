// Editor files (MDF, ANF, XPE, XAN) built byte for byte from their layout,
// for the readers' tests and the fuzz corpus. XPE and XAN headers need the
// codec, so a process that builds them holds the codec's gate mutexes.
#pragma once

#include "compat/win/Messages.h"
#include "compat/win/NamedMutex.h"
#include "sdk/QueueNameCodec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace verdigo::test {

using Bytes = std::vector<std::uint8_t>;

inline void putU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putBlock(Bytes& out, const Bytes& block)
{
    putU32(out, static_cast<std::uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
}

// The archive's 8-bit string: a length byte, then the characters.
inline void putText8(Bytes& out, std::string_view text)
{
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The 16-bit form: 0xFF 0xFFFE, a length byte, then UTF-16LE units.
inline void putText16(Bytes& out, std::string_view text)
{
    out.insert(out.end(), {0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(text.size())});
    for (char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
}

inline Bytes mdfFile(std::uint32_t version, const Bytes& picture, bool wideText = false)
{
    Bytes out;
    putU32(out, version);
    if (wideText)
        putText16(out, "VX-Sketchery (MDF)");
    else
        putText8(out, "VX-Sketchery (MDF)");
    putBlock(out, picture);
    return out;
}

inline Bytes anfFile(const Bytes& preview, const Bytes& gif)
{
    Bytes out;
    putU32(out, 0x00080000);
    putText8(out, "VX-Motionsmith (ANF)");
    putBlock(out, preview);
    putBlock(out, gif);
    return out;
}

// The plain 48-byte header: type, version, tool text, data size, random.
inline Bytes plainHead(const char* type, std::uint32_t version, const char* tool, std::uint32_t dataSize)
{
    Bytes out(4, 0);
    std::memcpy(out.data(), type, std::strlen(type));
    putU32(out, version);
    Bytes toolField(32, 0);
    std::memcpy(toolField.data(), tool, std::strlen(tool));
    out.insert(out.end(), toolField.begin(), toolField.end());
    putU32(out, dataSize);
    putU32(out, 0x12345678);
    return out;
}

inline Bytes scramble(const Bytes& plain, const char* key)
{
    const auto encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
    Bytes out(plain.size());
    if (encode == nullptr
        || !encode(key, plain.data(), static_cast<int>(plain.size()), reinterpret_cast<char*>(out.data())))
        return {};
    return out;
}

inline constexpr char kXpeTestKey[] = "TintWork";
inline constexpr char kXanTestKey[] = "MotnSmth";

inline Bytes xpeFile(const Bytes& png, std::uint32_t version = 0x10021000)
{
    Bytes out = scramble(
        plainHead("XPE", version, "QEV-Tintwork (xPE)", static_cast<std::uint32_t>(png.size())), kXpeTestKey);
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

inline Bytes xanFile(const Bytes& png, const Bytes& gif, std::uint32_t version = 0x10021000)
{
    Bytes out = scramble(
        plainHead("XAN", version, "QEV-Motionsmith (xAN)", static_cast<std::uint32_t>(png.size())), kXanTestKey);
    out.insert(out.end(), png.begin(), png.end());
    putBlock(out, gif);
    return out;
}

// Holds both gate mutexes of the codec, as the suite's programs do.
class CodecGates
{
public:
    CodecGates()
        : m_encode(compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode)))
        , m_decode(compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Decode)))
    { }
    bool valid() const { return m_encode.isValid() && m_decode.isValid(); }

private:
    compat::NamedMutex m_encode;
    compat::NamedMutex m_decode;
};

} // namespace verdigo::test
