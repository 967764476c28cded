/*
 * Compares the library's sync list with what the phone holds and decides whether a package is
 * fetched, installed, uninstalled or just given a state. BuildSyncList makes the list from
 * records, rows and the phone's table; SyncDecider then takes the phone's applications first and
 * the rest of the list second. Work goes out through SyncActions, while settled packages pass
 * through SetPhoneState, which updates the table, drops the list entry and reports back. A state
 * of -1 is treated as no state.
 */
#include "modules/Wareshelf/sync/SyncRules.h"

#include "modules/Wareshelf/store/PackageFolders.h"

#include <cstdlib>

namespace wareshelf {

namespace {

// Keeps an empty part between two dots but drops one after a final dot: "1..2" gives three parts,
// "1.2." gives two. The parts are views into the caller's text.
std::vector<std::u16string_view> versionParts(std::u16string_view text)
{
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t dot = text.find(u'.'); dot != std::u16string_view::npos; dot = text.find(u'.', start)) {
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

// The leading decimal digits after optional white space and a sign, as the
// C library reads them; 0 without digits. Saturates rather than overflows.
long long partValue(std::u16string_view part)
{
    std::size_t i = 0;
    while (i < part.size() && (part[i] == u' ' || (part[i] >= u'\t' && part[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-'))
        negative = part[i++] == u'-';
    long long value = 0;
    for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i)
        value = value > 100000000000000LL ? value : value * 10 + (part[i] - u'0');
    return negative ? -value : value;
}

// Multiplies by 10 once per missing character and stops at 100000000000000, which keeps the
// product from overflowing.
long long scaled(long long value, std::size_t by)
{
    for (std::size_t i = 0; i < by && std::llabs(value) < 100000000000000LL; ++i)
        value *= 10;
    return value;
}

// Ignores ASCII letter case. Without a match it returns GetCount(), which SetPhoneState hands on
// to RemoveAt, so RemoveAt has to accept that index.
std::size_t indexOf(const CSyncTable& table, const std::u16string& package)
{
    const std::u16string key = AsciiLower(package);
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        if (AsciiLower(table.GetAt(i)->m_strPackage) == key)
            return i;
    }
    return table.GetCount();
}

} // namespace

// Returns 1, 0 or -1 as x is newer than, equal to or older than y. The shorter of two parts is
// scaled to the length of the longer, so they compare like decimal fractions: for "1.5" against
// "1.12", 5 becomes 50, which beats 12, and the result is 1.
int CompareVersionNames(std::u16string_view x, std::u16string_view y)
{
    const auto px = versionParts(x);
    const auto py = versionParts(y);
    const std::size_t count = px.size() < py.size() ? py.size() : px.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string_view a = i < px.size() ? px[i] : std::u16string_view();
        const std::u16string_view b = i < py.size() ? py[i] : std::u16string_view();
        long long va = partValue(a);
        long long vb = partValue(b);
        if (a.size() < b.size())
            va = scaled(va, b.size() - a.size());
        else if (b.size() < a.size())
            vb = scaled(vb, a.size() - b.size());
        if (vb < va)
            return 1;
        if (va < vb)
            return -1;
    }
    // With all parts equal in value, the order of the arguments still matters: "1.0" against "1"
    // gives 0, but "1" against "1.0" gives -1.
    return px.size() >= py.size() ? 0 : -1;
}

// Adds one list entry per record. A record with a row takes the row's mark, or its installed state
// when the mark is -1; a record without a row takes the state from the table, or 0 when the table
// has none.
void BuildSyncList(const std::vector<const CAppRecord*>& records, const CSyncTable& table, std::vector<SyncRow>& rows,
    CSyncTable& list)
{
    for (const CAppRecord* record : records) {
        const CSyncTableEntry* held = table.Find(record->m_strPackage);
        const int b = held ? held->m_nState : -1;
        SyncRow* row = nullptr;
        for (SyncRow& candidate : rows) {
            if (candidate.package == record->m_strPackage) {
                row = &candidate;
                break;
            }
        }
        auto entry = std::make_unique<CSyncTableEntry>();
        entry->m_strPackage = record->m_strPackage;
        if (!row) {
            entry->m_nState = b == -1 ? 0 : b;
            entry->m_strVersionName = record->m_strVersionName;
            entry->m_bOnMemoryCard = record->m_bOnMemoryCard;
        } else {
            // The uninstall mark of an agent package is cleared in the caller's row itself, not
            // just left out of the list.
            if (IsAgentPackage(row->package) && row->mark == kStateToUninstall)
                row->mark = -1;
            entry->m_nState = row->mark != -1 ? row->mark : row->installed;
            entry->m_strVersionName = row->versionName;
            entry->m_bOnMemoryCard = row->onMemoryCard;
        }
        list.Add(std::move(entry));
    }
}

SyncDecider::SyncDecider(CSyncTable& phoneTable, CSyncTable& syncList, bool hadTable, SyncActions& actions)
    : m_table(phoneTable)
    , m_list(syncList)
    , m_hadTable(hadTable)
    , m_actions(actions)
{ }

void SyncDecider::DecidePhoneApps(const std::vector<PhoneApp>& apps)
{
    for (const PhoneApp& app : apps) {
        const CSyncTableEntry* known = m_table.Find(app.package);
        const bool inTable = known && known->m_nState != -1;
        // Points to an entry of m_list that SetPhoneState removes, so it must not be read after
        // that call.
        const CSyncTableEntry* wanted = m_list.Find(app.package);
        if (!wanted || wanted->m_nState == -1) {
            m_actions.QueueFetch(app);
            continue;
        }
        const int v = CompareVersionNames(wanted->m_strVersionName, app.versionName);
        // The phone has the newer version, so its package is fetched whichever of the states 0 to
        // 3 is wanted.
        if (v == -1) {
            if (wanted->m_nState >= 0 && wanted->m_nState <= 3)
                m_actions.QueueFetch(app);
            continue;
        }
        const bool same = v == 0;
        switch (wanted->m_nState) {
        case kStateNotInstalled:
            SetPhoneState(app.package, app.versionName, same ? 1 : 0);
            break;
        case kStateInstalled:
            if (!same) {
                m_actions.QueueInstall(app.package);
                break;
            }
            if (inTable && app.onMemoryCard != (wanted->m_bOnMemoryCard != 0))
                m_actions.UpdateInstalledRecord(app);
            SetPhoneState(app.package, app.versionName, 1);
            break;
        case kStateToUninstall:
            // Only a package that the phone's table already knows is uninstalled; otherwise the
            // application stays and just its state is settled.
            if (inTable)
                m_actions.QueueUninstall(app.package);
            else
                SetPhoneState(app.package, app.versionName, same ? 1 : 0);
            break;
        case kStateToInstall:
            if (same)
                SetPhoneState(app.package, app.versionName, 1);
            else
                m_actions.QueueInstall(app.package);
            break;
        default:
            break;
        }
    }
}

void SyncDecider::DecideLibraryApps()
{
    // A copy is needed because SetPhoneState removes entries from m_list while this method works
    // through them.
    std::vector<std::pair<std::u16string, std::pair<std::u16string, int>>> remaining;
    for (std::size_t i = 0; i < m_list.GetCount(); ++i) {
        const CSyncTableEntry* entry = m_list.GetAt(i);
        remaining.push_back({entry->m_strPackage, {entry->m_strVersionName, entry->m_nState}});
    }
    for (const auto& [package, rest] : remaining) {
        const auto& [version, state] = rest;
        switch (state) {
        case kStateNotInstalled:
        case kStateToUninstall:
            SetPhoneState(package, version, 0);
            break;
        case kStateInstalled:
            // The package is still in the list after the phone's applications were dealt with. If
            // the phone had a table, it is settled with state 0; on a first run it is installed.
            if (m_hadTable)
                SetPhoneState(package, version, 0);
            else
                m_actions.QueueInstall(package);
            break;
        case kStateToInstall:
            m_actions.QueueInstall(package);
            break;
        default:
            break;
        }
    }
}

// Changes the table before the callback, because the dialog's StateSettled stores it. An empty
// versionName keeps the stored version of a known entry, as after a failed check. package must not
// refer to the list entry's own string, since that entry is removed before the callback uses the
// name.
void SyncDecider::SetPhoneState(const std::u16string& package, const std::u16string& versionName, int state)
{
    CSyncTableEntry* entry = m_table.Find(package);
    if (entry && entry->m_nState != -1) {
        entry->m_nState = state;
        if (!versionName.empty())
            entry->m_strVersionName = versionName;
    } else {
        auto added = std::make_unique<CSyncTableEntry>();
        added->m_strPackage = package;
        added->m_nState = state;
        added->m_strVersionName = versionName;
        // An entry with state -1 counts as unknown, yet its memory-card flag is carried over.
        added->m_bOnMemoryCard = entry ? entry->m_bOnMemoryCard : 0;
        m_table.Add(std::move(added));
    }
    m_list.RemoveAt(indexOf(m_list, package));
    m_actions.StateSettled(package, state);
}

} // namespace wareshelf
