// The PC calendar behind the calendar sync's store: a vdir folder of .ics
// files, one item per file, the entry id being the file name without
// ".ics". Opening lists the folder; indexes (0-based) stand for the files in
// that listing's order, added items at its end. Files whose names are not
// plain single names, links and other files are left alone. One thread.
#pragma once

#include "pimcalendar_export.h"

#include "compat/pim/VdirFolder.h"
#include "compat/pim/calendar/CalZone.h"
#include "compat/pim/calendar/OlCalItem.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace compat::pim {

class IcsDocument;

class PIMCALENDAR_EXPORT CPimProvider
{
public:
    static constexpr int kCalendar = 1;

    CPimProvider(std::filesystem::path folder, CalZone zone);
    virtual ~CPimProvider();

    // The folder is there or can be made.
    virtual bool IsInstalled();
    // Makes the folder when missing and lists it.
    virtual bool Open(int kind);
    virtual bool Close();
    virtual int GetItemCount();
    // False (why set) when the file cannot be read or holds no event.
    virtual bool GetItem(int index, OL_CAL_ITEM& item);
    // The entry id of the file at index, read or not; empty outside the listing.
    std::u16string EntryIdAt(int index) const;
    // Writes the item into its file; the item takes what the write changed
    // (an all-day end, the reminder's whole minutes, the stamp).
    virtual bool ModifyItem(int index, OL_CAL_ITEM& item);
    // A new file with a fresh id; the item takes the id and reads back every
    // field the file holds.
    virtual bool AddItem(OL_CAL_ITEM& item);
    virtual bool DeleteItem(int index);

    // Why the last operation failed, in words.
    const std::string& lastError() const { return m_why; }
    int kind() const { return m_kind; }
    const VdirFolder& folder() const { return m_folder; }
    const CalZone& zone() const { return m_zone; }

protected:
    // Now, as an OLE date in UTC; tests replace it.
    virtual double nowUtc() const;

private:
    std::unique_ptr<IcsDocument> load(int index);
    bool fail(std::string why);

    VdirFolder m_folder;
    CalZone m_zone;
    int m_kind = kCalendar;
    bool m_open = false;
    std::vector<std::string> m_ids;
    std::string m_why;
};

} // namespace compat::pim
