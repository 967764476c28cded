/*
 * Offers the items of a provider that fall in a date window and writes changes back through that
 * provider. Open has to succeed before GetEventList, AddEntry, ModifyEntry or DeleteEntry do their
 * work. GetEventList fills m_cache in provider order as it filters, and _IsFoundEntry later uses a
 * position in that cache as a first guess for an entry's index. ModifyEntry and DeleteEntry share
 * that lookup, then ask ConcernsWindow whether a series may be touched. State errors go to
 * m_failure, while the words of a failed provider call stay in the provider's lastError.
 */
#include "compat/pim/calendar/CPimMaster.h"

#include "compat/pim/calendar/OleDates.h"

#include <algorithm>
#include <cmath>

namespace compat::pim {

namespace {

// Covers the class values set here: 2, 4, 8, 16 and 512.
constexpr unsigned int kKnownRecurrenceBits = 0x25E;
// Steps walked through a series before it counts as outside the window.
constexpr int kMaxSeriesSteps = 200000;

int recurClassOf(int type)
{
    switch (type) {
    case OL_CAL_ITEM::kDaily:
        return 2;
    case OL_CAL_ITEM::kWeekly:
        return 4;
    case OL_CAL_ITEM::kMonthly:
    case OL_CAL_ITEM::kMonthNth:
        return 8;
    case OL_CAL_ITEM::kYearly:
    case OL_CAL_ITEM::kYearNth:
        return 16;
    default:
        return 0;
    }
}

} // namespace

// The default window starts at today's day number, not at the present moment, so an item from
// earlier today is still inside. With 45000 as that day it runs to 45366.
CPimMaster::CPimMaster(std::unique_ptr<CPimProvider> provider, double today)
    : m_provider(std::move(provider))
    , m_begin(oleDayNumber(today))
    , m_end(oleDayNumber(today) + 366.0)
{ }

CPimMaster::~CPimMaster() = default;

bool CPimMaster::SetDateWindow(double begin, bool beginValid, double end, bool endValid)
{
    // A refused window leaves the previous one in force.
    if (!beginValid || !endValid || !std::isfinite(begin) || !std::isfinite(end)) {
        m_failure = kBadWindow;
        return false;
    }
    m_begin = begin;
    m_end = end;
    m_beginValid = true;
    m_endValid = true;
    m_failure = kNone;
    return true;
}

bool CPimMaster::SetRecurrenceMask(unsigned int mask)
{
    // One known bit is enough and the mask is stored whole, which is how kNoWindowRules gets
    // through. A mask of 0x01 shares no bit with 0x25E and is refused, while 0 is accepted.
    if (mask != 0 && (mask & kKnownRecurrenceBits) == 0) {
        m_failure = kBadMask;
        return false;
    }
    m_mask = mask;
    m_failure = kNone;
    return true;
}

bool CPimMaster::Open(int kind)
{
    if (!m_provider) {
        m_failure = kNoProvider;
        return false;
    }
    // Tested before the m_open shortcut, so a repeated Open still notices a folder that has become
    // unusable. The repeated call neither lists again nor looks at kind.
    if (!m_provider->IsInstalled()) {
        m_failure = kNotInstalled;
        return false;
    }
    if (m_open)
        return true;
    if (!m_provider->Open(kind)) {
        m_failure = kOpenFailed;
        return false;
    }
    m_open = true;
    return true;
}

bool CPimMaster::Close()
{
    if (!m_open) {
        m_failure = kNotOpen;
        return false;
    }
    m_open = !m_provider->Close();
    return true;
}

bool CPimMaster::GetEventList(std::vector<OL_CAL_ITEM>& list, int lowestImportance, int highestAttr,
    const std::function<bool(const std::string&)>& askContinue)
{
    if (!m_open) {
        m_failure = kNotOpen;
        return false;
    }
    // What this read could not take; an earlier read's list is stale.
    m_unreadable.clear();
    const int count = m_provider->GetItemCount();
    for (int index = 0; index < count; ++index) {
        OL_CAL_ITEM record;
        if (!m_provider->GetItem(index, record)) {
            // EntryIdAt needs no readable file, so the id is known even though GetItem failed. It
            // is noted before askContinue can end the read.
            if (const std::u16string id = m_provider->EntryIdAt(index); !id.empty())
                m_unreadable.push_back(id);
            if (askContinue && !askContinue(m_provider->lastError()))
                return false;
            continue;
        }
        // Cached before the filter, so items outside the window can be found by id too. The class
        // bit is set afterwards, in the copy that goes to list.
        m_cache.push_back(record);
        if (record.Importance >= lowestImportance && record.nPhoneAttr <= highestAttr && ConcernsWindow(record))
            list.push_back(record);
    }
    return true;
}

bool CPimMaster::ConcernsWindow(OL_CAL_ITEM& record) const
{
    if (record.IsRecurring == 0) {
        if (!m_beginValid || !m_endValid)
            return true;
        // Three ways to overlap: starting inside, ending inside, or spanning the window. For a
        // window of 100 to 200, an item of 90 to 100 is out, 90 to 101 is in by its end, and 90 to
        // 200 is in by the last test.
        return (record.Start >= m_begin && record.Start < m_end) || (record.End > m_begin && record.End < m_end)
            || (record.Start < m_begin && record.End >= m_end);
    }
    // A type outside these cases, such as the 4 patternOf gives for a rule it cannot express, is
    // answered with false and so is not listed.
    switch (record.RecurrenceType) {
    case OL_CAL_ITEM::kDaily:
    case OL_CAL_ITEM::kWeekly:
    case OL_CAL_ITEM::kMonthly:
    case OL_CAL_ITEM::kMonthNth:
    case OL_CAL_ITEM::kYearly:
        if (NoOccurrenceInWindow(record) != 0)
            return false;
        record.nRecurClass = recurClassOf(record.RecurrenceType);
        return true;
    case OL_CAL_ITEM::kYearNth:
        record.nRecurClass = 512;
        return true;
    default:
        return false;
    }
}

int CPimMaster::NoOccurrenceInWindow(const OL_CAL_ITEM& record) const
{
    if (record.PatternStartDate > m_end)
        return 1;
    // A series that ends after a number of occurrences before its last day
    // is known (a phone rule with a count): no more steps than occurrences.
    const bool counted = record.NoEndDate == 0 && record.PatternEndDate == 0.0 && record.Occurrences > 0;
    if (record.NoEndDate == 0 && !counted && record.PatternEndDate < m_begin)
        return 1;
    const int type = record.RecurrenceType;
    const int interval = record.Interval > 0 ? record.Interval : 1;
    // The last start is computed directly: Start 100 with 5 occurrences every 2 days ends at 108,
    // so a window beginning at 109 is missed.
    if (counted && type == OL_CAL_ITEM::kDaily)
        return record.Start + double(record.Occurrences - 1) * interval < m_begin ? 1 : 0;
    // For the remaining types an overlap of the pattern's range with the window is enough; no
    // dates are stepped.
    if (type != OL_CAL_ITEM::kWeekly && type != OL_CAL_ITEM::kMonthly && type != OL_CAL_ITEM::kYearly)
        return 0;
    // PatternEndDate is a day number, so one day is added to let a start later on that last day
    // count: 150.375 is still below 151.
    double limit = m_end;
    if (record.NoEndDate == 0 && !counted && record.PatternEndDate < m_end)
        limit = record.PatternEndDate + 1.0;
    // Years are stepped one at a time: every n years takes n steps each.
    const long long perOccurrence = type == OL_CAL_ITEM::kYearly ? std::max(1, interval / 12) : 1;
    // Five occurrences with an interval of 24 months need 5 * 2 = 10 yearly steps. The product is
    // capped while still a long long, before the cast to int.
    const int steps = counted
        ? static_cast<int>(std::min<long long>(record.Occurrences * perOccurrence, kMaxSeriesSteps))
        : kMaxSeriesSteps;
    double date = record.Start;
    // Bounded: a hostile interval or a series far in the past still ends.
    for (int step = 0; date < limit && step < steps; ++step) {
        if (date >= m_begin && date <= m_end)
            return 0;
        double next = date;
        if (type == OL_CAL_ITEM::kWeekly)
            next = date + interval * 7.0;
        else if (type == OL_CAL_ITEM::kMonthly)
            next = oleAddMonths(date, interval);
        else
            next = oleAddYear(date);
        // Written as a negation so that a NaN ends the walk as well as a date that does not
        // advance.
        if (!(next > date))
            break;
        date = next;
    }
    return 1;
}

void CPimMaster::ReloadCache()
{
    m_cache.clear();
    const int count = m_provider->GetItemCount();
    for (int index = 0; index < count; ++index) {
        OL_CAL_ITEM record;
        if (m_provider->GetItem(index, record))
            m_cache.push_back(record);
    }
}

bool CPimMaster::_IsFoundEntry(const std::u16string& entryId, OL_CAL_ITEM& record, int& index)
{
    int counter = 0;
    for (const auto& cached : m_cache) {
        if (cached.EntryID == entryId) {
            // The cache position is a guess, since unreadable items are not cached: if item 1 of
            // 0, 1, 2 cannot be read, item 2 sits at position 1. The provider's item is therefore
            // read again and its id compared.
            if (counter < m_provider->GetItemCount()) {
                OL_CAL_ITEM fresh;
                if (m_provider->GetItem(counter, fresh) && fresh.EntryID == entryId) {
                    record = fresh;
                    index = counter;
                    return true;
                }
            }
            break;
        }
        ++counter;
    }
    // The scan asks the provider, not the rebuilt cache, because index must be the provider's own.
    ReloadCache();
    const int count = m_provider->GetItemCount();
    for (int i = 0; i < count; ++i) {
        OL_CAL_ITEM fresh;
        if (m_provider->GetItem(i, fresh) && fresh.EntryID == entryId) {
            record = fresh;
            index = i;
            return true;
        }
    }
    return false;
}

bool CPimMaster::AddEntry(OL_CAL_ITEM& record)
{
    if (!m_open) {
        m_failure = kNotOpen;
        return false;
    }
    record.nSyncOp = 7;
    record.nSyncState = 3;
    if (record.IsRecurring != 0)
        record.nRecurClass = recurClassOf(record.RecurrenceType);
    // On failure the record keeps state 3. The new item is not cached; a later lookup misses it,
    // reloads and scans.
    if (!m_provider->AddItem(record))
        return false;
    record.nSyncState = 2;
    return true;
}

bool CPimMaster::DeleteEntry(const OL_CAL_ITEM& record, const std::u16string& entryId)
{
    // Reset before the early returns, so that LastSeriesSkip speaks of this call alone.
    m_skip = SeriesSkip::None;
    if (!m_open) {
        m_failure = kNotOpen;
        return false;
    }
    if (entryId.empty())
        return false;
    OL_CAL_ITEM found;
    int index = 0;
    if (!_IsFoundEntry(entryId, found, index))
        return false;
    if (record.bOccurrence != 0)
        return false;
    // The window is judged on the series as the folder holds it now, not on the caller's record.
    if (found.IsRecurring != 0 && m_mask != kNoWindowRules && !ConcernsWindow(found)) {
        // Nothing deleted: said as such, so the pair stays mapped.
        m_skip = SeriesSkip::Deleted;
        return false;
    }
    if (!m_provider->DeleteItem(index))
        return false;
    // The provider's later indexes move down by one after a delete, and dropping the cached item
    // keeps positions in step. The id is compared because the cache may already be shifted.
    int counter = 0;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it, ++counter) {
        if (counter == index) {
            if (it->EntryID == entryId)
                m_cache.erase(it);
            break;
        }
    }
    return true;
}

bool CPimMaster::ModifyEntry(const OL_CAL_ITEM& oldRecord, OL_CAL_ITEM& newRecord)
{
    m_skip = SeriesSkip::None;
    if (!m_open) {
        m_failure = kNotOpen;
        return false;
    }
    OL_CAL_ITEM found;
    int index = 0;
    // An entry that is gone from the folder is added as a new one, with AddEntry setting its sync
    // fields.
    if (!_IsFoundEntry(oldRecord.EntryID, found, index))
        return AddEntry(newRecord);
    if (oldRecord.bOccurrence != 0)
        return false;
    if (found.IsRecurring != 0 && m_mask != kNoWindowRules && !ConcernsWindow(found)) {
        // Adding the new record beside the untouched series would leave two.
        m_skip = SeriesSkip::Modified;
        return false;
    }
    newRecord.EntryID = found.EntryID;
    newRecord.sCarried1 = oldRecord.sCarried1;
    newRecord.nSyncOp = 8;
    newRecord.nSyncState = 3;
    if (!m_provider->ModifyItem(index, newRecord))
        return false;
    newRecord.nSyncState = 2;
    return true;
}

} // namespace compat::pim
