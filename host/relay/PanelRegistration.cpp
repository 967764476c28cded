/*
 * Obtains the engine queue's name from the launcher panel by a WM_COPYDATA exchange nested inside
 * a send. registerWith notes the panel's window and process, sets m_waiting and blocks in
 * SendMessageTimeout; the panel's own message arrives during that call and reaches onCopyData on
 * the same thread. There the reply is checked against the noted window and process, decoded with a
 * key built from the client and model names, and stored in m_queueName, which registerWith looks
 * at once the send returns.
 */
#include "host/relay/PanelRegistration.h"

#include "compat/commonry/Commonry.h"
#include "compat/win/Messages.h"
#include "compat/win/NamedMutex.h"
#include "compat/win/SharedMemory.h"
#include "sdk/CxLogMsg.h"
#include "sdk/NumberText.h"
#include "sdk/QueueNameCodec.h"

#include <array>
#include <cstring>

namespace relay {

namespace {

constexpr std::u16string_view kReplyWord = u"R-REG_CLIENT";

// Returns the field at a zero-based index between '=' signs: in "R-REG_CLIENT=A1B2=2", index 1 is
// "A1B2". Too few separators give an empty view, the same as an empty field. The view points into
// the caller's text.
std::u16string_view token(std::u16string_view text, std::size_t index)
{
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t at = text.find(u'=');
        if (at == std::u16string_view::npos)
            return {};
        text.remove_prefix(at + 1);
    }
    return text.substr(0, text.find(u'='));
}

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

HWND ReadPanelWindow()
{
    compat::SharedMemory block = compat::SharedMemory::openExisting(u"CX_MEM_Veltrax TL Panel");
    if (!block.data() || block.size() < 4)
        return nullptr;
    // The block holds the window id as four bytes, low byte first. Zero means that no window has
    // been entered.
    std::uint8_t bytes[4];
    std::memcpy(bytes, block.data(), 4);
    const DWORD id = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
    return id ? compat::handleFromId(id) : nullptr;
}

std::string RegKeyText(std::u16string_view clientName, std::u16string_view model)
{
    // Client "PLATFORM" and model "AB12" give "PL21BA". A character outside ASCII becomes one '?',
    // so the key keeps its length.
    std::u16string key(clientName.substr(0, 2));
    key.append(model.rbegin(), model.rend());
    std::string text;
    for (char16_t c : key)
        text.push_back(c < 0x80 ? char(c) : '?');
    return text;
}

std::optional<std::string> DecodeRegReply(std::u16string_view reply, const std::string& keyText)
{
    // Whatever follows the first NUL is ignored, since the sender's byte count may include the
    // terminator.
    reply = reply.substr(0, reply.find(u'\0'));
    if (trimmed(token(reply, 0)) != kReplyWord)
        return std::nullopt;
    const std::u16string hex(trimmed(token(reply, 1)));
    const std::u16string_view countText = trimmed(token(reply, 2));
    // Two digits a byte, a dash every second byte: more than that would not
    // fit the 260-byte buffer.
    if (hex.size() > kRegBufferBytes * 3 || countText.empty() || countText.size() > 4)
        return std::nullopt;
    // At most four digits got this far, so the value stays within 9999 and cannot overflow.
    int count = 0;
    for (char16_t c : countText) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        count = count * 10 + (c - u'0');
    }
    std::array<BYTE, kRegBufferBytes> scrambled{};
    const int bytes = StringToHexadecimal(hex.c_str(), scrambled.data(), int(scrambled.size()));
    // The count must stay inside the bytes the reply carried and leave the NUL.
    if (bytes <= 0 || count <= 0 || count > bytes || std::size_t(count) >= kRegBufferBytes)
        return std::nullopt;
    // A caller must hold the Decode gate by now, as onCopyData does.
    const auto decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
    if (!decode)
        return std::nullopt;
    // Zero-filled for strlen below: count is under 260, so a decoder that writes at most count
    // bytes leaves a terminator in place.
    std::array<char, kRegBufferBytes> plain{};
    if (!decode(keyText.c_str(), reinterpret_cast<const char*>(scrambled.data()), count, plain.data()))
        return std::nullopt;
    const std::size_t length = std::strlen(plain.data());
    // A spoilt reply (wrong key) decodes to noise: only a name ending in its
    // NUL within the count, of printable text, is a queue name.
    if (length == 0 || length >= std::size_t(count))
        return std::nullopt;
    // Bytes of 0x80 and above fail whether char is signed or not: as negatives they are below
    // 0x20, otherwise above 0x7E.
    for (std::size_t i = 0; i < length; ++i)
        if (plain[i] < 0x20 || plain[i] > 0x7E)
            return std::nullopt;
    return std::string(plain.data(), length);
}

PanelRegistration::PanelRegistration(HWND ownWindow, std::u16string sessionKey, std::u16string clientName)
    : m_own(ownWindow)
    , m_sessionKey(std::move(sessionKey))
    , m_clientName(std::move(clientName))
{ }

bool PanelRegistration::registerWith(HWND panel, std::chrono::milliseconds deadline)
{
    if (!panel || !IsWindow(panel))
        return false;
    DWORD process = 0;
    if (!GetWindowThreadProcessId(panel, &process) || !process)
        return false;
    m_panel = panel;
    m_panelProcess = process;
    std::u16string request = u"REG_CLIENT=" + m_clientName + u"=" + m_sessionKey;
    // The size is in bytes and includes the terminator: 10 units are sent as 22 bytes.
    COPYDATASTRUCT data{0, DWORD((request.size() + 1) * 2), request.data()};
    // Must be set before the send, because onCopyData runs inside it and refuses messages while
    // this is false.
    m_waiting = true;
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeout(panel, WM_COPYDATA, reinterpret_cast<WPARAM>(m_own),
        reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, UINT(deadline.count()), &result);
    m_waiting = false;
    if (!sent && g_pDbgUI)
        g_pDbgUI->LogMsg(u"registration: the panel did not answer in time\n");
    // The name arrives through onCopyData and not through result, so a send that timed out may
    // still have brought one.
    return !m_queueName.empty();
}

bool PanelRegistration::onCopyData(HWND sender, const COPYDATASTRUCT* data)
{
    // Only the panel, while our request waits, and only from its own process.
    if (!m_waiting || !m_panel || sender != m_panel || compat::sendingProcessId() != m_panelProcess || !data
        || !data->lpData || data->cbData < 2)
        return false;
    // The cap is 1040 units. The longest reply without padding that DecodeRegReply accepts is 13 +
    // 780 + 1 + 4 = 798 units, so the cap does not cut it.
    const std::size_t units = std::min<std::size_t>(data->cbData / 2, kRegBufferBytes * 4);
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data->lpData, units * 2);
    std::string key = RegKeyText(m_clientName, g_szTL_Model.str().c_str());
    std::optional<std::string> name;
    {
        // The decode routine is handed out only while this process holds its gate.
        compat::NamedMutex held = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Decode));
        name = DecodeRegReply(text, key);
    }
    // m_waiting stays set here, so another message from the panel during the same send can still
    // succeed.
    if (!name)
        return false;
    // Widening unit by unit is correct because DecodeRegReply lets only printable ASCII through.
    m_queueName.assign(name->begin(), name->end());
    return true;
}

} // namespace relay
