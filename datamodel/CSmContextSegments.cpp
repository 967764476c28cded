// The segment side of CSmContext: choosing the coding, splitting the
// content into groups that each fit one message, counting and encoding them.
#include "datamodel/CSmContext.h"

#include "compat/glyphcode/Gsm7Bit.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr int kUserData = CSmUserData::kSize;
constexpr int kEncodeTries = 3;
constexpr int kMostParts = 255;
// The wait blocks the thread that called the encoder.
constexpr auto kRetryWait = std::chrono::milliseconds(1000);

// The concatenation reference of each long message. A counter from a seed
// taken once, so that two messages sent within the same second (or by two
// threads) do not share a reference, which would let a phone mix their parts.
unsigned char nextReference()
{
    static std::atomic<unsigned> s_next{std::random_device{}()};
    // Only the low 8 bits are kept, as the element has one byte for the reference, so values
    // repeat after 256 long messages.
    return static_cast<unsigned char>(s_next.fetch_add(1));
}

bool isText(const CSmMedia* object)
{
    return object->GetType() == SMOBJ_TEXT;
}

} // namespace

int _GetSmGroupFullText(const CSmGroup& group, CSmText* out)
{
    if (!out)
        return 0;
    std::u16string full;
    int n = 0;
    for (POSITION pos = group.GetHeadPosition(); pos;) {
        const CSmMedia* object = group.GetNext(pos);
        if (isText(object)) {
            // The cast relies on the isText test; other objects in the group are skipped.
            full += static_cast<const CSmText*>(object)->GetText();
            ++n;
        }
    }
    out->Reset();
    out->SetData(full.c_str());
    return n;
}

// One coding is chosen for the whole text, so all segments share it. The budget is in bytes: other
// objects are taken off first, and the text must fit in what remains. Without a header, 70 UCS-2
// units need 140 bytes and fit in one segment, while 71 need 142 and make the message
// concatenated.
bool CSmContext::GetEncodeInfo(bool* header, bool* concatenated, ME_SMS_ENCODE* encoding) const
{
    const bool hasHeader = m_smMatter.IsEnhancedContent();
    // A header costs one byte for its length, before any element.
    int budget = hasHeader ? kUserData - 1 : kUserData;
    CSmText full;
    m_smMatter.GetFullText(&full);
    const ME_SMS_ENCODE chosen = CSmText::ChooseEncoding(full.GetText());
    bool longMessage = false;
    if (hasHeader) {
        for (int i = 0; i < m_smMatter.GetItemCount(); ++i) {
            const CSmMedia* object = m_smMatter.GetItem(i);
            if (!isText(object))
                budget -= object->EstimateEncodeSize(true, chosen);
        }
        // The objects alone can overfill a segment, even when there is no text.
        longMessage = budget < 0;
    }
    if (!longMessage)
        longMessage = full.EstimateEncodeSize(true, chosen) > budget;
    if (header)
        *header = hasHeader;
    if (concatenated)
        *concatenated = longMessage;
    if (encoding)
        *encoding = chosen;
    return true;
}

void CSmContext::_RemoveSmGroups()
{
    m_SmGroups.RemoveAll();
}

// Offsets must count from the start of the segment's own text, since ConstructContent applies them
// to the text of one segment. For "Hello", object, " world", object, the objects get 5 and 11.
void CSmContext::_RepositionElements(CSmGroup& group)
{
    int characters = 0;
    for (POSITION pos = group.GetHeadPosition(); pos;) {
        CSmMedia* object = group.GetNext(pos);
        if (isText(object)) {
            object->SetPosition(0);
            characters += static_cast<CSmText*>(object)->GetLength();
        } else {
            object->SetPosition(characters);
        }
    }
}

const CSmUserData& CSmContext::GetUserData() const
{
    // Shared by all messages without a build, hence const. Once a build has been made, the result
    // refers to the message's own record, which the next build overwrites.
    static const CSmUserData blank;
    return m_UserData ? *m_UserData : blank;
}

// Fills one group after another in content order, as full as possible. It works on clones, because
// text is cut up and positions are rewritten on the way, and the message content must stay whole.
// Returns the number of groups; 0 also stands for a record that could not be allocated, which
// callers tell apart by testing m_UserData.
int CSmContext::_CreateSmGroups()
{
    _RemoveSmGroups();
    std::deque<std::unique_ptr<CSmMedia>> work;
    for (int i = 0; i < m_smMatter.GetItemCount(); ++i) {
        if (CSmMedia* clone = m_smMatter.GetItem(i)->Clone())
            work.emplace_back(clone);
    }
    if (!m_UserData)
        m_UserData.reset(new (std::nothrow) CSmUserData);
    if (!m_UserData)
        return 0;
    CSmUserData& record = *m_UserData;
    // Clears what an earlier build or encoding left; the owner must therefore be set after this.
    record = CSmUserData();
    GetEncodeInfo(&record.header, &record.concatenated, &record.encoding);
    record.owner = this;
    const ME_SMS_ENCODE encoding = record.encoding;

    int capacity = kUserData;
    if (record.header || record.concatenated)
        capacity = kUserData - 1;
    // Of 140 bytes, 134 remain, which is 1072 bits: room for 153 septets or 67 UCS-2 units in each
    // segment.
    if (record.concatenated)
        capacity = kUserData - 6; // length byte and the five-byte concatenation element

    bool stop = false;
    while (!work.empty() && !stop) {
        auto* group = new (std::nothrow) CSmGroup();
        if (!group)
            break;
        m_SmGroups.AddTail(group, 0, true);
        // Starts afresh for each group, so after the build it describes the last one, which is
        // what CalcSmUsedCount reports on.
        m_nRoomForText = capacity;
        int bits = capacity * 8;
        while (!work.empty() && bits > 0) {
            CSmMedia* object = work.front().get();
            // Sizes here are in bits, since 7-bit text need not end on a byte boundary; the call
            // with true further down gives bytes.
            const int size = object->EstimateEncodeSize(false, encoding);
            if (size <= 0) {
                work.pop_front();
                continue;
            }
            if (isText(object)) {
                if (size > bits) {
                    // Separate cuts off the part that fits. The rest stays at the front of the
                    // queue and opens the next group. A null result ends the whole build, keeping
                    // the groups made so far.
                    CSmText* head = static_cast<CSmText*>(object)->Separate(bits, encoding);
                    if (!head) {
                        stop = true;
                    } else if (head->GetLength() > 0) {
                        group->AddTail(head, 0, true);
                    } else {
                        delete head;
                    }
                    break; // the group is full
                }
                group->AddTail(work.front().release(), 0, true);
                work.pop_front();
                bits -= size;
                continue;
            }
            if (size > bits) {
                // Only text can be split. If an object does not fit into a group already begun, it
                // waits for the next one; if it does not fit into an empty group either, it is
                // dropped, or the loop would never get past it.
                if (group->IsEmpty()) {
                    // Too large for any segment.
                    work.pop_front();
                    continue;
                }
                break;
            }
            // Only objects other than text reduce this figure, so it is the room that the group
            // has for text, used or not.
            m_nRoomForText -= object->EstimateEncodeSize(true, encoding);
            group->AddTail(work.front().release(), 0, true);
            work.pop_front();
            bits -= size;
        }
        _RepositionElements(*group);
        if (group->IsEmpty()) {
            // Only objects that fit nowhere were left.
            m_SmGroups.RemoveTail();
            delete group;
        }
    }
    return m_SmGroups.GetCount();
}

bool CSmContext::CalcSmUsedCount(bool* header, int* segments, int* perSegment, int* usedInLast, ME_SMS_ENCODE* encoding)
{
    m_smMatter.RemoveChar('\r');
    const int groups = _CreateSmGroups();
    if (!m_UserData)
        return false;
    if (segments)
        *segments = groups;
    if (header)
        *header = m_UserData->header;
    if (encoding)
        *encoding = m_UserData->encoding;
    // Stands for empty content, where no group exists to measure: 140 * 8 / 7 is 160.
    if (perSegment)
        *perSegment = 160;
    if (usedInLast)
        *usedInLast = 0;
    if (groups == 0)
        return false;
    CSmText last;
    _GetSmGroupFullText(*m_SmGroups.GetTail(), &last);
    if (m_UserData->encoding == SMS_ENCODE_7BIT) {
        // Counted in septets rather than UTF-16 units, because characters of the GSM extension
        // table take two.
        if (usedInLast)
            *usedInLast = Gsm7BitAlphabetLength(last.GetText());
        if (perSegment)
            *perSegment = m_nRoomForText * 8 / 7;
    } else {
        if (usedInLast)
            *usedInLast = last.GetLength();
        if (perSegment)
            *perSegment = m_nRoomForText / 2;
    }
    return true;
}

int CSmContext::EncodeUserDataPdu(int (*encode)(const CSmUserData&, void*), void* context)
{
    // The parameter hides the member function of the same name, so this-> is needed.
    return this->encode(encode, context, false);
}

int CSmContext::EncodeUserDataPduUseUCS2(int (*encode)(const CSmUserData&, void*), void* context)
{
    return this->encode(encode, context, true);
}

int CSmContext::encode(int (*callback)(const CSmUserData&, void*), void* context, bool ucs2)
{
    if (!callback)
        return -1;
    // Rebuilds the groups from the current content each time, so no earlier count is needed. Empty
    // content gives 0 without a callback.
    const int groups = _CreateSmGroups();
    if (!m_UserData)
        return -1;
    CSmUserData& record = *m_UserData;
    // The concatenation element numbers parts in one byte: a message of more
    // parts would reach the phone with its parts numbered wrongly.
    if (record.concatenated && groups > kMostParts)
        return -1;
    // Taken once per message, because the parts are matched by a common reference.
    const unsigned char reference = record.concatenated ? nextReference() : 0;
    const ME_SMS_ENCODE encoding = ucs2 ? SMS_ENCODE_UCS2 : record.encoding;
    int number = 0;
    for (POSITION pos = m_SmGroups.GetHeadPosition(); pos;) {
        const CSmGroup* group = m_SmGroups.GetNext(pos);
        ++number;
        // The first byte is added to below as the header length, so it must start at 0 for each
        // segment.
        std::memset(record.data, 0, sizeof record.data);
        const bool withHeader = record.header || record.concatenated;
        unsigned char* out = record.data + (withHeader ? 1 : 0);
        int room = withHeader ? kUserData - 1 : kUserData;
        if (record.concatenated) {
            // Holds identifier, data length, reference, number of parts and this part's number,
            // counted from 1. The second of three parts ends in 3, 2.
            const unsigned char element[5] = {SM_IE_CONCAT_8BIT, 3, reference, static_cast<unsigned char>(groups),
                static_cast<unsigned char>(number)};
            std::memcpy(out, element, sizeof element);
            out += sizeof element;
            room -= static_cast<int>(sizeof element);
            record.data[0] = static_cast<unsigned char>(record.data[0] + sizeof element);
        }
        record.textLength = 0;
        // The header elements go in before the text, as the header precedes the text in the user
        // data. Each one written adds its size to the length byte.
        for (POSITION at = group->GetHeadPosition(); at;) {
            const CSmMedia* object = group->GetNext(at);
            if (!isText(object)) {
                const int written = object->Encoder(encoding, out, room);
                if (written > 0 && withHeader)
                    record.data[0] = static_cast<unsigned char>(record.data[0] + written);
            }
        }
        record.dataLength = kUserData - room;
        CSmText text;
        _GetSmGroupFullText(*group, &text);
        record.textLength = text.Encoder(encoding, out, room);
        record.dataLength = kUserData - room;

        int tries = 0;
        // A result above 0 accepts the segment. A refused one is offered again unchanged, with the
        // same reference and part number. There are at most three calls with two waits between
        // them, and segments accepted earlier are not taken back.
        while (callback(record, context) <= 0) {
            if (++tries == kEncodeTries)
                return -1;
            std::this_thread::sleep_for(kRetryWait);
        }
    }
    return groups;
}
