/*
 * Carries out rows of a calendar comparison one at a time, each chosen by its index. A row for the
 * PC calendar is finished inside ApplyRow. A row for the phone only yields a request there, and
 * OnReply finishes it with the phone's answer, so the two calls must use the same index. Successes
 * go into the mapping table and its file; the first failure to save sets a flag that turns each
 * later result into Stop. Rows are changed in place or erased on the way, so the loop has to
 * follow nextIndex instead of counting for itself.
 */
#include "sync/Datemesh/CalApply.h"

#include "compat/pim/calendar/CPimMaster.h"
#include "sync/Datemesh/CalMapTable.h"

#include <cstdio>

namespace datemesh {

namespace {

// The subject is copied as plain text and never read as a format, so a "%s" typed into a subject
// stays as it is. A lone '%' in the pattern is copied too. Reading p[1] stays within the pattern,
// since p[0] is not its terminator.
std::u16string formatSubject(const char16_t* pattern, const std::u16string& subject)
{
    std::u16string out;
    for (const char16_t* p = pattern; *p != 0; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            out += subject;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

constexpr const char16_t* kWriteFailed
    = u"Failed to write the Calendar item to Outlook.\nSubject : %s\nDo you want to continue?";
constexpr const char16_t* kDeleteFailed
    = u"Failed to delete the Calendar item in Outlook.\nSubject : %s\nDo you want to continue?";
constexpr const char16_t* kPhoneWriteFailed
    = u"Failed to write the Calendar item to the handset.\nSubject : %s\nDo you want to continue?";
constexpr const char16_t* kPhoneDeleteFailed
    = u"Failed to delete items in the handset.\nSubject : %s\nDo you want to continue?";

std::u16string u16number(int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    return std::u16string(number, number + std::char_traits<char>::length(number));
}

} // namespace

// The limit of units ends the scan for a field that is filled to its last unit and has no
// terminator.
std::u16string TextOfField(const char16_t* field, int units)
{
    int n = 0;
    while (n < units && field[n] != 0)
        ++n;
    return std::u16string(field, n);
}

CalApplier::CalApplier(std::vector<CAL_SYNC_ROW>& rows, compat::pim::CPimMaster& store, CCalMapTable& table,
    std::filesystem::path mappingPath, const std::map<DWORD, std::u16string>& calendarOfHandle,
    const compat::pim::CalZone& zone, const ConvertOptions& options, ApplyPrompts prompts)
    : m_rows(rows)
    , m_store(store)
    , m_table(table)
    , m_mappingPath(std::move(mappingPath))
    , m_calendarOfHandle(calendarOfHandle)
    , m_zone(zone)
    , m_options(options)
    , m_prompts(std::move(prompts))
{ }

// A result of 0 means the save failed. The flag is never cleared here, so the prompt comes once
// even if later saves fail as well.
void CalApplier::Saved(int result, const std::string& why)
{
    if (result != 0 || m_saveFailed)
        return;
    m_saveFailed = true;
    if (m_prompts.mappingNotSaved)
        m_prompts.mappingNotSaved(why);
}

bool CalApplier::CheckPhoneCapacity(bool hasCapability, int maxEntries, int eventCount)
{
    if (!hasCapability)
        return false;
    // With a maximum of 500 and 498 events there is room for 2: the first two new rows stay
    // selected and the third brings the question. A phone already over its maximum gives a
    // negative room, and no new row fits.
    int room = maxEntries - eventCount;
    bool asked = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        CAL_SYNC_ROW& row = m_rows[i];
        // Only rows that add an event use up room. Deletions are not counted as giving any back.
        if (!row.selected || row.action != SYNC_TO_HANDSET || row.event != nullptr || row.item == nullptr)
            continue;
        if (room > 0) {
            --room;
            continue;
        }
        if (!asked) {
            asked = true;
            const std::u16string text
                = u"The number of items to be updated exceeds the maximum capacity of the handset ( "
                + std::u16string(u16number(maxEntries))
                + u" ) . \nSome items will not be updated to your handset.\n\nPlease try to change Begin date and "
                  u"End date from Settings, or reduce the selected items.";
            // Without a callback the answer counts as Cancel. No row has been unselected by then,
            // so Cancel leaves the selection as it was.
            if (!m_prompts.askOkCancel || !m_prompts.askOkCancel(text))
                return false;
        }
        row.selected = false;
    }
    return true;
}

ApplyResult CalApplier::ApplyRow(int index)
{
    return StopWhenUnsaved(ApplyRowAt(index));
}

ApplyResult CalApplier::OnReply(int index, const CCalCmdBlk& reply)
{
    return StopWhenUnsaved(OnReplyAt(index, reply));
}

ApplyResult CalApplier::StopWhenUnsaved(ApplyResult result) const
{
    // A row applied now would have no pair on disk, and the next run would
    // write it to both sides again: the loop ends after this row.
    if (m_saveFailed)
        result.step = RowStep::Stop;
    return result;
}

ApplyResult CalApplier::ApplyRowAt(int index)
{
    ApplyResult result;
    result.nextIndex = index + 1;
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return result;
    CAL_SYNC_ROW& row = m_rows[index];
    // A closed store passes over phone rows as well, not just those for the PC calendar.
    if (!row.selected || !m_store.IsOpen())
        return result;
    std::string why;
    switch (row.action) {
    case SYNC_TO_HANDSET:
        if (row.item != nullptr) {
            result.requestEvent = CCalendarInfo();
            EventFromItem(result.requestEvent, *row.item);
            if (row.event != nullptr) {
                const DWORD handle = row.event->GetHandle();
                result.requestEvent.SetHandle(handle);
                // Kept across the request: OnReplyAt overwrites *row.event with the phone's copy
                // before it calls UpdateMapping, and the earlier handle would be lost by then.
                m_rememberedHandle = handle;
                const auto it = m_calendarOfHandle.find(handle);
                if (it != m_calendarOfHandle.end())
                    result.requestEvent.m_hCalendar = it->second.c_str();
                result.request.command = kCalModify;
            } else {
                if (!m_defaultCalendar.empty())
                    result.requestEvent.m_hCalendar = m_defaultCalendar.c_str();
                result.request.command = kCalAdd;
            }
        } else {
            // No item means the phone's event is to be deleted. Such a row must have an event, as
            // it is dereferenced without a check; the comparison builds no row that lacks both.
            result.requestEvent = *row.event;
            result.request.command = kCalDelete;
            result.request.handle = row.event->GetHandle();
        }
        result.step = RowStep::Request;
        // The row is not done until its reply came, so the index stays put and OnReplyAt decides
        // where to go on.
        result.nextIndex = index;
        return result;
    case SYNC_TO_OUTLOOK:
        if (row.event != nullptr && row.item != nullptr) {
            // The changes go into a copy, so the row's item keeps its old content when the store
            // refuses the write.
            OL_CAL_ITEM copy = *row.item;
            ItemFromEvent(copy, *row.event, m_options, m_zone);
            if (m_store.ModifyEntry(*row.item, copy)) {
                *row.item = copy;
                // Saved takes why by reference, so it sees the text UpdateMapping stored there
                // although both stand in the same call.
                Saved(UpdateMapping(m_table, m_mappingPath, *row.item, *row.event, m_rememberedHandle, &why), why);
                row.action = SYNC_IDENTICAL;
            } else if (m_store.LastSeriesSkip() == compat::pim::CPimMaster::SeriesSkip::None) {
                // Reached only when the store reports no series skip. A skipped series asks
                // nothing: the row keeps its action and the loop goes on.
                if (!m_prompts.askOkCancel || !m_prompts.askOkCancel(formatSubject(kWriteFailed, row.item->Subject)))
                    result.step = RowStep::Stop;
            }
        } else if (row.event != nullptr) {
            OL_CAL_ITEM fresh;
            ItemFromEvent(fresh, *row.event, m_options, m_zone);
            if (m_store.AddEntry(fresh)) {
                // A list keeps its elements in place as it grows, so row.item stays valid when
                // more items are created. The rows must not be used after this object is gone.
                m_created.push_back(fresh);
                row.item = &m_created.back();
                Saved(UpdateMapping(m_table, m_mappingPath, *row.item, *row.event, m_rememberedHandle, &why), why);
                row.action = SYNC_IDENTICAL;
            } else if (!m_prompts.askOkCancel || !m_prompts.askOkCancel(formatSubject(kWriteFailed, fresh.Subject))) {
                result.step = RowStep::Stop;
            }
        } else if (row.item != nullptr) {
            if (m_store.DeleteEntry(*row.item, row.item->EntryID)) {
                // Deleting a single occurrence leaves the table alone; only a whole item, filed
                // under date 0.0, takes its pair along.
                if (row.item->bOccurrence == 0) {
                    if (CAL_SYNC_PAIR* pair = m_table.FindByEntry(row.item->EntryID, 0.0)) {
                        // Read before the removal, because pair points at the entry that is about
                        // to go.
                        const DWORD handle = pair->hHandle;
                        m_table.RemoveByEntry(row.item->EntryID, 0.0);
                        const int saved = m_table.InJournal() ? m_table.RecordRemoved(handle, &why)
                                                              : m_table.Save(m_mappingPath, &why);
                        Saved(saved, why);
                    }
                }
                // Erasing moves the later rows down by one: after row 4 goes, the old row 5 is row
                // 4, so the same index comes next. The reference row no longer stands for this row
                // from here on.
                m_rows.erase(m_rows.begin() + index);
                result.nextIndex = index;
            } else if (m_store.LastSeriesSkip() == compat::pim::CPimMaster::SeriesSkip::None) {
                if (!m_prompts.askOkCancel || !m_prompts.askOkCancel(formatSubject(kDeleteFailed, row.item->Subject)))
                    result.step = RowStep::Stop;
            }
        }
        return result;
    default:
        // Identical rows and unresolved conflicts are passed over.
        return result;
    }
}

ApplyResult CalApplier::OnReplyAt(int index, const CCalCmdBlk& reply)
{
    ApplyResult result;
    result.nextIndex = index + 1;
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return result;
    CAL_SYNC_ROW& row = m_rows[index];
    std::string why;
    const std::u16string subject = TextOfField(reply.m_Cal.m_szSubject, CCalendarInfoRaw::kLongTextUnits);
    switch (reply.m_nCmd) {
    case kCalAdd:
    case kCalModify:
        // A result of 0 is a refusal. After OK the row keeps its action and the loop moves on,
        // with the mapping untouched.
        if (reply.m_nResult == 0) {
            if (!m_prompts.askOkCancel || !m_prompts.askOkCancel(formatSubject(kPhoneWriteFailed, subject)))
                result.step = RowStep::Stop;
            return result;
        }
        if (row.item != nullptr) {
            // The event as the phone stored it is what the next run reads.
            if (row.event != nullptr) {
                *row.event = reply.m_Cal;
            } else {
                // Also a list for stable addresses, as row.event points into it from now on.
                m_written.push_back(reply.m_Cal);
                row.event = &m_written.back();
            }
            Saved(UpdateMapping(m_table, m_mappingPath, *row.item, *row.event, m_rememberedHandle, &why), why);
            row.action = SYNC_IDENTICAL;
        }
        return result;
    case kCalDelete: {
        if (reply.m_nResult == 0) {
            // The event in the row is the first choice for the subject; the one in the reply
            // serves only when the row has no event.
            const std::u16string eventSubject = row.event != nullptr
                ? TextOfField(row.event->m_szSubject, CCalendarInfoRaw::kLongTextUnits)
                : subject;
            if (!m_prompts.askOkCancel || !m_prompts.askOkCancel(formatSubject(kPhoneDeleteFailed, eventSubject)))
                result.step = RowStep::Stop;
            return result;
        }
        const DWORD handle = reply.m_hHandle;
        // The pair leaves the table before it is saved, since Save without a journal writes the
        // table as it then stands.
        m_table.RemoveByHandle(handle);
        Saved(m_table.InJournal() ? m_table.RecordRemoved(handle, &why) : m_table.Save(m_mappingPath, &why), why);
        m_rows.erase(m_rows.begin() + index);
        result.nextIndex = index;
        return result;
    }
    default:
        return result;
    }
}

} // namespace datemesh
