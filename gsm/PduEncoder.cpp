/*
 * Builds the PDUs in passes that Convert runs in a fixed order. _CreateGroups lets decide settle
 * the coding and the header flags, then deals copies of the body's items out into groups, one per
 * segment. _EncodeHeader writes the octets that are the same in front of all segments, and
 * _EncodeUserData packs one group behind them. These passes share m_codec, m_enhanced and m_long,
 * so header and data agree only if decide ran before both. The space calculations reuse the same
 * grouping or a whole conversion, so their figures follow the real split.
 */
#include "gsm/PduEncoder.h"

#include "compat/glyphcode/Gsm7Bit.h"
#include "gsm/AgentSettings.h"
#include "gsm/ErrorStatus.h"
#include "gsm/Results.h"
#include "gsm/ServiceItems.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace Briefpost {

namespace {

// Concatenation references of this process: one counter, so two messages
// sent in the same second never share one.
std::atomic<unsigned> g_nextReference{0};

// Gives 1 to 255. 0 is passed over because _GenMessageId takes it as "no reference drawn yet".
// With a start of 254 the draws are 254, 255, then 1; values come round again after 255 draws.
int drawReference()
{
    static const unsigned start = [] {
        std::random_device seed;
        return seed() & 0xFF;
    }();
    for (;;) {
        const unsigned value = (start + g_nextReference.fetch_add(1)) & 0xFF;
        if (value != 0) {
            return static_cast<int>(value);
        }
    }
}

// Address digits packed two to an octet, low half first, 0xF filling.
bool packDigits(const std::string& digits, std::string& out)
{
    // The whole string is checked before anything is written, so a refused address leaves out as
    // it was. An empty string passes; the callers test for that themselves.
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // "12345" gives 0x21, 0x43, 0xF5: the odd last digit shares its octet with the filler.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int low = digits[i] - '0';
        const int high = i + 1 < digits.size() ? digits[i + 1] - '0' : 0xF;
        out.push_back(static_cast<char>((high << 4) | low));
    }
    return true;
}

unsigned char codingScheme(int codec, ESmClass messageClass)
{
    static const unsigned char kSchemes[5][3] = {
        {0xF0, 0xF4, 0x18},
        {0xF1, 0xF5, 0x19},
        {0xF2, 0xF6, 0x1A},
        {0xF3, 0xF7, 0x1B},
        {0x00, 0x04, 0x08},
    };
    // A class outside the range takes the ClassNone row, and a codec outside it, such as the -1
    // held before decide has run, takes column 0, so the lookup stays inside the table.
    const int row = messageClass >= Class0 && messageClass <= ClassNone ? messageClass : ClassNone;
    const int column = codec >= 0 && codec <= 2 ? codec : 0;
    return kSchemes[row][column];
}

// Septets the text's first character takes in the default alphabet.
int firstCharacterSeptets(const CSmText& text)
{
    const std::u16string wide = text.Wide();
    if (wide.empty()) {
        return 0;
    }
    // A code above one octet is an escape pair: the euro sign counts 2, a plain letter 1.
    unsigned short code = 0;
    UCS2ToGsm7Bit(wide[0], &code);
    return code > 0xFF ? 2 : 1;
}

} // namespace

CSmPduEncoder::CSmPduEncoder(const CSmMessage* source)
{
    SetSource(source);
}

CSmPduEncoder::CSmPduEncoder(const CSmPduEncoder& other)
{
    *this = other;
}

// A reference already drawn is copied too, so both encoders mark the segments of this message
// alike until one of them is reset.
CSmPduEncoder& CSmPduEncoder::operator=(const CSmPduEncoder& other)
{
    if (this != &other) {
        m_reference = other.m_reference;
        m_enhanced = other.m_enhanced;
        m_long = other.m_long;
        m_scPrefix = other.m_scPrefix;
        m_codec = other.m_codec;
        m_freeOctets = other.m_freeOctets;
        m_message = other.m_message;
        // Groups are made again by the next conversion.
        m_groups.clear();
    }
    return *this;
}

CSmPduEncoder::~CSmPduEncoder() = default;

// Also turns the service-centre prefix back on. SetSource calls this, so EnableScPrefix(false) has
// to come after SetSource. The -1 in m_codec tells HasUserDataHeader that decide has yet to run.
void CSmPduEncoder::Reset()
{
    m_reference = 0;
    m_enhanced = false;
    m_long = false;
    m_scPrefix = true;
    m_codec = -1;
    m_freeOctets = 140;
    m_message.Reset(false);
    _RemoveGroups();
}

int CSmPduEncoder::SetSource(const CSmMessage* message)
{
    Reset();
    if (message) {
        m_message = *message;
    }
    // Carriage returns go before anything is measured, so they take no room in a segment. The body
    // of a service message is left untouched.
    if (!m_message.IsServiceMessage()) {
        m_message.GetBody().RemoveChar('\r');
    }
    return kOk;
}

// Sets m_codec, m_enhanced and m_long together from the current message. A port element forces
// 8-bit coding even over a preferred codec; otherwise automatic choice takes 7-bit when the full
// text fits the default alphabet and UCS-2 when it does not.
void CSmPduEncoder::decide()
{
    const CSmContent& body = m_message.GetBody();
    m_enhanced = body.IsEnhancedContent();
    CSmText full;
    body.GetFullText(&full);
    int codec = GetPreferredCodec();
    if (body.GetItemCount(ObjAnyPort) > 0) {
        codec = Codec8Bit;
    } else if (codec == kCodecAuto) {
        const std::u16string wide = full.Wide();
        codec = IsGsm7BitAlphabet(wide.c_str()) ? Codec7Bit : CodecUcs2;
    }
    m_codec = codec;
    // An enhanced message gives one octet to the header's length. In UCS-2, 70 characters fill the
    // 140 octets of a plain message, but with a header only 139 are left and the same text becomes
    // long.
    int room = m_enhanced ? 139 : 140;
    bool isLong = false;
    if (m_enhanced) {
        for (POSITION pos = body.GetItems().GetHeadPosition(); pos;) {
            const CSmMedia* item = body.GetItems().GetNext(pos);
            if (item && item->GetType() != ObjText) {
                room -= item->CalcEncodedSize(true, codec);
            }
        }
        // Objects alone can use up the room; the text is then not measured at all.
        isLong = room < 0;
    }
    if (!isLong) {
        isLong = room < full.CalcEncodedSize(true, codec);
    }
    m_long = isLong;
}

bool CSmPduEncoder::GetEncodedInfo(bool* enhanced, bool* isLong, ESmCodec* codec)
{
    decide();
    if (enhanced) {
        *enhanced = m_enhanced;
    }
    if (isLong) {
        *isLong = m_long;
    }
    if (codec) {
        *codec = static_cast<ESmCodec>(m_codec);
    }
    return true;
}

// May run decide as a side effect when nothing has been decided yet. The header bit in the first
// octet and the layout of the user data both rest on this answer, so they cannot disagree.
bool CSmPduEncoder::HasUserDataHeader()
{
    if (m_codec == -1) {
        decide();
    }
    return m_enhanced || m_long;
}

void CSmPduEncoder::_RemoveGroups()
{
    m_groups.clear();
}

// Fills m_groups with one list of items per segment and returns their number, which is at least 1:
// the first group stays even when the message is empty.
int CSmPduEncoder::_CreateGroups()
{
    _RemoveGroups();
    m_message.GetBody().Dump();
    decide();
    // 134 is 140 less the header's length octet and the 5 octets of the concatenation element that
    // _EncodeUserData writes into each segment of a long message.
    const int segmentOctets = m_long ? 134 : (m_enhanced ? 139 : 140);
    const CSmContent& body = m_message.GetBody();
    const CSmMedia* port = body.GetItem(ObjAnyPort, 0);

    // The groups own what they hold and long texts get cut up, so the work is done on clones and
    // m_message can be converted again. Port items stay out of this list because openGroup puts a
    // copy of the first one into each group.
    std::vector<std::unique_ptr<CSmMedia>> pending;
    for (POSITION pos = body.GetItems().GetHeadPosition(); pos;) {
        const CSmMedia* item = body.GetItems().GetNext(pos);
        if (item && !item->IsPort()) {
            pending.emplace_back(item->Clone());
        }
    }

    // Two counts run side by side: bits shrinks with everything placed, freeOctets only with ports
    // and objects. The latter is thus the room a segment offers to text, which CalcSpaceUsedInfo
    // reports.
    int bits = 0;
    int freeOctets = segmentOctets;
    auto openGroup = [&] {
        m_groups.emplace_back();
        bits = segmentOctets * 8;
        freeOctets = segmentOctets;
        if (port) {
            m_groups.back().emplace_back(port->Clone());
            const int portOctets = port->CalcEncodedSize(true, m_codec);
            bits -= portOctets * 8;
            freeOctets -= portOctets;
        }
    };
    openGroup();
    // The index moves on only when an item is placed, skipped or dropped. After openGroup the same
    // item, or what is left of its text, is tried again in the new segment.
    for (std::size_t i = 0; i < pending.size();) {
        std::unique_ptr<CSmMedia>& item = pending[i];
        if (!item) {
            ++i;
            continue;
        }
        const int need = item->CalcEncodedSize(false, m_codec);
        if (item->GetType() == ObjText) {
            auto* text = static_cast<CSmText*>(item.get());
            if (text->GetLength() == 0) {
                ++i;
                continue;
            }
            if (need <= bits) {
                bits -= need;
                m_groups.back().push_back(std::move(item));
                ++i;
                continue;
            }
            const bool groupEmpty = m_groups.back().empty() || (port && m_groups.back().size() == 1);
            // With 10 bits left, a plain first character (7 bits) still goes into this segment,
            // while an escaped one (14 bits) moves to the next.
            if (m_codec == Codec7Bit && !groupEmpty && 7 * firstCharacterSeptets(*text) > bits) {
                // Separate keeps a first character that does not fit (an
                // escaped one in the last septet): it opens the next segment
                // instead of being cut off by the packer.
                openGroup();
                continue;
            }
            // Takes the piece that fits off the front; the rest stays in the item for the next
            // round.
            std::unique_ptr<CSmText> part(text->Separate(bits, m_codec));
            if (!part) {
                break;
            }
            // An empty piece in a group that already holds something only means the segment is
            // full. In an empty group a new segment would bring no more room, so the loop has to
            // end there or it would never stop.
            if (part->GetLength() > 0) {
                m_groups.back().push_back(std::move(part));
            } else if (m_groups.back().empty() || (port && m_groups.back().size() == 1)) {
                break; // not even one character fits an empty segment
            }
            openGroup();
            continue;
        }
        if (need == 0) {
            ++i;
            continue;
        }
        if (need <= bits) {
            bits -= need;
            freeOctets -= need / 8;
            m_groups.back().push_back(std::move(item));
            ++i;
            continue;
        }
        const bool groupEmpty = m_groups.back().empty() || (port && m_groups.back().size() == 1);
        if (groupEmpty) {
            ++i; // too large even for an empty segment: dropped
            continue;
        }
        openGroup();
    }
    // A group that only holds what every group gets is not a segment.
    while (m_groups.size() > 1 && (m_groups.back().empty() || (port && m_groups.back().size() == 1))) {
        // Such a group is left over when a segment was opened for the rest of a text and nothing
        // remained to put in it.
        m_groups.pop_back();
    }
    for (Group& group : m_groups) {
        _RepositionElements(group);
    }
    m_freeOctets = freeOctets;
    DebugTrace("EMS:> Total %d SM-Groups created!\n", static_cast<int>(m_groups.size()));
    return static_cast<int>(m_groups.size());
}

// An object's position counts the characters of text in front of it within its own segment, not in
// the whole message. For a text of 5, a picture, a text of 3 and a sound, the picture gets 5 and
// the sound 8.
void CSmPduEncoder::_RepositionElements(Group& group)
{
    int characters = 0;
    for (auto& item : group) {
        if (item->GetType() == ObjText) {
            item->SetPosition(0);
            characters += static_cast<CSmText*>(item.get())->GetUsedPosition();
        } else {
            item->SetPosition(characters);
        }
    }
}

// The reference is drawn once and kept, so all segments of a message carry the same number, which
// the receiver needs to join them. A message that is not long gets 0.
int CSmPduEncoder::_GenMessageId()
{
    if (!m_long) {
        return 0;
    }
    if (m_reference == 0) {
        m_reference = drawReference();
    }
    return m_reference;
}

int CSmPduEncoder::_EncodeHeader(CBuffer& bytes, int* tpduLength)
{
    std::string out;
    std::size_t scLength = 0;
    if (m_scPrefix) {
        const std::string centre = static_cast<const char*>(m_message.GetServiceCenter());
        const bool plus = !centre.empty() && centre[0] == '+';
        const std::string digits = plus ? centre.substr(1) : centre;
        std::string packed;
        // A centre that cannot be written is no error, unlike the recipient below.
        if (centre.empty() || digits.empty() || digits.size() > 16 || !packDigits(digits, packed)) {
            // No usable centre: the phone's own.
            out.push_back(0);
        } else {
            // This length counts octets, with the type octet included: "+12345" gives 4, 0x91,
            // 0x21, 0x43, 0xF5. The recipient's length further down counts digits instead and
            // would be 5 for the same number.
            out.push_back(static_cast<char>(packed.size() + 1));
            out.push_back(static_cast<char>(plus ? 0x91 : 0x81));
            out += packed;
        }
        scLength = out.size();
    }
    const bool service = m_message.IsServiceMessage();
    // Both values mean SMS-SUBMIT; 0x11 also announces a one-octet validity period. The 0xFF at
    // the end of the header must therefore be written in exactly the same case, or the receiver
    // would read the user data one octet off.
    unsigned char first = service ? 0x01 : 0x11;
    if (m_message.HasStatusReport()) {
        first |= 0x20;
    }
    if (HasUserDataHeader()) {
        first |= 0x40;
    }
    out.push_back(static_cast<char>(first));
    out.push_back(0); // message reference: the phone sets it
    const std::string recipient = static_cast<const char*>(m_message.GetRecipient());
    const bool plus = !recipient.empty() && recipient[0] == '+';
    const std::string digits = plus ? recipient.substr(1) : recipient;
    std::string packed;
    // Nothing has been copied to bytes at this point, so on failure the caller's buffer is
    // unchanged.
    if (digits.empty() || digits.size() > 20 || !packDigits(digits, packed)) {
        return kErrNoRecipient;
    }
    out.push_back(static_cast<char>(digits.size()));
    out.push_back(static_cast<char>(plus ? 0x91 : 0x81));
    out += packed;
    out.push_back(0); // protocol identifier
    out.push_back(static_cast<char>(codingScheme(m_codec, m_message.GetMessageClass())));
    if (!service) {
        out.push_back(static_cast<char>(0xFF));
    }
    bytes.Copy(reinterpret_cast<const unsigned char*>(out.data()), static_cast<unsigned>(out.size()));
    if (tpduLength) {
        *tpduLength = static_cast<int>(out.size() - scLength);
    }
    return static_cast<int>(out.size());
}

// Appends the length octet and the user data of one segment to bytes. The return value counts
// octets, while *userDataLength holds what the length octet says: septets in 7-bit coding, octets
// otherwise.
int CSmPduEncoder::_EncodeUserData(const Group& group, int segment, int segments, CBuffer& bytes, int* userDataLength)
{
    unsigned char data[140] = {};
    const bool header = HasUserDataHeader();
    int headerLength = 0;
    // Octet 0 is kept free for the header's length, known only after the port, the concatenation
    // element and the objects have been written behind it.
    unsigned char* cursor = header ? data + 1 : data;
    int room = header ? 139 : 140;
    if (header) {
        for (const auto& item : group) {
            if (item->IsPort()) {
                headerLength += item->Encoder(m_codec, cursor, room);
                break;
            }
        }
        if (m_long && room >= 5) {
            const unsigned char concat[5] = {0x00, 3, static_cast<unsigned char>(_GenMessageId()),
                static_cast<unsigned char>(segments), static_cast<unsigned char>(segment)};
            std::memcpy(cursor, concat, 5);
            cursor += 5;
            room -= 5;
            headerLength += 5;
        }
        for (const auto& item : group) {
            if (item->GetType() != ObjText && !item->IsPort()) {
                headerLength += item->Encoder(m_codec, cursor, room);
            }
        }
        data[0] = static_cast<unsigned char>(headerLength);
    }
    CSmText texts;
    if (m_codec == Codec8Bit) {
        texts.SetData("", 0);
    }
    // The texts of a segment are joined into one run and packed without gaps; the objects'
    // positions tell where they belong in it.
    for (const auto& item : group) {
        if (item->GetType() == ObjText) {
            texts += *static_cast<const CSmText*>(item.get());
        }
    }
    const int headerOctets = header ? headerLength + 1 : 0;
    int written = 0;
    int udl = 0;
    if (m_codec == Codec7Bit) {
        // Text has to start on a septet boundary counted from the start of the user data. A header
        // of 6 octets is 48 bits, so 1 fill bit brings it to 49, or 7 septets; a header of 7
        // octets is 56 bits and needs none.
        const int fill = header ? (7 - (headerOctets * 8) % 7) % 7 : 0;
        const int septets = texts.GetLength() > 0 ? texts.EncodeBehindHeader(Codec7Bit, cursor, room, fill) : 0;
        written = static_cast<int>(cursor - data);
        // Without text the length still counts whole septets. For 6 header octets it says 7
        // septets, 49 bits, which reach into a seventh octet, so that octet has to be there.
        if (septets == 0 && header && (written * 8) % 7 != 0 && room > 0) {
            *cursor++ = 0xFE;
            written = static_cast<int>(cursor - data);
        }
        // The header counts as septets, rounded up over the fill bits: 6 octets give (48 + 6) / 7
        // = 7, and with 153 septets of text the length is 160.
        udl = header ? (headerOctets * 8 + 6) / 7 + septets : septets;
    } else {
        if (texts.GetLength() > 0) {
            texts.Encoder(m_codec, cursor, room);
        }
        written = static_cast<int>(cursor - data);
        udl = written;
    }
    const unsigned char length = static_cast<unsigned char>(udl);
    bytes.Append(&length, 1);
    bytes.Append(data, static_cast<unsigned>(written));
    if (userDataLength) {
        *userDataLength = udl;
    }
    return written;
}

// The list is emptied before anything can fail, so after an error it holds no PDUs of an earlier
// call.
int CSmPduEncoder::Convert(CxTypedPtrList<CSmPDU*>* pdus)
{
    if (!pdus) {
        return kErrNotOpen;
    }
    pdus->RemoveAll();
    const int segments = _CreateGroups();
    CBuffer header(0);
    int tpduHeader = 0;
    // Has to follow _CreateGroups, which settles the coding scheme and the header bit written
    // here. The result is the same for all segments and is made once.
    const int headerLength = _EncodeHeader(header, &tpduHeader);
    if (headerLength < 0) {
        return headerLength;
    }
    if (segments == 0) {
        m_groups.emplace_back();
    }
    const int count = static_cast<int>(m_groups.size());
    for (int i = 0; i < count; ++i) {
        auto* pdu = new (std::nothrow) CSmPDU();
        if (!pdu) {
            pdus->RemoveAll();
            return kErrNoMemory;
        }
        pdu->SetMessageId(_GenMessageId());
        pdu->SetSegments(count);
        pdu->SetCurrentSegmentId(i + 1);
        pdu->SetTextCodec(static_cast<ESmCodec>(m_codec));
        CBuffer& bytes = pdu->GetPDU();
        bytes.Copy(header);
        int udl = 0;
        _EncodeUserData(m_groups[static_cast<std::size_t>(i)], i + 1, count, bytes, &udl);
        const int scLength = headerLength - tpduHeader;
        // The size leaves out the service-centre octets. headerLength + 1 is where the user data
        // starts, just behind its length octet.
        pdu->SetPDUSize(static_cast<int>(bytes.GetSize()) - scLength, headerLength + 1, udl);
        pdus->AddTail(pdu, 0, true);
    }
    return kOk;
}

// Groups the message as for sending; room and used describe the last segment only. Any output
// pointer may be null.
bool CSmPduEncoder::CalcSpaceUsedInfo(bool* header, int* segments, int* room, int* used, ESmCodec* codec)
{
    const int count = _CreateGroups();
    if (segments) {
        *segments = count;
    }
    if (header) {
        *header = m_enhanced;
    }
    if (codec) {
        *codec = static_cast<ESmCodec>(m_codec);
    }
    if (room) {
        *room = 160;
    }
    if (used) {
        *used = 0;
    }
    if (count == 0) {
        return false;
    }
    CSmText texts;
    for (const auto& item : m_groups.back()) {
        if (item->GetType() == ObjText) {
            texts += *static_cast<const CSmText*>(item.get());
        }
    }
    const std::u16string wide = texts.Wide();
    if (m_codec == Codec7Bit) {
        if (used) {
            *used = Gsm7BitAlphabetLength(wide.c_str());
        }
        // 140 free octets give 160 septets, and the 134 of a long message's segment give 153. In
        // UCS-2 the same octets hold 70 and 67 characters.
        if (room) {
            *room = m_freeOctets * 8 / 7;
        }
        return true;
    }
    if (m_codec == CodecUcs2) {
        if (used) {
            *used = static_cast<int>(wide.size());
        }
        if (room) {
            *room = m_freeOctets / 2;
        }
        return true;
    }
    // For 8-bit coding there is no character count: room and used keep 160 and 0, though segments,
    // header and codec are already set.
    return false;
}

bool CalcSpaceUsedInfo(const CSmMessage& message, bool* header, int* segments, int* room, int* used, ESmCodec* codec)
{
    CSmPduEncoder encoder(&message);
    return encoder.CalcSpaceUsedInfo(header, segments, room, used, codec);
}

bool IsLongMessage(const CSmMessage& message)
{
    int segments = 0;
    // The result is ignored because the segment count is filled in for 8-bit messages too, where
    // the call returns false.
    CalcSpaceUsedInfo(message, nullptr, &segments, nullptr, nullptr, nullptr);
    return segments > 1;
}

bool CalcSiPushMsgEncodedSpace(const char* uri, const char* text, int* segments, int* free)
{
    if (segments) {
        *segments = 1;
    }
    if (free) {
        *free = 0;
    }
    auto item = std::make_unique<CSmOtaWapPushSi>();
    item->SetUri(uri ? uri : "");
    item->SetDescription(text ? text : "");
    item->SetAsUTF8Content(false);
    CSmMessage message;
    message.SetMessageClass(ClassNone);
    // Any number will do: the address is not part of the user data measured.
    message.SetRecipient("0");
    // The pointer keeps the item until the body has accepted it, so a refusal frees it here; after
    // success release hands it over and prevents a second delete.
    if (message.GetBody().AddItem(item.get(), false, false) < 0) {
        return false;
    }
    item.release();
    CxTypedPtrList<CSmPDU*> pdus;
    CSmPduEncoder encoder(&message);
    if (encoder.Convert(&pdus) != kOk || pdus.IsEmpty()) {
        return false;
    }
    // The room is user data: 140 octets less what the last segment carries.
    int carried = 0;
    if (!pdus.GetTail()->GetUserData(nullptr, &carried)) {
        return false;
    }
    // Written only once everything has worked, so each earlier return leaves the 1 and 0 set at
    // the top.
    if (segments) {
        *segments = pdus.GetCount();
    }
    if (free) {
        *free = 140 - carried;
    }
    return true;
}

} // namespace Briefpost
