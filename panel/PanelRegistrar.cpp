/*
 * Answers a client that asks for the panel's message queue. The request is split at its equals
 * signs, the session key is compared, and the queue name is then scrambled with a key that depends
 * on client and model and sent back as hex text. Each failed step gives no reply at all.
 */
#include "panel/PanelRegistrar.h"

#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"

#include <array>
#include <cstdio>
#include <random>
#include <vector>

namespace panel {

namespace {

// The codec's buffers hold 260 bytes.
constexpr std::size_t kScrambleBytes = 260;

// Keeps empty parts and trims blanks, so "A= B ==C" gives "A", "B", "" and "C". The result has at
// least one part even for empty text, which is why RegClientReply may read parts[0] unchecked.
std::vector<std::u16string> tokens(std::u16string_view text)
{
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(u'=', start);
        std::u16string_view token = text.substr(start, end == std::u16string_view::npos ? text.npos : end - start);
        while (!token.empty() && token.front() == u' ')
            token.remove_prefix(1);
        while (!token.empty() && token.back() == u' ')
            token.remove_suffix(1);
        out.emplace_back(token);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string eightBit(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

// Eight upper-case hex digits, padded with zeros: 255 gives "000000FF".
std::u16string MakeSessionKey()
{
    std::random_device random;
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(random()));
    return std::u16string(text, text + 8);
}

std::string MakeQueueBaseName(std::string_view productQueueName, unsigned tick)
{
    char tail[32];
    // The tick is written in hex: 4096 gives "_SYSMSGQUEUE_[1000]".
    std::snprintf(tail, sizeof tail, "_SYSMSGQUEUE_[%X]", tick);
    return std::string(productQueueName) + tail;
}

// Takes the client's first two characters and the model backwards: "PANEL" and "T100" give
// "PA001T". A shorter client name is used whole.
std::string RegistrationKey(std::u16string_view clientName, std::u16string_view model)
{
    std::u16string key(clientName.substr(0, 2));
    key.append(model.rbegin(), model.rend());
    return eightBit(key);
}

std::optional<std::u16string> RegClientReply(std::u16string_view request, std::u16string_view sessionKey,
    std::string_view fullQueueName, std::u16string_view model)
{
    const std::vector<std::u16string> parts = tokens(request);
    if (parts[0] != u"REG_CLIENT")
        return std::nullopt;
    const std::u16string client = parts.size() > 1 ? parts[1] : std::u16string();
    const std::u16string offered = parts.size() > 2 ? parts[2] : std::u16string();
    // A client without the key learns nothing, not even that a panel runs.
    if (offered.empty() || offered != sessionKey)
        return std::nullopt;
    // Counts the closing zero too, so it is scrambled with the name; a name of 40 characters gives
    // 41, and one above 259 is refused.
    const std::size_t count = fullQueueName.size() + 1;
    const auto encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
    if (!encode || count > kScrambleBytes)
        return std::nullopt;
    const std::string key = RegistrationKey(client, model);
    const std::string name(fullQueueName);
    std::array<char, kScrambleBytes> scrambled{};
    if (!encode(key.c_str(), name.c_str(), static_cast<int>(count), scrambled.data()))
        return std::nullopt;
    std::array<char16_t, kScrambleBytes * 3 + 1> hex{};
    HexadecimalToString(reinterpret_cast<const BYTE*>(scrambled.data()), static_cast<int>(count), hex.data(), true);
    char tail[16];
    std::snprintf(tail, sizeof tail, "=%d", static_cast<int>(count));
    // The reply has the form "R-REG_CLIENT=<hex>=41", where the last number is the count of
    // scrambled bytes.
    std::u16string reply = u"R-" + parts[0] + u"=" + std::u16string(hex.data());
    reply.append(tail, tail + std::char_traits<char>::length(tail));
    return reply;
}

} // namespace panel
