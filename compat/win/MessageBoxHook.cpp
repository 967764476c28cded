/*
 * Routes message boxes, check-box prompts, beeps and notices to replaceable function pointers.
 * Each kind has an atomic slot that starts with a built-in fallback, a set function that swaps it
 * and a show function that calls whatever is stored. Storing null puts the fallback back, so a
 * slot holds a callable pointer at any time and the show functions need no check.
 */
#include "compat/win/MessageBoxHook.h"

#include "compat/win/TextCodec.h"

#include <atomic>
#include <cstdio>

namespace compat {

namespace {

// Win32 button ids.
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
              kIdTryAgain = 10, kIdContinue = 11;

int logAndAnswer(DWORD, std::u16string_view text, std::u16string_view caption, UINT type, UINT seconds)
{
    std::fprintf(stderr, "[%s] %s\n", utf16ToUtf8(caption).c_str(), utf16ToUtf8(text).c_str());
    // Nobody is there to answer, so a timed box runs out.
    return seconds ? 0 : defaultMessageBoxAnswer(type);
}

std::atomic<MessageBoxHandler> g_handler{&logAndAnswer};

// Reuses the plain fallback with no time limit, so the default button answers; the check state is
// left alone.
int logAndAnswerCheck(
    DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type, std::u16string_view, bool*)
{
    return logAndAnswer(owner, text, caption, type, 0);
}

std::atomic<CheckMessageBoxHandler> g_checkHandler{&logAndAnswerCheck};

void logNotice(DWORD, std::u16string_view text, UINT, UINT, int, int)
{
    std::fprintf(stderr, "[notice] %s\n", utf16ToUtf8(text).c_str());
}

std::atomic<NoticeHandler> g_noticeHandler{&logNotice};

void silentBeep(DWORD, DWORD) { }

std::atomic<BeepHandler> g_beepHandler{&silentBeep};

} // namespace

void setMessageBoxHandler(MessageBoxHandler handler)
{
    g_handler.store(handler ? handler : &logAndAnswer);
}

int showMessageBox(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type, UINT seconds)
{
    // The pointer is loaded once per call, so a box already running finishes in the old handler
    // when another thread installs a new one.
    return g_handler.load()(owner, text, caption, type, seconds);
}

void setCheckMessageBoxHandler(CheckMessageBoxHandler handler)
{
    g_checkHandler.store(handler ? handler : &logAndAnswerCheck);
}

int showCheckMessageBox(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type,
    std::u16string_view checkText, bool& checked)
{
    return g_checkHandler.load()(owner, text, caption, type, checkText, &checked);
}

void setBeepHandler(BeepHandler handler)
{
    g_beepHandler.store(handler ? handler : &silentBeep);
}

void beep(DWORD frequency, DWORD ms)
{
    g_beepHandler.load()(frequency, ms);
}

void setNoticeHandler(NoticeHandler handler)
{
    g_noticeHandler.store(handler ? handler : &logNotice);
}

void showNotice(DWORD owner, std::u16string_view text, UINT ms, UINT style, int x, int y)
{
    g_noticeHandler.load()(owner, text, ms, style, x, y);
}

int defaultMessageBoxAnswer(UINT type)
{
    // Rows are indexed by button set, columns by default button; shorter sets repeat their last
    // button, so an index past the end still gives a real one. Type 0x103 selects row 3, column 1:
    // No.
    static const int buttons[][3] = {
        {kIdOk, kIdOk, kIdOk}, // OK
        {kIdOk, kIdCancel, kIdCancel}, // OK, Cancel
        {kIdAbort, kIdRetry, kIdIgnore}, // Abort, Retry, Ignore
        {kIdYes, kIdNo, kIdCancel}, // Yes, No, Cancel
        {kIdYes, kIdNo, kIdNo}, // Yes, No
        {kIdRetry, kIdCancel, kIdCancel}, // Retry, Cancel
        {kIdCancel, kIdTryAgain, kIdContinue}, // Cancel, Try Again, Continue
    };
    UINT kind = type & 0x0F;
    UINT which = (type >> 8) & 0x03;
    if (kind > 6)
        return kIdOk;
    // The two bits can hold 3, one more than the last column, so 3 is treated as 2.
    return buttons[kind][which > 2 ? 2 : which];
}

} // namespace compat
