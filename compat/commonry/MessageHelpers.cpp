#include "compat/commonry/MessageHelpers.h"

#include "compat/commonry/Commonry.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "sdk/CxRegSDK.h"
#include "sdk/CxString.h"

#include <array>
#include <string>

namespace {

// Win32 button ids and box styles (the window side has the full set).
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr UINT kIconInformation = 0x40;
constexpr UINT kDontShowAgainId = 2023;

constexpr char16_t kReminderKey[] = u"Software\\Veltrax\\Verdigo\\GUI";
constexpr char16_t kReminderSection[] = u"[Reminders]";

// The message-text library's subject whose base id is 0, so its number is
// the string id itself.
constexpr int kSubjectIdAsNumber = 1;

// Reminder texts (ids of the message-text library) by subject and moment.
// The general ones show when the panel starts and when the suite ends.
struct Reminder
{
    int type;
    int time;
    int id;
};
constexpr std::array<Reminder, 11> kReminders{{
    {ACTION_GENERAL, ACTION_BEFORE_UPDATE, 1300}, // connect the handset before you start
    {ACTION_GENERAL, ACTION_AFTER_UPDATE, 1315}, // the operation has finished
    {ACTION_PHONEBOOK, ACTION_BEFORE_DOWNLOAD, 1311}, // reading data takes a few minutes
    {ACTION_PHONEBOOK, ACTION_BEFORE_UPDATE, 1312}, // writing data takes a few minutes
    {ACTION_CALENDAR, ACTION_BEFORE_UPDATE, 1312}, {ACTION_CALENDAR, ACTION_BEFORE_DOWNLOAD, 1311},
    {ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 1301}, // keep the handset connected
    {ACTION_SOUND, ACTION_BEFORE_DOWNLOAD, 1301}, {ACTION_VIDEO, ACTION_BEFORE_DOWNLOAD, 1301},
    {ACTION_FILEMGR, ACTION_BEFORE_DOWNLOAD, 1301},
    {ACTION_FILEMGR, ACTION_AFTER_UPDATE, 1406}, // new settings take effect after a restart
}};

using NotewellRemind = int (*)(CxString&, int, int, int);

// The texts come from the message-text library, which the host and the
// panel load; its cache holds the UI language's texts.
std::u16string notewellText(int type, int n)
{
    HINSTANCE module = GetModuleHandleW(u"Notewell");
    const auto remind = module ? reinterpret_cast<NotewellRemind>(GetProcAddress(module, "GetRemindMessage")) : nullptr;
    if (!remind)
        return {};
    CxString out;
    if (remind(out, type, ACTION_BY_NUMBER, n) == -1)
        return {};
    return static_cast<const char16_t*>(out);
}

std::u16string productName()
{
    std::u16string name = g_szProductName.str();
    return name.empty() ? std::u16string(u"Verdigo") : name;
}

std::u16string reminderValue(int type, int time)
{
    return u"T" + compat::utf8ToUtf16(std::to_string(type) + "_" + std::to_string(time));
}

} // namespace

namespace commonry {

std::u16string dontShowAgainText()
{
    const std::u16string text = compat::ResourceChain::process().loadString(kDontShowAgainId);
    return text.empty() ? std::u16string(u"Don't show this message again.") : text;
}

} // namespace commonry

int ShowMessageWithHint(const char16_t* text, UINT style, UINT module, int, int* answer)
{
    if (answer && *answer != 0)
        return *answer;
    if (!text || !text[0])
        return kIdOk;
    bool silence = false;
    const int button = compat::showCheckMessageBox(
        compat::handleId(g_pMainFrame), text, productName(), style, commonry::dontShowAgainText(), silence);
    if (silence && answer && button != kIdCancel && button != 0) {
        *answer = button;
        commonry::logLine(compat::utf8ToUtf16(
            "Message of module " + std::to_string(module) + " silenced with answer " + std::to_string(button) + "\n"));
    }
    return button;
}

std::u16string GetRemindMessage(int type, int time, int n)
{
    if (time == ACTION_BY_NUMBER)
        return notewellText(type, n);
    for (const Reminder& r : kReminders) {
        if (r.type == type && r.time == time)
            return notewellText(kSubjectIdAsNumber, r.id);
    }
    return {};
}

int ShowRemindMessage(int type, int time, int, UINT)
{
    const std::u16string text = GetRemindMessage(type, time, 0);
    if (text.empty())
        return kIdOk;
    CxRegSDK settings(HKEY_CURRENT_USER, kReminderKey);
    const std::u16string value = reminderValue(type, time);
    if (settings.GetProfileIntW(kReminderSection, value.c_str(), 0) != 0)
        return kIdOk;
    bool silence = false;
    const int button = compat::showCheckMessageBox(
        compat::handleId(g_pMainFrame), text, productName(), kIconInformation, commonry::dontShowAgainText(), silence);
    if (silence)
        SilenceRemindMessage(type, time);
    return button;
}

void ResetRemindMessages()
{
    for (const Reminder& r : kReminders)
        SilenceRemindMessage(r.type, r.time, false);
}

void SilenceRemindMessage(int type, int time, bool silenced)
{
    CxRegSDK settings(HKEY_CURRENT_USER, kReminderKey);
    settings.WriteProfileInt(kReminderSection, reminderValue(type, time).c_str(), silenced ? 1 : 0);
}

void ShowNotifyMessage(const char16_t* text, UINT ms, UINT style, HWND owner, int x, int y)
{
    if (!text || !text[0])
        return;
    compat::showNotice(compat::handleId(owner), text, ms, style, x, y);
}

int SxMessageBox(HWND parent, UINT textId, UINT captionId, UINT style, SXMSGBOX* extras)
{
    const compat::ResourceChain& chain = compat::ResourceChain::process();
    const std::u16string text = chain.loadString(textId);
    std::u16string caption = captionId ? chain.loadString(captionId) : std::u16string();
    if (caption.empty())
        caption = productName();
    const DWORD owner = compat::handleId(parent ? parent : g_pMainFrame);
    if (!extras || !(extras->flags & SXMB_CHECKBOX) || !extras->checked)
        return compat::showMessageBox(owner, text, caption, style);
    std::u16string checkText = extras->checkTextId ? chain.loadString(extras->checkTextId) : std::u16string();
    if (checkText.empty())
        checkText = commonry::dontShowAgainText();
    return compat::showCheckMessageBox(owner, text, caption, style, checkText, *extras->checked);
}

bool OpenHelpFile()
{
    compat::showMessageBox(compat::handleId(g_pMainFrame), commonry::kNoHelpText, productName(), kIconInformation);
    return false;
}
