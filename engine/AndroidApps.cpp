// The agent phone's applications: list (501), properties (502), icon (503),
// installation package (504), install (505, after copying the package file
// with 402 under a name free in the storage root) and uninstall (506). No
// application state is kept between calls.
#include "engine/C_AndroidME.h"

#include "compat/win/TextCodec.h"
#include "engine/MediaReplies.h"

namespace engine {

namespace {

constexpr std::uint16_t kCmdListApps = 501;
constexpr std::uint16_t kCmdAppProperty = 502;
constexpr std::uint16_t kCmdAppIcon = 503;
constexpr std::uint16_t kCmdAppPackage = 504;
constexpr std::uint16_t kCmdInstall = 505;
constexpr std::uint16_t kCmdUninstall = 506;

constexpr std::uint8_t kStatusNoIcon = 7;
constexpr std::uint8_t kStatusNotInstalled = 9;
constexpr int kErrNotInstalled = 59;

// The payload of a reply, memory part and file, or false.
bool wholePayload(CAdPacket& reply, DataBytes& out)
{
    // out is replaced only after GetData succeeds; a negative result leaves it as it was.
    Bytes bytes;
    if (reply.GetData(bytes) < 0)
        return false;
    out = std::move(bytes);
    return true;
}

} // namespace

// Both session calls just report success: each application command is a transaction of its own.
int C_AndroidME::OpenAppSession(int)
{
    return 1;
}

int C_AndroidME::CloseAppSession()
{
    return 1;
}

// Sends one agent string as the payload and returns the transaction's result only. The reply stays
// in the caller's t, and its status byte must be checked there, because a result of 0 can still
// carry a refusal.
int C_AndroidME::appCommand(std::uint16_t command, const std::u16string& text, CAdTransaction& t)
{
    Bytes payload;
    WriteAdString(payload, text, false);
    t.request.SetFromBuffer(command, payload);
    // Installing and uninstalling keep the transaction's own timeouts; the other commands sent
    // through here get these.
    if (command != kCmdInstall && command != kCmdUninstall)
        t.SetTimeouts(60000, 30000, -1);
    return transact(t);
}

int C_AndroidME::ReadAppHandles(ME_APPOBJ& app)
{
    CAdTransaction t;
    t.request.Set(kCmdListApps, nullptr, 0);
    const int result = transact(t);
    if (result != 0)
        return fail(TransactionError(result, kErrAppList));
    if (t.reply.header().status != 0)
        return fail(kErrAppCommand);
    // The error is set before parsing and cleared after it, so a reply that does not parse still
    // returns 1 and only m_lastError tells.
    m_lastError = kErrAppCommand;
    if (!ParseAppHandles(t.reply.memory(), app))
        return 1;
    m_lastError = 0;
    return 1;
}

int C_AndroidME::ReadAppProperty(ME_APPOBJ& app)
{
    CAdTransaction t;
    const int result = appCommand(kCmdAppProperty, app.FirstHandle(), t);
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrAppCommand));
    // As with the handle list, 1 with m_lastError set means a reply came but ParseAppProperty
    // rejected it.
    m_lastError = kErrAppCommand;
    if (!ParseAppProperty(t.reply.memory(), app))
        return 1;
    m_lastError = 0;
    return 1;
}

int C_AndroidME::ReadAppIcon(ME_APPOBJ& app)
{
    CAdTransaction t;
    const int result = appCommand(kCmdAppIcon, app.FirstHandle(), t);
    if (result != 0)
        return fail(TransactionError(result, kErrAppCommand));
    // Tested before the general status check, since a missing icon is reported as kErrEndOfList
    // and not as a failed command.
    if (t.reply.header().status == kStatusNoIcon)
        return fail(kErrEndOfList);
    if (t.reply.header().status != 0)
        return fail(kErrAppCommand);
    if (!wholePayload(t.reply, app.pIconData))
        return fail(kErrAppCommand);
    app.nIconSize = static_cast<std::uint32_t>(app.pIconData.size());
    return 1;
}

int C_AndroidME::ReadAppPackage(ME_APPOBJ& app)
{
    CAdTransaction t;
    // The reply limit must be in place before appCommand runs the transaction.
    t.maxReplyBytes = CAdTransaction::kFileInMemoryLimit;
    const int result = appCommand(kCmdAppPackage, app.FirstHandle(), t);
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrAppCommand));
    // A package over 4 GiB cannot be described by its 32-bit size.
    if (t.reply.header().length == 0xFFFFFFFFu || !wholePayload(t.reply, app.pPackageData))
        return fail(kErrAppCommand);
    app.nPackageSize = static_cast<std::uint32_t>(app.pPackageData.size());
    return 1;
}

int C_AndroidME::InstallApp(ME_APPOBJ& app)
{
    const std::filesystem::path local = compat::utf16ToUtf8(app.szSourcDir);
    const std::u16string name = compat::utf8ToUtf16(local.filename().string());
    std::error_code ec;
    // A path ending in a slash has no file name. The error_code overload keeps a missing file from
    // throwing; both cases fail before the phone is contacted.
    if (name.empty() || !std::filesystem::is_regular_file(local, ec))
        return fail(74);
    // A copy must never replace a file of the user's that bears the
    // package's name: the agent's write would overwrite it.
    PhoneFolder home;
    // The folder listed has to be the one written to, or the free name would prove nothing.
    if (!ListPhoneFolder(u"~", home))
        return 0;
    const std::u16string phonePath = u"~/" + FreeEntryName(home, name);
    if (!WritePhoneFile(phonePath, local, nullptr, true))
        return 0;
    CAdTransaction t;
    const int result = appCommand(kCmdInstall, phonePath, t);
    if (result != 0 || t.reply.header().status != 0)
        return fail(TransactionError(result, kErrInstall));
    return 1;
}

int C_AndroidME::UninstallApp(ME_APPOBJ& app)
{
    CAdTransaction t;
    const int result = appCommand(kCmdUninstall, app.szPackageName, t);
    if (result != 0)
        return fail(TransactionError(result, kErrUninstall));
    // Status 9 has to be caught before the general check to be reported as error 59.
    if (t.reply.header().status == kStatusNotInstalled)
        return fail(kErrNotInstalled);
    if (t.reply.header().status != 0)
        return fail(kErrUninstall);
    return 1;
}

} // namespace engine
