// The calendar, bookmark, application and device-information blocks of the
// scripted phone.
#include "sdk/tests/support/phone/ScriptedPhone.h"

#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace verdigo::test {

namespace {

// Works on each block's record type, as they share these two field names. Serve() presets result 1
// and error 0, and a failing path calls this to turn both round.
template<class Record>
void failRecord(Record& r, int error)
{
    r.m_nResult = 0;
    r.m_nLastError = error;
}

// Stores the value low byte first, four bytes per index, so index must be 0 to 3. For example,
// 0x01020304 at index 1 fills bytes 4 to 7 with 04 03 02 01.
void putWord(std::array<std::uint8_t, 16>& words, int index, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        words[std::size_t(index * 4 + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::filesystem::path pathOf(const CxString& text)
{
    // The path is built from UTF-16 text, so names outside ASCII do not pass through a narrow code
    // page.
    return std::filesystem::path(std::u16string(static_cast<const char16_t*>(text)));
}

// The whole file, or nothing when it is not a regular file or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    // With an error code, is_regular_file answers false for a path it cannot examine instead of
    // throwing.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    // Binary mode keeps line ends and zero bytes as they are, which packages need.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An empty file gives an empty string, not nullopt. kInstall answers these two cases with
    // different errors.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// ---- calendar

CCalendarInfo& PhoneCalendar::Add(const CCalendarInfo& event)
{
    // Whatever handle and state the passed event had are replaced in the stored copy. nextHandle
    // only counts up here, so a deleted event's handle is not given out again by later calls.
    events.push_back(event);
    events.back().SetHandle(nextHandle++);
    events.back().m_dwState = CCalendarInfoRaw::kStateFromPhone;
    return events.back();
}

void PhoneCalendar::Serve(relay::CCalCmdBlk& r)
{
    r.m_nResult = 1;
    r.m_nLastError = 0;
    // A scripted error ends the request before the phone's data is touched. On kOpen, for
    // instance, the earlier session's list and cursor stay as they were.
    if (const auto error = scriptedError(r.m_nCmd)) {
        failRecord(r, *error);
        return;
    }
    // Gives events.end() for an unknown handle, so callers must compare before they use the
    // iterator.
    auto find = [this](DWORD handle) {
        return std::find_if(events.begin(), events.end(), [handle](const auto& e) { return e.GetHandle() == handle; });
    };
    switch (r.m_nCmd) {
    case kOpen: {
        // The session's calendar and, when given, the events that touch its range.
        const auto from = static_cast<std::uint32_t>(r.m_tStartTime);
        const auto to = static_cast<std::uint32_t>(r.m_tEndTime);
        // The session keeps handles, not copies. A read therefore returns the event as it is at
        // that moment, and an event added after the open is not listed until the next open.
        m_listed.clear();
        m_cursor = 0;
        for (const auto& e : events) {
            // An empty calendar handle lists the events of all calendars.
            if (!r.m_hCalendar.IsEmpty() && e.m_hCalendar != r.m_hCalendar)
                continue;
            // Both limits at 0 mean no range. The edges count as touching: an event from 100 to
            // 200 is listed for a range of 200 to 300, but not for 201 to 300.
            if ((from != 0 || to != 0)
                && (static_cast<std::uint32_t>(e.m_End.ToTimeT()) < from
                    || static_cast<std::uint32_t>(e.m_Start.ToTimeT()) > to))
                continue;
            m_listed.push_back(e.GetHandle());
        }
        // The words are capacity, free and used. With a capacity of 500 and 3 events they are 500,
        // 497 and 3. reportedUsed replaces the real count here only, while kAdd still tests the
        // number of stored events. If used exceeds capacity, free is 0 instead of wrapping round
        // to a huge number.
        if (r.m_nSessionType == 0) {
            const auto used = reportedUsed.value_or(static_cast<std::uint32_t>(events.size()));
            r.m_CalSt.fill(0);
            putWord(r.m_CalSt, 0, capacity);
            putWord(r.m_CalSt, 1, capacity >= used ? capacity - used : 0);
            putWord(r.m_CalSt, 2, used);
        }
        return;
    }
    case kClose:
        return;
    case kReadFirst:
    case kReadNext:
        // kReadFirst only rewinds; after that both commands share the loop.
        if (r.m_nCmd == kReadFirst)
            m_cursor = 0;
        // An event removed since the session opened is passed over.
        while (m_cursor < m_listed.size()) {
            // The cursor moves on before the lookup, so a removed event is skipped and the next
            // read starts after the one returned here.
            const auto it = find(m_listed[m_cursor++]);
            if (it != events.end()) {
                r.m_Cal = *it;
                r.m_hHandle = it->GetHandle();
                return;
            }
        }
        // Also the answer when the list was empty from the start.
        failRecord(r, cmdblk::kErrEndOfList);
        return;
    case kAdd:
        if (events.size() >= capacity) {
            failRecord(r, kErrWrite);
            return;
        }
        // Copied back so that the sender learns the handle and state the phone gave the event.
        r.m_Cal = Add(r.m_Cal);
        return;
    case kModify: {
        // A change finds its event by the handle inside m_Cal, whereas kDelete uses the record's
        // own m_hHandle.
        const auto it = find(r.m_Cal.GetHandle());
        if (it == events.end()) {
            failRecord(r, kErrWrite);
            return;
        }
        *it = r.m_Cal;
        // The assignment has just overwritten the state with the sender's, so it is set again
        // before the event is copied back.
        it->m_dwState = CCalendarInfoRaw::kStateFromPhone;
        r.m_Cal = *it;
        return;
    }
    case kDelete: {
        const auto it = find(r.m_hHandle);
        if (it == events.end()) {
            failRecord(r, kErrDelete);
            return;
        }
        events.erase(it);
        return;
    }
    case kReadAccounts:
        r.m_Accounts.RemoveAll();
        for (const auto& account : accounts)
            r.m_Accounts.AddTail(new Pim::CAccount(account), 0, true);
        return;
    case kReadCalendars:
        for (const auto& calendar : calendars)
            r.m_Calendars.AddTail(new Calendar::CCalendar(calendar), 0, true);
        return;
    default:
        failRecord(r, cmdblk::kErrNotSupported);
        return;
    }
}

// ---- bookmarks

void PhoneBookmarks::Serve(relay::CBookmarkCmdBlk& r)
{
    r.m_nResult = 1;
    r.m_nLastError = 0;
    if (const auto error = scriptedError(r.m_nCmd)) {
        failRecord(r, *error);
        return;
    }
    // Bookmarks travel as one whole set in a file, and the record carries only the file's path.
    // Reading writes such a file and updating parses one.
    if (r.m_nCmd == kReadAll) {
        // An empty set is reported as the end of the list, and no file is made.
        if (bookmarks.empty()) {
            failRecord(r, cmdblk::kErrEndOfList);
            return;
        }
        const std::string file = BookmarkFileOf(bookmarks);
        compat::MadeTempFile made = compat::makeTempFile(compat::tempFolder(), "bmk");
        if (!made || !compat::writeAll(made.fd.get(), file.data(), file.size())) {
            failRecord(r, kErrFile);
            return;
        }
        r.strfilename = CxString(made.path.u16string().c_str());
        return;
    }
    if (r.m_nCmd == kUpdateAll) {
        const auto file = readWholeFile(pathOf(r.strfilename));
        // The file is parsed in full before bookmarks is assigned, so a missing or unparsable file
        // leaves the phone's set unchanged.
        auto read = file ? ParseBookmarkFile(*file) : std::nullopt;
        if (!read) {
            failRecord(r, kErrUpdate);
            return;
        }
        bookmarks = std::move(*read);
        return;
    }
    failRecord(r, cmdblk::kErrNotSupported);
}

// ---- applications

PhoneApps::App& PhoneApps::Add(App app)
{
    // Any number the caller put in app is replaced. A package that is installed again thus gets a
    // new number, and its old numbered handle no longer matches.
    app.number = nextNumber++;
    apps.push_back(std::move(app));
    return apps.back();
}

// Package com.example.app with number 7 gives "[com.example.app](7)". Widening the digits one by
// one is enough because they are plain ASCII.
std::u16string PhoneApps::HandleOf(const App& app)
{
    const std::string digits = std::to_string(app.number);
    return u"[" + app.packageName + u"](" + std::u16string(digits.begin(), digits.end()) + u")";
}

// "[name](0)" asks for the application of that package, whatever its number.
PhoneApps::App* PhoneApps::byHandle(const std::u16string& handle)
{
    // The pointer leads into apps itself, so it must not be used after an application has been
    // added or erased.
    for (auto& app : apps)
        if (HandleOf(app) == handle || u"[" + app.packageName + u"](0)" == handle)
            return &app;
    return nullptr;
}

void PhoneApps::Serve(relay::CAppMgrCmdBlk& r)
{
    r.m_nResult = 1;
    r.m_nLastError = 0;
    if (const auto error = scriptedError(r.m_nCmd)) {
        failRecord(r, *error);
        return;
    }
    auto& obj = r.m_obj;
    App* app = nullptr;
    // The read cases below use app without a null test and rely on this check. A new command that
    // needs app must be covered by the range too.
    if (r.m_nCmd >= kReadProperty && r.m_nCmd <= kReadPackage) {
        // Only the first handle counts. With none given, the empty string matches no application,
        // since each handle has brackets, and the request fails.
        app = byHandle(obj.handles.empty() ? std::u16string() : obj.handles.front());
        if (!app) {
            failRecord(r, cmdblk::kErrAppCommand);
            return;
        }
    }
    switch (r.m_nCmd) {
    case kBegin:
    case kEnd:
        return;
    case kReadHandles:
        obj.handles.clear();
        for (const auto& a : apps)
            obj.handles.push_back(HandleOf(a));
        // The count is taken from the rebuilt list, so a count sent with the request has no
        // effect.
        obj.nHandleCount = static_cast<std::uint32_t>(obj.handles.size());
        return;
    case kReadProperty:
        obj.szLabel = app->label;
        obj.szVerName = app->versionName;
        obj.szPackageName = app->packageName;
        obj.szSourcDir = u"/data/app/" + app->packageName + u"/base.apk";
        obj.nVersionCode = app->versionCode;
        obj.dwFlags = app->flags;
        return;
    case kReadIcon:
        // An application without an icon answers with the end-of-list error, unlike a missing
        // package below, which is a failed command.
        if (app->icon.empty()) {
            failRecord(r, cmdblk::kErrEndOfList);
            return;
        }
        obj.pIconData = relay::HeapBytes::copyOf(app->icon.data(), DWORD(app->icon.size()));
        obj.nIconSize = obj.pIconData.size();
        return;
    case kReadPackage:
        if (app->package.empty()) {
            failRecord(r, cmdblk::kErrAppCommand);
            return;
        }
        obj.pPackageData = relay::HeapBytes::copyOf(app->package.data(), DWORD(app->package.size()));
        obj.nPackageSize = obj.pPackageData.size();
        return;
    case kInstall: {
        // The package file on the PC, named by its package: "com.example.app.apk".
        const std::filesystem::path local = compat::utf16ToUtf8(obj.szSourcDir);
        const auto bytes = readWholeFile(local);
        // The stem becomes the package name, so a path without one is refused like a file that
        // cannot be read.
        if (!bytes || local.stem().empty()) {
            failRecord(r, kErrNoFile);
            return;
        }
        if (bytes->empty()) {
            failRecord(r, cmdblk::kErrInstall);
            return;
        }
        // stem() drops only the last extension, so the dots within com.example.app survive.
        const std::u16string name = compat::utf8ToUtf16(local.stem().string());
        // An install replaces an application of the same name, so the package is not listed twice.
        // Nothing carries over from the old entry: the label becomes the package name and the
        // version 1.0.
        std::erase_if(apps, [&name](const App& a) { return a.packageName == name; });
        App installed;
        installed.packageName = name;
        installed.label = name;
        installed.versionName = u"1.0";
        installed.package.assign(bytes->begin(), bytes->end());
        Add(std::move(installed));
        return;
    }
    case kUninstall:
        // erase_if returns how many entries it removed, and 0 means the package was not there.
        if (std::erase_if(apps, [&obj](const App& a) { return a.packageName == obj.szPackageName; }) == 0)
            failRecord(r, kErrNotInstalled);
        return;
    default:
        failRecord(r, cmdblk::kErrNotSupported);
        return;
    }
}

// ---- device information

PhoneDevice::PhoneDevice()
{
    // Fixed values let a test compare the answer with known text.
    stats.m_sPhoneBrandName = u"Verdigo";
    stats.m_sPhoneManfrName = u"Scripted";
    stats.m_sPhoneModelName = u"Test Phone";
    stats.m_sPhoneDeviceId = u"SCRIPTED-0001";
    stats.m_sSysVerName = u"14";
    stats.m_sSysBuildNum = u"TEST.1";
    stats.m_sAgentVerName = u"1.0";
}

void PhoneDevice::Serve(relay::CDevInfoCmdBlk& r)
{
    r.m_nResult = 1;
    r.m_nLastError = 0;
    if (const auto error = scriptedError(r.m_nCmd)) {
        failRecord(r, *error);
        return;
    }
    if (r.m_nCmd != kGetStats) {
        failRecord(r, cmdblk::kErrNotSupported);
        return;
    }
    // The record gets the values as they stand when the request is served.
    r.m_devStat = stats;
}

} // namespace verdigo::test
