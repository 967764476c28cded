// The PC side of the calendar sync: the items of the calendar folder as
// OL_CAL_ITEM records, the run's date window, a cache of every item in the
// folder's order for finding one again by its entry id, and the writes with
// the rules for recurring series (a series with no occurrence in the window
// is neither deleted nor rewritten). One thread.
#pragma once

#include "pimcalendar_export.h"

#include "compat/pim/calendar/CPimProvider.h"
#include "compat/pim/calendar/OlCalItem.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace compat::pim {

class PIMCALENDAR_EXPORT CPimMaster
{
public:
    enum Failure {
        kNone = 0,
        kOpenFailed = 1,
        kBadWindow = 2,
        kBadMask = 3,
        kNoProvider = 4,
        kNotInstalled = 5,
        kNotOpen = 6,
    };
    static constexpr unsigned int kNoWindowRules = 0xFFFFFFFFu;

    // Outcome of a delete or modify of a series that does not touch the
    // window: nothing was written.
    enum class SeriesSkip { None, Deleted, Modified };

    // today: the local date (OLE) the default window starts at.
    CPimMaster(std::unique_ptr<CPimProvider> provider, double today);
    ~CPimMaster();

    bool SetDateWindow(double begin, bool beginValid, double end, bool endValid);
    bool SetRecurrenceMask(unsigned int mask);
    int LastFailure() const { return m_failure; }
    CPimProvider* Provider() { return m_provider.get(); }

    bool Open(int kind);
    bool Close();
    bool IsOpen() const { return m_open; }

    // Reads every item into the cache and appends those with an importance
    // of at least lowestImportance, an attribute word of at most
    // highestAttr and a place in the window to list. askContinue (the item's
    // error in words) decides whether an unreadable item ends the read.
    bool GetEventList(std::vector<OL_CAL_ITEM>& list, int lowestImportance, int highestAttr,
        const std::function<bool(const std::string&)>& askContinue);
    bool _IsFoundEntry(const std::u16string& entryId, OL_CAL_ITEM& record, int& index);

    bool AddEntry(OL_CAL_ITEM& record);
    bool ModifyEntry(const OL_CAL_ITEM& oldRecord, OL_CAL_ITEM& newRecord);
    bool DeleteEntry(const OL_CAL_ITEM& record, const std::u16string& entryId);
    // What the last DeleteEntry or ModifyEntry left alone for the window.
    SeriesSkip LastSeriesSkip() const { return m_skip; }

    // 1: a recurring item without an occurrence in the window; 0: it has one.
    int NoOccurrenceInWindow(const OL_CAL_ITEM& record) const;
    // The window filter: true when the window concerns the item (a
    // recurring one gets its class bit).
    bool ConcernsWindow(OL_CAL_ITEM& record) const;

    const std::list<OL_CAL_ITEM>& Cache() const { return m_cache; }
    // The entry ids of the items the last read of the list passed over as
    // unreadable: they are still in the calendar.
    const std::vector<std::u16string>& Unreadable() const { return m_unreadable; }
    double WindowBegin() const { return m_begin; }
    double WindowEnd() const { return m_end; }

private:
    void ReloadCache();

    std::unique_ptr<CPimProvider> m_provider;
    bool m_open = false;
    double m_begin = 0.0;
    double m_end = 0.0;
    bool m_beginValid = true;
    bool m_endValid = true;
    unsigned int m_mask = 0;
    int m_failure = kNone;
    SeriesSkip m_skip = SeriesSkip::None;
    std::list<OL_CAL_ITEM> m_cache;
    std::vector<std::u16string> m_unreadable;
};

} // namespace compat::pim
