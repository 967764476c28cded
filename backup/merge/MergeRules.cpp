/*
 * Works out which backup records the phone still needs written. Contacts, messages and events
 * share one scheme: the phone's records are indexed by key in a TakeOnce, then the file's records
 * are walked in order, each looking up a phone record and marking it taken. A taken record stays
 * out of later lookups, so duplicates are matched one for one. Bookmarks keep the same rule with a
 * plain scan.
 */
#include "backup/merge/MergeRules.h"

#include "datamodel/Checksums.h"

#include <cstddef>
#include <unordered_map>

namespace safekeep {

namespace {

// Phone records by a key, in phone order, each taken at most once.
class TakeOnce
{
public:
    explicit TakeOnce(std::size_t count)
        : m_taken(count, false)
    { }

    void add(int keyKind, DWORD key, std::size_t index) { m_byKey[keyKind][key].push_back(index); }

    // The first record not yet taken with key whose test holds; -1 when none.
    template<typename Test>
    long find(int keyKind, DWORD key, Test test) const
    {
        const auto found = m_byKey[keyKind].find(key);
        if (found == m_byKey[keyKind].end())
            return -1;
        // Indexes lie in the order they were added, so the earliest phone record wins. The record
        // is only looked up here; the caller uses it up with take.
        for (std::size_t index : found->second)
            if (!m_taken[index] && test(index))
                return long(index);
        return -1;
    }
    long find(int keyKind, DWORD key) const
    {
        return find(keyKind, key, [](std::size_t) { return true; });
    }
    // Callers check for -1 first: the cast would turn it into a huge index past the vector's end.
    void take(long index) { m_taken[std::size_t(index)] = true; }

private:
    std::vector<bool> m_taken;
    std::unordered_map<DWORD, std::vector<std::size_t>> m_byKey[2];
};

enum { kByHandle, kBySum };

} // namespace

std::vector<ContactWrite> mergeContacts(const std::vector<CPersonalInfo>& file, std::vector<CPersonalInfo> phone)
{
    // Empties go before phoneSums and phoneIndex are sized, so one index means the same contact in
    // all three.
    std::erase_if(phone, [](const CPersonalInfo& c) { return c.IsEmpty() != 0; });
    std::vector<DWORD> phoneSums(phone.size());
    TakeOnce phoneIndex(phone.size());
    for (std::size_t i = 0; i < phone.size(); ++i) {
        phone[i].SetFlag(0);
        phone[i].UpdateCheckSumHandle();
        phoneSums[i] = phone[i].GetCheckSum();
        phoneIndex.add(kByHandle, phone[i].GetHandle(), i);
        phoneIndex.add(kBySum, phone[i].GetCheckSumHandle(), i);
    }
    std::vector<ContactWrite> queue;
    for (const CPersonalInfo& original : file) {
        CPersonalInfo contact(original);
        int action = kContactAdd;
        long match = phoneIndex.find(kByHandle, contact.GetHandle());
        // Also reached when an earlier file contact has taken the handle. Example: a file contact
        // with handle 5 whose checksum handle matches phone contact 9 gets handle 9, so an update
        // names the phone's own record.
        if (match < 0) {
            match = phoneIndex.find(kBySum, contact.GetCheckSumHandle());
            if (match >= 0)
                contact.SetHandle(phone[std::size_t(match)].GetHandle());
        }
        if (match >= 0) {
            phoneIndex.take(match);
            // An equal contact queues nothing but has still taken its phone record, so a second
            // copy in the file cannot match it again.
            action = contact.GetCheckSum() == phoneSums[std::size_t(match)] ? 0 : kContactUpdate;
        }
        if (action == kContactUpdate)
            contact.SetFlag(kUpdatedContactFlag);
        if (action != 0)
            queue.push_back({std::move(contact), action});
    }
    return queue;
}

std::vector<CSmContext> mergeMessages(const std::vector<CSmContext>& file, const std::vector<CSmContext>& phone)
{
    TakeOnce phoneIndex(phone.size());
    std::vector<DWORD> phoneSums(phone.size());
    for (std::size_t i = 0; i < phone.size(); ++i) {
        phoneSums[i] = phone[i].GetCheckSum();
        phoneIndex.add(kBySum, phoneSums[i], i);
    }
    std::vector<CSmContext> queue;
    for (const CSmContext& message : file) {
        const DWORD sum = message.GetCheckSum();
        // The handle decides between phone messages with equal sums: with handles 3 and 4 on the
        // phone, file message 4 takes the second and leaves 3 for its own counterpart.
        long match
            = phoneIndex.find(kBySum, sum, [&](std::size_t i) { return phone[i].GetHandle() == message.GetHandle(); });
        if (match < 0)
            match = phoneIndex.find(kBySum, sum);
        if (match >= 0)
            phoneIndex.take(match);
        else
            queue.push_back(message);
    }
    return queue;
}

std::vector<CCalendarInfo> mergeEvents(const std::vector<CCalendarInfo>& file, const std::vector<CCalendarInfo>& phone)
{
    // Holds indexes into the unfiltered phone vector. An empty event keeps a zero in phoneSums but
    // never enters the index, so that zero is not matched.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < phone.size(); ++i)
        if (!phone[i].IsEmpty())
            kept.push_back(i);
    // A backup file made before rules were kept has none, so the rule stays
    // out of the comparison: an event with one would otherwise be added anew
    // by every restore of such a file.
    const auto eventSum = [](const CCalendarInfo& e) {
        return CalendarEventChecksum(static_cast<const CCalendarInfoRaw&>(e), nullptr);
    };
    TakeOnce phoneIndex(phone.size());
    std::vector<DWORD> phoneSums(phone.size());
    for (std::size_t i : kept) {
        phoneSums[i] = eventSum(phone[i]);
        phoneIndex.add(kByHandle, phone[i].GetHandle(), i);
        phoneIndex.add(kBySum, phoneSums[i], i);
    }
    std::vector<CCalendarInfo> queue;
    for (const CCalendarInfo& original : file) {
        const DWORD sum = eventSum(original);
        const long byHandle = phoneIndex.find(kByHandle, original.GetHandle());
        if (byHandle >= 0) {
            phoneIndex.take(byHandle);
            if (phoneSums[std::size_t(byHandle)] == sum)
                continue;
        }
        // The phone may hold it under another handle: nothing to write then.
        const long bySum = phoneIndex.find(kBySum, sum);
        if (bySum >= 0) {
            phoneIndex.take(bySum);
            continue;
        }
        queue.push_back(original);
    }
    return queue;
}

std::vector<BookmarkRecord> missingBookmarks(
    const std::vector<BookmarkRecord>& file, const std::vector<BookmarkRecord>& phone)
{
    std::vector<bool> taken(phone.size(), false);
    std::vector<BookmarkRecord> missing;
    for (const BookmarkRecord& record : file) {
        bool found = false;
        // The number and data fields are not compared. A bookmark twice in the file and once on
        // the phone: the first copy takes it, the second is returned as missing.
        for (std::size_t i = 0; i < phone.size() && !found; ++i)
            if (!taken[i] && phone[i].first == record.first && phone[i].second == record.second)
                taken[i] = found = true;
        if (!found)
            missing.push_back(record);
    }
    return missing;
}

} // namespace safekeep
