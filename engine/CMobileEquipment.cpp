/*
 * Gives a phone object its default behaviour and its own temporary folder. Nearly every operation
 * ignores its arguments and passes a fixed slot number to CallSlotDefault, which takes the result,
 * and sometimes a new last error, from BaseSlotDefault. The two calls that return pointers cannot
 * use that path and set m_lastError themselves. The folder is made in the constructor and removed
 * in the destructor; folders left by processes that have ended are cleared by
 * SweepStaleEngineFolders, which relies on the same name pattern.
 */
#include "engine/CMobileEquipment.h"

#include "compat/win/Messages.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"

#include <charconv>
#include <chrono>
#include <string_view>

namespace engine {

namespace {

// Shared by the maker and the sweep: changing it leaves folders with the old prefix behind, since
// the sweep would no longer match them.
constexpr std::string_view kFolderPrefix = "Video_E_";

// "Video_E_<pid>_<ticks>" inside the suite's private temp folder; a later
// number when that name is taken, so two phone objects never share a folder.
// The pid tells a later engine whether its maker still runs.
std::filesystem::path makeEngineFolder()
{
    const auto base = compat::tempFolder();
    // The steady clock does not count from a calendar date, so this number only helps to make the
    // name unique and tells nothing about the folder's age.
    auto ticks = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    const std::string head = std::string(kFolderPrefix) + std::to_string(compat::currentProcessId()) + "_";
    for (int attempt = 0; attempt < 1000; ++attempt, ++ticks) {
        const auto folder = base / (head + std::to_string(ticks));
        std::error_code ec;
        // create_directory returns false without an error when the folder already exists, so a
        // taken name simply moves on to the next number.
        if (std::filesystem::create_directory(folder, ec) && compat::ensurePrivateFolder(folder))
            return folder;
    }
    // An empty path means that no folder could be had in 1000 tries; the constructor does not
    // report it.
    return {};
}

} // namespace

// Returns how many folders were removed in full. The folders of this process stay, because its own
// pid is running; a pid since reused by another program also keeps its folder until a later sweep.
int SweepStaleEngineFolders()
{
    const auto base = compat::tempFolder();
    int swept = 0;
    std::error_code ec;
    // If the base folder cannot be opened, the error code form yields an end iterator, so the loop
    // is skipped and the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFolderPrefix))
            continue;
        // Only "<pid>_<ticks>" names are ours to judge; anything else stays.
        const std::string_view rest = std::string_view(name).substr(kFolderPrefix.size());
        const auto underscore = rest.find('_');
        unsigned long pid = 0;
        // The min keeps the range inside the name when there is no underscore and find gave npos.
        // For "Video_E_412_9000" the rest is "412_9000", the underscore is at 3 and the pid is
        // 412.
        const auto parsed = std::from_chars(rest.data(), rest.data() + std::min(underscore, rest.size()), pid);
        // The digits must run right up to the underscore: "12x_5" stops at the x and is skipped.
        // The upper bound matters where unsigned long has 64 bits, as the cast to DWORD would turn
        // 4294967297 into pid 1 and the wrong process would be asked about.
        if (underscore == std::string_view::npos || parsed.ec != std::errc() || parsed.ptr != rest.data() + underscore
            || pid == 0 || pid > 0xFFFFFFFFul || compat::processRuns(static_cast<DWORD>(pid)))
            continue;
        // A link or a file under that name is not one of our folders.
        std::error_code statError;
        // is_directory follows links, so a link to a folder passes the first test and needs the
        // second.
        if (!entry.is_directory(statError) || entry.is_symlink(statError))
            continue;
        std::error_code removeError;
        // remove_all gives the largest value on failure, so only a complete removal is counted.
        if (std::filesystem::remove_all(entry.path(), removeError) != static_cast<std::uintmax_t>(-1) && !removeError)
            ++swept;
    }
    return swept;
}

CMobileEquipment::CMobileEquipment()
    : m_tempFolder(makeEngineFolder())
{ }

CMobileEquipment::~CMobileEquipment()
{
    std::error_code ec;
    // The path is empty when the constructor found no folder. The error code form keeps a failed
    // removal from throwing out of the destructor.
    if (!m_tempFolder.empty())
        std::filesystem::remove_all(m_tempFolder, ec);
}

// The slot number is the key into BaseSlotDefault, so each method must keep its own number.
// m_lastError changes only when the slot asks for it; otherwise the error of an earlier call
// stays.
int CMobileEquipment::CallSlotDefault(int slot)
{
    const SlotDefault d = BaseSlotDefault(slot);
    if (d.setsLastError)
        m_lastError = d.lastError;
    return d.result;
}

int CMobileEquipment::Connect(const std::u16string&, std::uint32_t)
{
    // Cleared before the default is taken, so no flags of an earlier connection remain whatever
    // the slot returns. Disconnect does the same.
    m_connectionFlags = 0;
    return CallSlotDefault(1);
}

int CMobileEquipment::Disconnect()
{
    m_connectionFlags = 0;
    return CallSlotDefault(2);
}

int CMobileEquipment::OpenPbSession(int, ContactsStatus&)
{
    return CallSlotDefault(22);
}

int CMobileEquipment::ClosePbSession()
{
    return CallSlotDefault(23);
}

// The contact is left as the caller passed it, so only the returned code tells whether there is
// anything to read; the other reading calls here work alike.
int CMobileEquipment::ReadFirstContact(PhoneContact&)
{
    return CallSlotDefault(24);
}

int CMobileEquipment::ReadNextContact(std::uint32_t, PhoneContact&)
{
    return CallSlotDefault(25);
}

int CMobileEquipment::AddContact(PhoneContact&)
{
    return CallSlotDefault(26);
}

int CMobileEquipment::ModifyContact(PhoneContact&)
{
    return CallSlotDefault(27);
}

int CMobileEquipment::DeleteContact(std::uint32_t)
{
    return CallSlotDefault(28);
}

int CMobileEquipment::ReadAccounts(std::vector<PhoneAccount>&)
{
    return CallSlotDefault(30);
}

int CMobileEquipment::ReadGroups(std::vector<PhoneGroup>&)
{
    return CallSlotDefault(31);
}

int CMobileEquipment::GetSignal()
{
    return CallSlotDefault(32);
}

int CMobileEquipment::GetBattery()
{
    return CallSlotDefault(33);
}

const ME_CAPABILITY* CMobileEquipment::GetCapability(bool)
{
    // The pointer leads into this object, so it must not be used after the object is gone. On this
    // path m_lastError is not touched.
    if (m_capabilityValid > 0)
        return &m_capability;
    m_lastError = kErrNotSupported;
    return nullptr;
}

const char16_t* CMobileEquipment::GetOperatorName(int)
{
    // A null return carries no code of its own, so the reason is left in m_lastError.
    m_lastError = kErrNotSupported;
    return nullptr;
}

int CMobileEquipment::GetDeviceStats(DeviceStatistics&)
{
    return CallSlotDefault(157);
}

// -- files
int CMobileEquipment::BeginFileManager(int, int)
{
    return CallSlotDefault(118);
}

int CMobileEquipment::EndFileManager()
{
    return CallSlotDefault(119);
}

int CMobileEquipment::GetFileObject(ME_FMOBJ&)
{
    return CallSlotDefault(120);
}

int CMobileEquipment::PutFileObject(ME_FMOBJ&, ME_FMOBJ&)
{
    return CallSlotDefault(121);
}

int CMobileEquipment::RemoveFileObject(ME_FMOBJ&, ME_FMOBJ&)
{
    return CallSlotDefault(122);
}

int CMobileEquipment::RenameFileObject(ME_FMOBJ&, ME_FMOBJ&)
{
    return CallSlotDefault(123);
}

// The byte count is not written, so a caller must check the result before using it.
int CMobileEquipment::GetTotalSpace(ME_FMOBJ&, std::uint64_t&)
{
    return CallSlotDefault(126);
}

int CMobileEquipment::GetFreeSpace(ME_FMOBJ&, std::uint64_t&)
{
    return CallSlotDefault(127);
}

int CMobileEquipment::GetFileCache(ME_FMOBJ&)
{
    return CallSlotDefault(132);
}

// -- calendar and messages

int CMobileEquipment::OpenCalendarSession(int, CalendarStatus&, const CxString&, std::uint32_t, std::uint32_t)
{
    return CallSlotDefault(37);
}

int CMobileEquipment::CloseCalendarSession()
{
    return CallSlotDefault(38);
}

int CMobileEquipment::ReadFirstCalendarEvent(CCalendarInfo&)
{
    return CallSlotDefault(39);
}

int CMobileEquipment::ReadNextCalendarEvent(std::uint32_t, CCalendarInfo&)
{
    return CallSlotDefault(40);
}

int CMobileEquipment::AddCalendarEvent(CCalendarInfo&)
{
    return CallSlotDefault(41);
}

int CMobileEquipment::ModifyCalendarEvent(CCalendarInfo&)
{
    return CallSlotDefault(42);
}

int CMobileEquipment::DeleteCalendarEvent(std::uint32_t)
{
    return CallSlotDefault(43);
}

int CMobileEquipment::ReadCalendarAccounts(Pim::CAccounts&)
{
    return CallSlotDefault(44);
}

int CMobileEquipment::ReadCalendars(Calendar::CCalendars&)
{
    return CallSlotDefault(45);
}

int CMobileEquipment::OpenMessageSession(int, std::uint32_t, MessageStatus&)
{
    return CallSlotDefault(9);
}

int CMobileEquipment::CloseMessageSession()
{
    return CallSlotDefault(10);
}

int CMobileEquipment::ReadFirstMessage(CSmContext&)
{
    return CallSlotDefault(11);
}

int CMobileEquipment::ReadNextMessage(std::uint32_t, CSmContext&)
{
    return CallSlotDefault(12);
}

int CMobileEquipment::SendShortMessage(const CGsmPhoneNo&, CSmContext&)
{
    return CallSlotDefault(13);
}

int CMobileEquipment::SaveMessage(const CGsmPhoneNo&, CSmContext&)
{
    return CallSlotDefault(14);
}

int CMobileEquipment::DeleteMessage(std::uint32_t)
{
    return CallSlotDefault(15);
}

int CMobileEquipment::SetMessageReadState(std::uint32_t, int)
{
    return CallSlotDefault(16);
}

// The slot numbers do not follow the order of the methods: this one is 142, right after 16.
int CMobileEquipment::SetMessageSignature(const char16_t*)
{
    return CallSlotDefault(142);
}

int CMobileEquipment::ReadAllBookmarks(CxString&)
{
    return CallSlotDefault(155);
}

int CMobileEquipment::UpdateAllBookmarks(const CxString&)
{
    return CallSlotDefault(156);
}

} // namespace engine
