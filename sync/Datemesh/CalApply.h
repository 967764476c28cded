// Applying the selected rows of a comparison: rows for the PC calendar are
// written through the store at once, rows for the phone become calendar
// requests whose replies finish them. Every success updates the mapping
// file and turns the row into "identical". The caller (the updating
// dialog) paces the loop and sends the requests. UI thread.
#pragma once

#include "compat/pim/calendar/CalZone.h"
#include "compat/pim/calendar/OlCalItem.h"
#include "sync/Datemesh/CalCompare.h"
#include "sync/Datemesh/CalConvert.h"
#include "sync/Datemesh/CalRequests.h"

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace compat::pim {
class CPimMaster;
}
class CCalMapTable;

namespace datemesh {

// What the apply loop asks a person and tells the log.
struct ApplyPrompts
{
    // A question with OK and Cancel: true for OK.
    std::function<bool(const std::u16string& text)> askOkCancel;
    // The mapping file could not be written (said once per run by the caller).
    std::function<void(const std::string& why)> mappingNotSaved;
};

enum class RowStep {
    Next, // the row is done (or passed over): go on at the returned index
    Request, // send the request, go on when its reply came
    Stop, // the person chose to stop
};

struct ApplyResult
{
    RowStep step = RowStep::Next;
    int nextIndex = 0; // the row index to go on with
    CalRequest request; // for RowStep::Request; its event is request_event
    CCalendarInfo requestEvent;
};

// A text field of a phone event up to its terminating 0.
std::u16string TextOfField(const char16_t* field, int units);

class CalApplier
{
public:
    CalApplier(std::vector<CAL_SYNC_ROW>& rows, compat::pim::CPimMaster& store, CCalMapTable& table,
        std::filesystem::path mappingPath, const std::map<DWORD, std::u16string>& calendarOfHandle,
        const compat::pim::CalZone& zone, const ConvertOptions& options, ApplyPrompts prompts);

    // One row at a display index.
    ApplyResult ApplyRow(int index);
    // The reply to the row's request (the record stays the caller's to free):
    // where to go on, or Stop when a refused request is answered Cancel.
    // Either gives Stop once the mapping file could not be written.
    ApplyResult OnReply(int index, const CCalCmdBlk& reply);

    // Room on the phone for the new events of the selected rows; 15017 asked
    // once when it runs out. False: the update must not start.
    bool CheckPhoneCapacity(bool hasCapability, int maxEntries, int eventCount);

    // The calendar new phone events go to (the phone's first): an event
    // added without one would belong to no calendar the next run reads.
    void SetDefaultCalendar(const std::u16string& handle) { m_defaultCalendar = handle; }

    // Items created in the PC calendar this run; rows point into it.
    const std::list<OL_CAL_ITEM>& Created() const { return m_created; }
    bool MappingSaveFailed() const { return m_saveFailed; }

private:
    ApplyResult ApplyRowAt(int index);
    ApplyResult OnReplyAt(int index, const CCalCmdBlk& reply);
    ApplyResult StopWhenUnsaved(ApplyResult result) const;
    void Saved(int result, const std::string& why);

    std::vector<CAL_SYNC_ROW>& m_rows;
    compat::pim::CPimMaster& m_store;
    CCalMapTable& m_table;
    std::filesystem::path m_mappingPath;
    const std::map<DWORD, std::u16string>& m_calendarOfHandle;
    compat::pim::CalZone m_zone;
    ConvertOptions m_options;
    ApplyPrompts m_prompts;
    DWORD m_rememberedHandle = 0xFFFFFFFF;
    std::list<OL_CAL_ITEM> m_created;
    std::list<CCalendarInfo> m_written; // phone events as the phone stored them
    bool m_saveFailed = false;
    std::u16string m_defaultCalendar;
};

} // namespace datemesh
