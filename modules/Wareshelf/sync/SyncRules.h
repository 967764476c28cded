// What a sync run does with each application: the phone's applications
// against the wanted states of the library (fetch to the PC, install,
// uninstall, or a state settled as it is), then the library's applications
// the phone lacks. Decisions go to a SyncActions; settled states go into the
// run's copy of the phone's table at once. No window, no phone.
#pragma once

#include "wareshelf_export.h"

#include "modules/Wareshelf/store/AppRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wareshelf {

// 1 when the PC's version is newer, -1 when the phone's is (or x has fewer
// parts with all of them equal), 0 when they are the same. Parts compare as
// decimal fractions: "5" against "10" compares 50 with 10.
WARESHELF_EXPORT int CompareVersionNames(std::u16string_view pcVersion, std::u16string_view phoneVersion);

// An application the phone reported.
struct PhoneApp
{
    std::u16string label;
    std::u16string package;
    std::u16string versionName;
    std::int32_t versionCode = 0;
    bool onMemoryCard = false;
};

// One row of the view as the sync list needs it.
struct SyncRow
{
    std::u16string package;
    std::u16string versionName;
    int installed = 0;
    int mark = -1;
    std::uint8_t onMemoryCard = 0;
};

class SyncActions
{
public:
    virtual ~SyncActions() = default;
    virtual void QueueFetch(const PhoneApp& app) = 0;
    virtual void QueueInstall(const std::u16string& package) = 0;
    virtual void QueueUninstall(const std::u16string& package) = 0;
    // The state of package settled (the table already holds it).
    virtual void StateSettled(const std::u16string& package, int state) = 0;
    // The phone holds the application on the other storage than recorded.
    virtual void UpdateInstalledRecord(const PhoneApp& app) = 0;
};

// The wanted state per library record: the row's mark when it has one, else
// its installed state; a record without a row takes its state in table
// (0 for none). An agent package's uninstall mark is dropped.
WARESHELF_EXPORT void BuildSyncList(const std::vector<const CAppRecord*>& records, const CSyncTable& table,
    std::vector<SyncRow>& rows, CSyncTable& list);

class WARESHELF_EXPORT SyncDecider
{
public:
    // phoneTable: the run's copy of the phone's table (read at the start);
    // hadTable: whether the phone had one then.
    SyncDecider(CSyncTable& phoneTable, CSyncTable& syncList, bool hadTable, SyncActions& actions);

    void DecidePhoneApps(const std::vector<PhoneApp>& apps);
    void DecideLibraryApps();
    void SetPhoneState(const std::u16string& package, const std::u16string& versionName, int state);

private:
    CSyncTable& m_table;
    CSyncTable& m_list;
    bool m_hadTable;
    SyncActions& m_actions;
};

} // namespace wareshelf
