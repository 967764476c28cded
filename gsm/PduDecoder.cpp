/*
 * Turns SMS PDUs into messages, joining long ones from their segments. AddSource copies a PDU,
 * reads its facts through parsePdu and files it with the singles or in the CLongSmBox of its
 * sender, reference and segment count. Each Convert takes one single, or else one box that is
 * ready, out of the lists and runs _Decode over it in segment order; _ConstructContent then splits
 * every segment into text runs and objects, and _DecodeServiceMessage replaces a port item by a
 * more exact kind. Between segments m_carry holds half a character, so Convert clears it at the
 * start and flushes it at the end.
 */
#include "gsm/PduDecoder.h"

#include "compat/win/TextCodec.h"
#include "gsm/AgentSettings.h"
#include "gsm/AppService.h"
#include "gsm/MmsNotify.h"
#include "gsm/Provisioning.h"
#include "gsm/ServiceItems.h"

#include "gsm/Results.h"
#include <string_view>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <set>

namespace Briefpost {

namespace {

// A box is expired once more than this has passed since its last part, that is from 90000 ms on.
constexpr std::int64_t kPartWaitMs = 89999;

// The steady clock does not jump when the system time is set, so such a change neither expires a
// box nor keeps it waiting.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The facts of one PDU, every offset checked against its size.
struct Parsed
{
    bool deliver = false;
    bool header = false;
    std::string centre;
    std::string address;
    bool addressOk = true;
    int scheme = 0;
    // stamp and userData point into the PDU's own buffer and are good only as long as that buffer
    // is. stamp stays null for a PDU that is not a deliver.
    const unsigned char* stamp = nullptr;
    // Counted in septets for 7-bit text and in octets otherwise. It is taken as sent, so _Decode
    // limits it by userBytes.
    int udl = 0;
    const unsigned char* userData = nullptr;
    int userBytes = 0;
};

std::string digitsOf(const unsigned char* p, int octets, int digits, unsigned char type)
{
    std::string out;
    if (((type >> 4) & 7) == 1) {
        out.push_back('+');
    }
    // Each octet holds two digits, the low half first, and a high half of 0xF is filler: 21 F3
    // with three digits gives "123".
    for (int i = 0; i < octets && static_cast<int>(out.size()) < digits + 1; ++i) {
        const int low = p[i] & 0x0F;
        const int high = p[i] >> 4;
        out += std::to_string(low);
        if (high != 0xF) {
            out += std::to_string(high);
        }
    }
    return out;
}

int parsePdu(const unsigned char* data, int size, Parsed* out)
{
    if (!data || size < 1) {
        return kErrNoAnswer;
    }
    int at = 0;
    const int scLength = data[0];
    // The length octet counts the type octet and the digits but not itself. Zero is valid and
    // leaves the centre empty.
    if (scLength & 0x80 || 1 + scLength > size) {
        return kErrNoAnswer;
    }
    if (scLength >= 2) {
        out->centre = digitsOf(data + 2, scLength - 1, 2 * (scLength - 1), data[1]);
    }
    at = 1 + scLength;
    if (at >= size) {
        return kErrNoAnswer;
    }
    const unsigned char first = data[at++];
    // The low two bits tell the kind of PDU: 0 is a deliver, 1 a submit, and the rest are refused
    // because their fields lie differently.
    const int type = first & 0x03;
    if (type != 0 && type != 1) {
        return kErrNotSupported;
    }
    out->deliver = type == 0;
    out->header = (first & 0x40) != 0;
    if (!out->deliver) {
        ++at; // message reference
    }
    if (at + 2 > size) {
        return kErrNoAnswer;
    }
    // The length counts digits, not octets: 11 digits take (11 + 1) / 2 = 6 octets.
    const int digits = data[at];
    const unsigned char addressType = data[at + 1];
    const int addressOctets = (digits + 1) / 2;
    if (at + 2 + addressOctets > size) {
        return kErrNoAnswer;
    }
    if (((addressType >> 4) & 7) == 5) {
        out->address.clear(); // alphanumeric: no number
    } else {
        out->address = digitsOf(data + at + 2, addressOctets, digits, addressType);
    }
    at += 2 + addressOctets;
    if (at + 2 > size) {
        return kErrNoAnswer;
    }
    ++at; // protocol identifier
    out->scheme = data[at++];
    if (out->deliver) {
        // Checked here because _Decode reads the stamp later without a check of its own.
        if (at + 7 > size) {
            return kErrNoAnswer;
        }
        out->stamp = data + at;
        at += 7;
    } else {
        // A submit has a validity period in place of the stamp: nothing for format 0, one octet
        // for 2 and seven for the others. The check of at below catches one that runs past the
        // end.
        const int format = (first >> 3) & 3;
        at += format == 0 ? 0 : format == 2 ? 1 : 7;
    }
    // Only 0x00 to 0x3F and 0xF0 to 0xFF get through. In both ranges bits 2 and 3 give the codec,
    // which codecOf relies on.
    if (out->scheme >= 0x40 && out->scheme <= 0xEF) {
        return kErrNotSupported;
    }
    if (at >= size) {
        return kErrNoAnswer;
    }
    out->udl = data[at++];
    out->userData = data + at;
    out->userBytes = size - at;
    return kOk;
}

int codecOf(int scheme)
{
    return (scheme >> 2) & 3;
}

} // namespace

// Returns the first element with this id, pointing at the id octet, so [1] is its length and its
// data starts at [2]. In 05 00 03 2A 02 01 the id 0x00 is found at offset 1. The caller must make
// sure that header[0] + 1 octets can be read.
const unsigned char* FindInfoElement(const unsigned char* header, int id)
{
    if (!header) {
        return nullptr;
    }
    const int length = header[0];
    int at = 1;
    while (at + 1 <= length) {
        const int elementLength = header[at + 1];
        if (at + 2 + elementLength > length + 1) {
            return nullptr; // runs past the header
        }
        if (header[at] == id) {
            return header + at;
        }
        at += 2 + elementLength;
    }
    return nullptr;
}

// -- CLongSmBox

CLongSmBox::CLongSmBox(int reference, int segments, const char* sender, DecoderClock clock)
    : m_reference(reference)
    , m_segments(segments)
    , m_sender(sender ? sender : "")
    , m_clock(std::move(clock))
{ }

CLongSmBox::~CLongSmBox()
{
    m_parts.RemoveAll();
}

std::int64_t CLongSmBox::now() const
{
    return m_clock ? m_clock() : steadyMs();
}

// Keeps the parts in ascending segment order, with repeats next to each other as they arrived;
// Convert walks the list once and depends on that. segment must be the PDU's own current segment
// number, because later calls compare against that.
int CLongSmBox::AddPart(int segment, CSmPDU*& pdu)
{
    POSITION before = nullptr;
    for (POSITION pos = m_parts.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        const CSmPDU* part = m_parts.GetNext(pos);
        if (part->GetCurrentSegmentId() > segment) {
            before = here;
            break;
        }
    }
    if (before) {
        // The list takes the PDU over, and the caller's pointer is nulled below so that it is not
        // deleted twice.
        m_parts.InsertBefore(before, pdu, 0, true);
    } else {
        m_parts.AddTail(pdu, 0, true);
    }
    pdu = nullptr;
    // Each part restarts the wait, a repeat included.
    m_lastPart = now();
    return kOk;
}

bool CLongSmBox::CanAssemble() const
{
    if (m_parts.IsEmpty()) {
        return false;
    }
    // Distinct numbers are counted, so parts 1, 1 and 2 of three do not make a complete message.
    std::set<int> numbers;
    for (POSITION pos = m_parts.GetHeadPosition(); pos;) {
        numbers.insert(m_parts.GetNext(pos)->GetCurrentSegmentId());
    }
    // AddSource lets in only numbers from 1 to the segment count, so enough distinct ones means
    // that all are there. An expired box is ready too, with its gaps.
    return static_cast<int>(numbers.size()) >= m_segments || IsExpired();
}

bool CLongSmBox::IsExpired() const
{
    return now() - m_lastPart > kPartWaitMs;
}

void CLongSmBox::Reset()
{
    m_lastPart = 0;
    m_reference = 0;
    m_segments = 1;
    m_parts.RemoveAll();
}

// -- CSmPduDecoder

CSmPduDecoder::CSmPduDecoder() = default;

CSmPduDecoder::~CSmPduDecoder()
{
    Reset();
}

// m_carry needs no clearing here, since Convert starts by emptying it.
void CSmPduDecoder::Reset()
{
    m_waiting = true;
    m_working.Reset();
    m_singles.RemoveAll();
    m_boxes.RemoveAll();
}

// Every box is counted, also one that still waits for parts. Either pointer may be null.
void CSmPduDecoder::GetMsgWaitingCount(int* singles, int* boxes) const
{
    if (singles) {
        *singles = m_singles.GetCount();
    }
    if (boxes) {
        *boxes = m_boxes.GetCount();
    }
}

int CSmPduDecoder::_DecodePduInfo()
{
    Parsed parsed;
    const int result = parsePdu(m_working.GetPDU().GetData(), static_cast<int>(m_working.GetPDU().GetSize()), &parsed);
    if (result != kOk) {
        return result;
    }
    // For a submit this is the recipient, so sent segments are grouped by the number they went to.
    m_workingSender = parsed.address;
    m_working.SetTextCodec(static_cast<ESmCodec>(codecOf(parsed.scheme)));
    // These are the values of a single message; they stay unless a believable concatenation
    // element follows.
    m_working.SetMessageId(0);
    m_working.SetSegments(1);
    m_working.SetCurrentSegmentId(1);
    // The header must lie wholly inside the user data before FindInfoElement may walk it.
    if (parsed.header && parsed.userBytes >= 1 && parsed.userData[0] + 1 <= parsed.userBytes) {
        int reference = -1;
        int segments = 0;
        int segment = 0;
        if (const unsigned char* e = FindInfoElement(parsed.userData, 0x00); e && e[1] == 3) {
            reference = e[2];
            segments = e[3];
            segment = e[4];
        } else if (const unsigned char* e16 = FindInfoElement(parsed.userData, 0x08); e16 && e16[1] == 4) {
            // The reference is 16 bits wide here, high octet first: 12 34 gives 0x1234. This form
            // is looked for only when there is no 8-bit one of the right length.
            reference = (e16[2] << 8) | e16[3];
            segments = e16[4];
            segment = e16[5];
        }
        // A concatenation element that cannot be true leaves a single message.
        if (reference >= 0 && segments >= 2 && segment >= 1 && segment <= segments) {
            m_working.SetMessageId(reference);
            m_working.SetSegments(segments);
            m_working.SetCurrentSegmentId(segment);
        }
    }
    return kOk;
}

CLongSmBox* CSmPduDecoder::_FindLongSmBox(const std::string& sender, int reference, int segments)
{
    for (POSITION pos = m_boxes.GetHeadPosition(); pos;) {
        CLongSmBox* box = m_boxes.GetNext(pos);
        // All three must agree, because a reference is a small number that different senders use
        // at the same time.
        if (box->GetMessageId() == reference && box->GetMaxSegments() == segments && box->GetSender() == sender) {
            return box;
        }
    }
    return nullptr;
}

// The caller keeps its PDU; the decoder stores a copy. A PDU that cannot be parsed is refused
// before the lists are touched.
int CSmPduDecoder::AddSource(const CSmPDU* pdu)
{
    if (!pdu) {
        return kErrBadArgument;
    }
    m_working = *pdu;
    const int result = _DecodePduInfo();
    if (result != kOk) {
        return result;
    }
    // Copied only after _DecodePduInfo, so that the copy carries the reference and segment numbers
    // just set.
    CSmPDU* copy = CSmPDU::New(&m_working);
    if (!copy) {
        return kErrNoMemory;
    }
    if (m_working.GetSegments() <= 1) {
        m_singles.AddTail(copy, 0, true);
        return kOk;
    }
    CLongSmBox* box = _FindLongSmBox(m_workingSender, m_working.GetMessageId(), m_working.GetSegments());
    // A part that comes after its box was converted finds none and opens a new one.
    if (!box) {
        box = new (std::nothrow)
            CLongSmBox(m_working.GetMessageId(), m_working.GetSegments(), m_workingSender.c_str(), m_clock);
        if (!box) {
            delete copy;
            return kErrNoMemory;
        }
        m_boxes.AddTail(box, 0, true);
    }
    return box->AddPart(copy->GetCurrentSegmentId(), copy);
}

bool CSmPduDecoder::IsConvertible() const
{
    if (!m_singles.IsEmpty()) {
        return true;
    }
    if (m_boxes.IsEmpty()) {
        return false;
    }
    // When the decoder is not waiting, any box will do, complete or not.
    if (!m_waiting) {
        return true;
    }
    for (POSITION pos = m_boxes.GetHeadPosition(); pos;) {
        if (m_boxes.GetNext(pos)->CanAssemble()) {
            return true;
        }
    }
    return false;
}

int CSmPduDecoder::Convert(CSmMessage* message)
{
    if (!message) {
        return kErrBadArgument;
    }
    message->Reset(false);
    m_carry.clear();
    if (!IsConvertible()) {
        return kNothingToConvert;
    }
    if (!m_singles.IsEmpty()) {
        // The PDU leaves the list before it is decoded and is deleted on return, so one that fails
        // cannot block those behind it.
        std::unique_ptr<CSmPDU> pdu(m_singles.RemoveHead());
        const int result = _Decode(message, pdu.get());
        flushCarry(message);
        if (result == kOk && message->IsServiceMessage()) {
            return _DecodeServiceMessage(message);
        }
        return result;
    }
    POSITION chosen = nullptr;
    for (POSITION pos = m_boxes.GetHeadPosition(); pos;) {
        const POSITION here = pos;
        // GetNext moves pos, hence the copy in here. When not waiting, GetNext is skipped, which
        // is harmless because the loop ends at once with the first box.
        if (!m_waiting || m_boxes.GetNext(pos)->CanAssemble()) {
            chosen = here;
            break;
        }
    }
    std::unique_ptr<CLongSmBox> box(m_boxes.RemoveAt(chosen));
    if (!box) {
        return kNothingToConvert;
    }
    CxTypedPtrList<CSmPDU*>& parts = box->GetList();
    POSITION pos = parts.GetHeadPosition();
    int result = kOk;
    // A repeat of a part already decoded is not decoded again, but its
    // slot is the message's too: whoever deletes the message deletes it.
    const auto keepRepeat = [message](const CSmPDU* repeat) {
        for (int i = 0; i < message->GetHandleCount(); ++i) {
            if (message->GetHandle(i) == repeat->GetHandle()) {
                return;
            }
        }
        message->AddHandle(repeat->GetHandle());
    };
    // Walks the numbers and the sorted parts side by side. With parts 1, 1 and 3 of three, the
    // first 1 is decoded, the second is kept as a repeat on the way to 2, the missing 2 becomes a
    // gap, and 3 is decoded.
    for (int segment = 1; segment <= box->GetMaxSegments(); ++segment) {
        while (pos && parts.GetAt(pos)->GetCurrentSegmentId() < segment) {
            keepRepeat(parts.GetNext(pos));
        }
        if (pos && parts.GetAt(pos)->GetCurrentSegmentId() == segment) {
            const int partResult = _Decode(message, parts.GetNext(pos));
            // One bad part does not stop the others; the first error is remembered.
            if (partResult != kOk && result == kOk) {
                result = partResult;
            }
        } else {
            _Decode(message, nullptr);
        }
    }
    // What is left are repeats of the last segment, which no higher number has moved past.
    while (pos) {
        keepRepeat(parts.GetNext(pos));
    }
    flushCarry(message);
    // A message with gaps goes this way too, and gets kErrIncomplete there while its body keeps
    // the texts and gap marks.
    if (message->IsServiceMessage() || !message->GetBody().IsIntegrity()) {
        return _DecodeServiceMessage(message);
    }
    return result == kErrBadAddress ? result : kOk;
}

int CSmPduDecoder::_DecodeServiceMessage(CSmMessage* message)
{
    CSmContent& body = message->GetBody();
    if (!body.IsIntegrity()) {
        return kErrIncomplete;
    }
    // port and data both belong to an item of the body, so neither may be used after body.Reset().
    // That is why each branch builds and decodes its new item first.
    auto* port = static_cast<CSmAppService*>(body.GetItem(ObjAnyPort, 0));
    if (!port) {
        return kErrNoAnswer;
    }
    const CBuffer& data = port->GetAppData();
    const unsigned size = data.GetSize();
    // The size test comes before the octets are read, here and in the tests below. A payload could
    // match both this pattern and the 0xAE one further down, and then this one wins.
    if (port->GetDestinationPort() == 2948 && size >= 10 && data[1] == 0x06 && data[5] == 0xB6) {
        auto provisioning = std::make_unique<CSmOmaWapProvisioning>(*port);
        if (!provisioning->DecodeAppData()) {
            return kErrNotSupported;
        }
        // The provisioning item replaces everything the body held.
        body.Reset();
        body.GetItems().AddTail(provisioning.release(), 0, true);
        return kOk;
    }
    if (port->GetDestinationPort() == 2948 && size >= 8 && std::memcmp(data.GetData() + 3, "appl", 4) == 0) {
        auto notification = std::make_unique<CSmMmsNotify>(*port);
        if (!notification->DecodeAppData()) {
            return kErrNotSupported; // not a notification: the raw item stays
        }
        body.Reset();
        body.GetItems().AddTail(notification.release(), 0, true);
        return kOk;
    }
    std::unique_ptr<CSmAppService> kind;
    // Only the first 48 octets are searched. The bookmark type has 40 characters, so it must begin
    // at offset 8 or earlier.
    const std::string_view head(reinterpret_cast<const char*>(data.GetData()), size < 48 ? size : 48);
    if (port->GetDestinationPort() == 2948 && size > 4 && data[1] == 0x06 && data[2] == 1 && data[3] == 0xAE) {
        kind = std::make_unique<CSmOtaWapPushSi>(*port);
    } else if (port->GetDestinationPort() == 49999
        && (head.find("application/x-wap-prov.browser-bookmarks") != std::string_view::npos
            || head.find("application/x-wap-prov.browser-settings") != std::string_view::npos)) {
        kind = std::make_unique<CSmOtaWapSetting>(*port);
    }
    if (!kind) {
        // Other kinds keep the generic item with its raw payload.
        return kErrNotSupported;
    }
    // Unlike in the two cases above, the item takes its place in the body whatever this call
    // returns.
    kind->DecodeAppData();
    body.Reset();
    body.GetItems().AddTail(kind.release(), 0, true);
    return kOk;
}

// Adds one segment to the message; a null pdu stands for a missing one. Address, centre, time and
// class are overwritten by each segment, so the last one decoded decides them.
int CSmPduDecoder::_Decode(CSmMessage* message, const CSmPDU* pdu)
{
    if (!pdu) {
        CSmText gap;
        if (IsLocaleFree()) {
            gap.SetData(u"{...}", -1);
        } else {
            gap.SetData("{...}", -1);
        }
        // A half character waiting from the segment before can no longer be completed across the
        // gap, so it is placed in front of the mark.
        flushCarry(message);
        _ConstructContent(message, nullptr, gap, Codec7Bit);
        message->GetBody().SetIntegrity(false);
        return kOk;
    }
    // Recorded before parsing, so that the slot of a PDU that fails is still known to the message.
    message->AddHandle(pdu->GetHandle());
    if (message->GetRwState() == StatNone) {
        message->SetRwState(pdu->GetStat());
    }
    Parsed parsed;
    const int result = parsePdu(pdu->GetPDU().GetData(), static_cast<int>(pdu->GetPDU().GetSize()), &parsed);
    if (result != kOk) {
        return result;
    }
    message->SetServiceCenter(parsed.centre.c_str());
    if (parsed.deliver) {
        message->SetSender(parsed.address.c_str());
        const unsigned char* s = parsed.stamp;
        // Stamp digits are stored swapped: 0x42 is 2 * 10 + 4 = 24, and as a year it gives tm_year
        // 124, which is 2024.
        auto bcd = [](unsigned char b) { return (b & 0x0F) * 10 + (b >> 4); };
        std::tm when{};
        when.tm_year = 100 + bcd(s[0]);
        when.tm_mon = bcd(s[1]) - 1;
        when.tm_mday = bcd(s[2]);
        when.tm_hour = bcd(s[3]);
        when.tm_min = bcd(s[4]);
        when.tm_sec = bcd(s[5]);
        when.tm_isdst = 0;
        const std::time_t t = std::mktime(&when);
        // mktime reports a time it cannot represent as -1, which is stored as 0.
        message->SetTime(t == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(t));
    } else {
        message->SetRecipient(parsed.address.c_str());
    }
    const int scheme = parsed.scheme;
    // From 0xF0 on, the low two bits are always a class; below that only when 0x10 is set: 0x11
    // gives class 1, 0x01 gives ClassNone.
    if (scheme >= 0xF0) {
        message->SetMessageClass(static_cast<ESmClass>(scheme & 3));
    } else {
        message->SetMessageClass((scheme & 0x10) ? static_cast<ESmClass>(scheme & 3) : ClassNone);
    }
    const int codec = codecOf(scheme) == 3 ? Codec8Bit : codecOf(scheme);
    int udl = parsed.udl > 160 ? 0 : parsed.udl;
    const unsigned char* text = parsed.userData;
    int bytes = parsed.userBytes;
    const unsigned char* header = nullptr;
    int fill = 0;
    if (parsed.header && bytes >= 1) {
        // The length octet does not count itself, hence the + 1.
        const int h = parsed.userData[0] + 1;
        if (h > bytes || h > 140) {
            return kErrNoAnswer;
        }
        header = parsed.userData;
        if (codec == Codec7Bit) {
            // Text starts on a septet boundary after the header. A header of 6 octets has 48 bits,
            // so it takes (48 + 6) / 7 = 7 septets with 1 fill bit, and a length of 160 leaves 153
            // for the text.
            const int septets = (h * 8 + 6) / 7;
            fill = (7 - (h * 8) % 7) % 7;
            udl = udl > septets ? udl - septets : 0;
        } else {
            udl = udl > h ? udl - h : 0;
        }
        text += h;
        bytes -= h;
    }
    CSmText decoded;
    if (codec == Codec7Bit) {
        // No more septets than the bytes hold.
        const int available = (bytes * 8 - fill) / 7;
        const int septets = udl < available ? udl : (available > 0 ? available : 0);
        decoded.Decoder(Codec7Bit, text, bytes, fill, septets);
    } else if (codec == CodecUcs2 && header && header[0] != 0 && header[0] < 139) {
        // Kept in UTF-16 until the texts are placed: a character the sender
        // split between two segments is joined again there.
        const int octets = std::min({udl, bytes, 140});
        std::u16string wide;
        // Two octets make one unit, high octet first; a single octet at the end is dropped.
        for (int i = 0; i + 1 < octets; i += 2) {
            wide.push_back(static_cast<char16_t>((text[i] << 8) | text[i + 1]));
        }
        decoded.SetData(wide.c_str(), static_cast<int>(wide.size()));
    } else {
        decoded.Decoder(codec, text, udl < bytes ? udl : bytes, 0, 0);
    }
    return _ConstructContent(message, header, decoded, codec);
}

int CSmPduDecoder::_ConstructContent(CSmMessage* message, const unsigned char* header, const CSmText& text, int codec)
{
    CSmContent& body = message->GetBody();
    // In these cases the text does not pass through _ArrangeObjAndText, which would put the
    // carried half in front, so it has to be placed before anything of this segment.
    if (!header || header[0] == 0 || header[0] >= 139 || codec == Codec8Bit) {
        flushCarry(message);
    }
    if (!header || header[0] == 0 || header[0] >= 139) {
        if (text.GetLength() > 0) {
            // With true as its second argument AddItem does not take the object over, so the clone
            // is still deleted here.
            std::unique_ptr<CSmMedia> copy(text.Clone());
            body.AddItem(copy.get(), true, true);
        }
        return kOk;
    }
    const unsigned char* cursor = header + 1;
    const unsigned char* const end = header + 1 + header[0];
    if (codec == Codec8Bit) {
        // Binary data: only the port item counts; its payload runs on over
        // every segment.
        const std::string bytes = text.Narrow();
        bool consumed = false;
        while (cursor + 2 <= end) {
            std::unique_ptr<CSmMedia> item(_CreateSmObjectFromUserData(cursor, end));
            // Elements that are not a port are deleted by the unique_ptr; the cursor has already
            // moved past them.
            if (!item || !item->IsPort()) {
                continue;
            }
            auto* existing = static_cast<CSmAppService*>(body.GetItem(ObjAnyPort, 0));
            const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
            // The first segment with a port creates the item and later ones append to it. The
            // payload is therefore in order only because Convert decodes the segments in order.
            if (existing) {
                existing->GetAppData().Append(data, static_cast<unsigned>(bytes.size()));
            } else {
                auto* service = static_cast<CSmAppService*>(item.get());
                service->GetAppData().Copy(data, static_cast<unsigned>(bytes.size()));
                // Added as it came: no payload text is made from it.
                if (body.GetItems().AddTail(service, 0, true)) {
                    // The body owns the item from here; had the add failed, the unique_ptr would
                    // delete it.
                    item.release();
                }
            }
            consumed = true;
        }
        if (!consumed && !bytes.empty()) {
            // 8-bit data without a port: kept as it came rather than lost.
            std::unique_ptr<CSmMedia> copy(text.Clone());
            body.AddItem(copy.get(), true, true);
        }
        return kOk;
    }
    std::u16string wide = text.Wide();
    if (wide.size() > 160) {
        wide.resize(160);
    }
    // Counts the UTF-16 units of this segment already in the body. Item positions are measured in
    // the same units, from the start of the segment.
    int placed = 0;
    while (cursor + 2 <= end) {
        CSmMedia* item = _CreateSmObjectFromUserData(cursor, end);
        if (item) {
            _ArrangeObjAndText(message, item, wide, placed);
        }
    }
    // The call without an item places the text behind the last object, or all of it if there was
    // none.
    _ArrangeObjAndText(message, nullptr, wide, placed);
    return kOk;
}

// Reads one element and moves cursor past it, or returns null when it is unknown, broken or runs
// beyond end. An _IeDecoder that returns an item must have moved cursor itself, since both callers
// loop until it reaches end.
CSmMedia* CSmPduDecoder::_CreateSmObjectFromUserData(const unsigned char*& cursor, const unsigned char* end)
{
    const unsigned char* start = cursor;
    const int id = cursor[0];
    const int length = cursor[1];
    CSmMedia* item = nullptr;
    if (cursor + 2 + length <= end) {
        switch (id) {
        case 0x0A:
            item = CSmTextFormat::_IeDecoder(cursor, end);
            break;
        case 0x0B:
        case 0x0C:
            item = CSmSound::_IeDecoder(cursor, end);
            break;
        case 0x10:
        case 0x11:
        case 0x12:
            item = CSmPicture::_IeDecoder(cursor, end);
            break;
        case 0x0D:
            item = CSmAnimation::_IeDecoder(cursor, end);
            break;
        case 0x04:
        case 0x05:
            item = CSmAppService::_IeDecoder(cursor, end);
            break;
        default:
            break;
        }
    }
    if (!item) {
        // Counted from start, because a decoder that failed may have moved cursor already. An
        // unused 00 03 2A 02 01 is skipped as 5 octets, and never beyond end.
        cursor = start + 2 + length;
        if (cursor > end) {
            cursor = end;
        }
    }
    return item;
}

// Places the text in front of the item and then the item: with "Hello world" and an item at
// position 5, "Hello" goes in, then the item, and " world" with a later call. Takes ownership of
// item.
void CSmPduDecoder::_ArrangeObjAndText(CSmMessage* message, CSmMedia* item, const std::u16string& text, int& placed)
{
    CSmContent& body = message->GetBody();
    const int length = static_cast<int>(text.size());
    auto addText = [&](int from, int to) {
        if (to <= from) {
            return;
        }
        std::u16string piece
            = m_carry + text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        m_carry.clear();
        // A high half that ends the segment waits for the next segment's
        // low half.
        if (to == length && piece.back() >= 0xD800 && piece.back() <= 0xDBFF) {
            m_carry = piece.back();
            piece.pop_back();
        }
        addTextRun(message, piece);
    };
    if (!item) {
        addText(placed, length);
        placed = length;
        return;
    }
    std::unique_ptr<CSmMedia> owned(item);
    const int position = item->GetPosition();
    // An item at or before the text already placed simply follows it; a position beyond the end is
    // treated as the end.
    if (position > placed && placed < length) {
        const int to = position < length ? position : length;
        addText(placed, to);
        placed = to;
    }
    // A result of 0 or more means that the body has taken the item; otherwise owned deletes it.
    if (body.AddItem(owned.get(), false, true) >= 0) {
        owned.release();
    }
}

void CSmPduDecoder::addTextRun(CSmMessage* message, const std::u16string& text)
{
    if (text.empty()) {
        return;
    }
    CSmText run;
    if (IsLocaleFree()) {
        run.SetData(text.c_str(), static_cast<int>(text.size()));
    } else {
        const std::string narrow = compat::utf16ToUtf8(text);
        run.SetData(narrow.c_str(), static_cast<int>(narrow.size()));
    }
    // run lives on the stack, so it must be added in the way that leaves ownership here.
    message->GetBody().AddItem(&run, true, true);
}

void CSmPduDecoder::flushCarry(CSmMessage* message)
{
    // Taken out of m_carry first, and m_carry is then cleared explicitly because a moved-from
    // string has no defined content. An empty carry adds nothing, so this may be called at any
    // time.
    const std::u16string carried = std::move(m_carry);
    m_carry.clear();
    addTextRun(message, carried);
}

} // namespace Briefpost
