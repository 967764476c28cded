// The message boxes, reminders and notices the suite's programs and modules
// share. Boxes go through the base library's box hooks, which the window
// side installs (compat/ui), so this library stays free of Qt. GUI thread.
#pragma once

#include "commonry_export.h"
#include "compat/win/WinMessages.h"

#include <string>

// Subjects of the reminder texts.
enum ACTION_TYPE {
    ACTION_GENERAL = 0,
    ACTION_PHONEBOOK = 1,
    ACTION_CALENDAR = 2,
    ACTION_MESSAGE = 3,
    ACTION_MMS = 4,
    ACTION_PHOTO = 5,
    ACTION_SOUND = 6,
    ACTION_VIDEO = 7,
    ACTION_FILEMGR = 8,
};

// Moments of the reminder texts; ACTION_BY_NUMBER takes text n of the subject.
enum ACTION_TIME {
    ACTION_BEFORE_UPDATE = 0, // also the start of a program or a view
    ACTION_AFTER_UPDATE = 1, // also the end of a program
    ACTION_BEFORE_DOWNLOAD = 2,
    ACTION_AFTER_DOWNLOAD = 3,
    ACTION_BEFORE_DELETE = 4,
    ACTION_BY_NUMBER = 6,
};

// Module values of ShowMessageWithHint: the caller, for the log.
inline constexpr UINT kHintPanel = 0;
inline constexpr UINT kHintContacts = 1;
inline constexpr UINT kHintCalendar = 4;
inline constexpr UINT kHintPhoto = 16;
inline constexpr UINT kHintVideo = 128;
inline constexpr UINT kHintFileManager = 256;

// Extras of SxMessageBox.
inline constexpr UINT SXMB_CHECKBOX = 8;
struct SXMSGBOX
{
    UINT flags = 0;
    // SXMB_CHECKBOX: the check box's text id (0: "Don't show this message
    // again.") and the caller's bool that takes its state in and out.
    UINT checkTextId = 0;
    bool* checked = nullptr;
};

// A message box the user may silence: when *answer holds a remembered
// button, that button is returned and no box shows. Otherwise the box shows
// text with the style's buttons and a "Don't show this message again." check
// box; ticked, the button pressed is remembered in *answer, except Cancel,
// which never is (a remembered Cancel would silently stop every later run).
// No text shows nothing and answers IDOK. answer may be null (no memory).
COMMONRY_EXPORT int ShowMessageWithHint(const char16_t* text, UINT style, UINT module, int reserved, int* answer);

// The reminder text of a subject at a moment, or of text number n of the
// subject (ACTION_BY_NUMBER); empty when there is none or the message-text
// library is not loaded.
COMMONRY_EXPORT std::u16string GetRemindMessage(int type, int time, int n);

// Shows the reminder of a subject at a moment in an information box with a
// "Don't show this message again." check box; a ticked box silences that
// reminder for good (stored in the settings). No text or a silenced reminder
// shows nothing. Returns the button, IDOK when nothing showed.
COMMONRY_EXPORT int ShowRemindMessage(int type, int time, int reserved, UINT flags);
// Forgets every silenced reminder.
COMMONRY_EXPORT void ResetRemindMessages();
// Silences (or lets show again) the reminder of a subject at a moment, as
// its ticked check box does; for a run with nobody at the screen.
COMMONRY_EXPORT void SilenceRemindMessage(int type, int time, bool silenced = true);

// A notice that closes by itself after ms; its lower right corner at (x, y).
COMMONRY_EXPORT void ShowNotifyMessage(const char16_t* text, UINT ms, UINT style, HWND owner, int x, int y);

// A message box of string textId (the product name as caption unless
// captionId names a string); extras may add a check box.
COMMONRY_EXPORT int SxMessageBox(HWND parent, UINT textId, UINT captionId, UINT style, SXMSGBOX* extras);

// The suite ships no help file: says so in a box. Always false.
COMMONRY_EXPORT bool OpenHelpFile();

namespace commonry {
// The check-box text: string 2023 of the resource chain, else the English.
COMMONRY_EXPORT std::u16string dontShowAgainText();
inline constexpr char16_t kNoHelpText[] = u"Help is not available: Verdigo is installed without a help file.";
} // namespace commonry
