/*
 * Checks the message helpers by replacing the user with a script. The fixture installs handlers
 * for plain boxes, check-box boxes and notices; they record what would have been shown and answer
 * from a queue. A test fills the queue, calls a helper, then compares the returned button, the
 * remembered state and the recorded boxes. A box with no scripted answer fails the test, and so
 * does an answer left over at the end, so the number of boxes is checked as well as their content.
 * Reminder silencing is kept outside the fixture, so its test resets it before and after.
 */
#include "compat/commonry/MessageHelpers.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Modules.h"
#include "compat/win/TextCodec.h"
#include "sdk/tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// These are the Win32 button ids. The styles in the tests add a button set to an icon: 36 is
// Yes/No (4) with the question icon (32), 53 is Retry/Cancel (5) with the warning icon (48), and
// 49 is OK/Cancel (1) with the same warning icon.
constexpr int kOk = 1, kCancel = 2, kRetry = 4, kYes = 6, kNo = 7;

// The handlers receive string views, so a record keeps its own copies to compare after the call
// has returned.
struct Shown
{
    std::u16string text;
    std::u16string caption;
    UINT type;
    std::u16string checkText; // empty: a plain box
};

// The user at the other end of the boxes: answers from a script, and ticks
// the check box when the script says so.
struct User
{
    struct Answer
    {
        int button;
        bool tick;
    };
    std::deque<Answer> script;
    std::vector<Shown> shown;
    std::vector<std::u16string> notices;
};
// The handlers are plain functions and carry no context, so they find the current test's user
// here. It is set only between SetUp and TearDown.
User* g_user = nullptr;

// Records the box first, then takes the next answer from the front of the script. With an empty
// script it reports a failure and returns Cancel without touching *checked, so the caller under
// test can still finish.
int answerCheck(DWORD, std::u16string_view text, std::u16string_view caption, UINT type, std::u16string_view checkText,
    bool* checked)
{
    g_user->shown.push_back({std::u16string(text), std::u16string(caption), type, std::u16string(checkText)});
    if (g_user->script.empty()) {
        ADD_FAILURE() << "unexpected box: " << compat::utf16ToUtf8(text);
        return kCancel;
    }
    const User::Answer a = g_user->script.front();
    g_user->script.pop_front();
    *checked = a.tick;
    return a.button;
}

// Shares the script and the record with the check-box handler. The empty check text marks a plain
// box, and a scripted tick is dropped because a plain box has nowhere to put it.
int answerPlain(DWORD owner, std::u16string_view text, std::u16string_view caption, UINT type, UINT)
{
    bool unused = false;
    return answerCheck(owner, text, caption, type, u"", &unused);
}

void recordNotice(DWORD, std::u16string_view text, UINT, UINT, int, int)
{
    g_user->notices.emplace_back(text);
}

class MessageHelpersTest : public ::testing::Test
{
protected:
    // g_user is set before the handlers, which use it without a check.
    void SetUp() override
    {
        g_user = &m_user;
        compat::setMessageBoxHandler(&answerPlain);
        compat::setCheckMessageBoxHandler(&answerCheck);
        compat::setNoticeHandler(&recordNotice);
        // The message-text library the host and the panel load.
        ASSERT_NE(LoadLibraryW(u"Notewell"), nullptr);
    }
    // A leftover answer means that a helper showed fewer boxes than the test expected. The
    // handlers are removed before g_user is cleared, so none can run without a user.
    void TearDown() override
    {
        EXPECT_TRUE(m_user.script.empty()) << "scripted boxes never shown";
        compat::setMessageBoxHandler(nullptr);
        compat::setCheckMessageBoxHandler(nullptr);
        compat::setNoticeHandler(nullptr);
        g_user = nullptr;
    }
    User m_user;
};

} // namespace

TEST_F(MessageHelpersTest, HintBoxRemembersTheAnswerTheUserSilenced)
{
    struct Case
    {
        const char* what;
        const char16_t* text;
        UINT style;
        // 0 stands for nothing remembered; any other value used here is the button to answer with.
        int remembered; // *answer before the call
        // Its size is also the number of boxes the case expects: none or one.
        std::vector<User::Answer> script;
        int returned;
        int rememberedAfter;
    };
    const Case cases[] = {
        {"a remembered answer shows no box", u"Failed.", 0, kYes, {}, kYes, kYes},
        {"OK, not ticked", u"Failed.", 0, 0, {{kOk, false}}, kOk, 0},
        {"OK, ticked", u"Failed.", 0, 0, {{kOk, true}}, kOk, kOk},
        {"No of Yes/No with the question icon, ticked", u"Go on?", 36, 0, {{kNo, true}}, kNo, kNo},
        {"Retry of Retry/Cancel with the warning icon", u"Item 3 failed.", 53, 0, {{kRetry, false}}, kRetry, 0},
        {"Esc (Cancel) is never remembered", u"Item 3 failed.", 53, 0, {{kCancel, true}}, kCancel, 0},
        {"no text shows nothing", u"", 48, 0, {}, kOk, 0},
        {"a null text shows nothing", nullptr, 48, 0, {}, kOk, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one user serves the whole loop, so the boxes of the previous case are dropped before
        // the count is checked.
        m_user.shown.clear();
        m_user.script.assign(c.script.begin(), c.script.end());
        int answer = c.remembered;
        EXPECT_EQ(ShowMessageWithHint(c.text, c.style, kHintContacts, 0, &answer), c.returned);
        EXPECT_EQ(answer, c.rememberedAfter);
        // This stops the test when the box is missing, before shown[0] is read below.
        ASSERT_EQ(m_user.shown.size(), c.script.size());
        if (!c.script.empty()) {
            EXPECT_EQ(m_user.shown[0].type, c.style);
            EXPECT_EQ(m_user.shown[0].caption, u"Verdigo");
            EXPECT_EQ(m_user.shown[0].checkText, u"Don't show this message again.");
        }
    }
}

TEST_F(MessageHelpersTest, SilencedHintAnswersLaterCallsWithoutABox)
{
    int answer = 0;
    // One answer serves three calls. The ticked Yes is stored in answer, and the next two calls
    // return it. The third passes another text and is still silent, so the stored answer counts
    // and not the text.
    m_user.script = {{kYes, true}};
    EXPECT_EQ(ShowMessageWithHint(u"Go on?", 36, kHintCalendar, 0, &answer), kYes);
    EXPECT_EQ(ShowMessageWithHint(u"Go on?", 36, kHintCalendar, 0, &answer), kYes);
    EXPECT_EQ(ShowMessageWithHint(u"Another text", 36, kHintCalendar, 0, &answer), kYes);
    EXPECT_EQ(m_user.shown.size(), 1u);
    // Without a place to remember, a ticked box asks again next time.
    m_user.script = {{kOk, true}, {kOk, false}};
    EXPECT_EQ(ShowMessageWithHint(u"Failed.", 0, kHintPanel, 0, nullptr), kOk);
    EXPECT_EQ(ShowMessageWithHint(u"Failed.", 0, kHintPanel, 0, nullptr), kOk);
}

TEST_F(MessageHelpersTest, ReminderTextsBySubjectAndMoment)
{
    struct Case
    {
        int type;
        int time;
        // Used by the ACTION_BY_NUMBER rows only, where it picks a text within the subject: 0
        // gives "Default Inbox" for ACTION_FILEMGR but "Camera" for ACTION_VIDEO. The other rows
        // pass 0.
        int n;
        const char16_t* text;
    };
    const Case cases[] = {
        {ACTION_GENERAL, ACTION_BEFORE_UPDATE, 0, u"Please connect the handset to the PC before you start."},
        {ACTION_GENERAL, ACTION_AFTER_UPDATE, 0, u"The operation has finished."},
        {ACTION_PHONEBOOK, ACTION_BEFORE_DOWNLOAD, 0, u"Reading data from the handset. This may take a few minutes."},
        {ACTION_CALENDAR, ACTION_BEFORE_UPDATE, 0, u"Writing data to the handset. This may take a few minutes."},
        {ACTION_CALENDAR, ACTION_AFTER_DOWNLOAD, 0, u""},
        {ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0,
            u"Please keep the handset connected until the operation has finished."},
        {ACTION_PHOTO, ACTION_AFTER_DOWNLOAD, 0, u""},
        {ACTION_VIDEO, ACTION_BEFORE_DOWNLOAD, 0,
            u"Please keep the handset connected until the operation has finished."},
        {ACTION_FILEMGR, ACTION_BEFORE_DOWNLOAD, 0,
            u"Please keep the handset connected until the operation has finished."},
        {ACTION_FILEMGR, ACTION_BY_NUMBER, 0, u"Default Inbox"}, {ACTION_PHOTO, ACTION_BY_NUMBER, 7, u"Images"},
        {ACTION_GENERAL, ACTION_BY_NUMBER, 71, u"This file has already been deleted on the handset."},
        {ACTION_VIDEO, ACTION_BY_NUMBER, 0, u"Camera"}, {ACTION_GENERAL, ACTION_BY_NUMBER, 36, u""}, // 1336 has no text
        {ACTION_GENERAL, 5, 0, u""}, // a moment with no texts
        {42, ACTION_BEFORE_DOWNLOAD, 0, u""}, // a subject with no texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.time) + "/" + std::to_string(c.n));
        EXPECT_EQ(GetRemindMessage(c.type, c.time, c.n), c.text);
    }
}

TEST_F(MessageHelpersTest, ReminderShowsUntilTheUserSilencesIt)
{
    // What was silenced is remembered across calls and could come from an earlier test, so it is
    // cleared first.
    ResetRemindMessages();
    // No text: no box.
    EXPECT_EQ(ShowRemindMessage(ACTION_CALENDAR, ACTION_AFTER_DOWNLOAD, 0, 0), kOk);
    EXPECT_TRUE(m_user.shown.empty());

    // The first OK is not ticked, so the second call must show the box again; the tick on that one
    // silences it.
    m_user.script = {{kOk, false}, {kOk, true}};
    EXPECT_EQ(ShowRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0, 0), kOk);
    EXPECT_EQ(ShowRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0, 0), kOk);
    ASSERT_EQ(m_user.shown.size(), 2u);
    EXPECT_EQ(m_user.shown[0].text, u"Please keep the handset connected until the operation has finished.");
    EXPECT_EQ(m_user.shown[0].type, 0x40u); // information
    // Silenced for good, and only that subject and moment.
    EXPECT_EQ(ShowRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0, 0), kOk);
    // The script is empty by now, so a third box would also have been reported by the handler.
    EXPECT_EQ(m_user.shown.size(), 2u);
    // The same moment with another subject still shows its box, which brings the count to 3.
    m_user.script = {{kOk, false}};
    ShowRemindMessage(ACTION_VIDEO, ACTION_BEFORE_DOWNLOAD, 0, 0);
    EXPECT_EQ(m_user.shown.size(), 3u);

    // After the reset the photo reminder, silenced above, shows again as the fourth box.
    ResetRemindMessages();
    m_user.script = {{kOk, false}};
    ShowRemindMessage(ACTION_PHOTO, ACTION_BEFORE_DOWNLOAD, 0, 0);
    EXPECT_EQ(m_user.shown.size(), 4u);

    // Silenced ahead, as a run with nobody at the screen does.
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    // A silenced reminder answers OK, just as one without a text does, so callers go on as if the
    // user had agreed.
    EXPECT_EQ(ShowRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE, 0, 0), kOk);
    EXPECT_EQ(m_user.shown.size(), 4u);
    // Leaves no reminder silenced for the tests that run after this one.
    ResetRemindMessages();
}

TEST_F(MessageHelpersTest, SxMessageBoxCheckBoxReachesTheCallersBool)
{
    // The process chain takes ownership of the set, and SxMessageBox then finds the texts by id.
    // The name and the ids belong to this test, so they should stay unlike those of other sets.
    auto strings = std::make_unique<compat::ResourceSet>("SxBoxTest");
    strings->addString(52031, u"The handset restarts when the update finishes.");
    strings->addString(52032, u"Never again");
    compat::ResourceChain::process().add(std::move(strings), compat::ResourceRole::Extension);

    bool noRestartNote = false;
    // A check text id of 0 selects the standard "Don't show this message again." wording.
    SXMSGBOX extras{SXMB_CHECKBOX, 0, &noRestartNote};
    m_user.script = {{kOk, true}};
    EXPECT_EQ(SxMessageBox(nullptr, 52031, 0, 48, &extras), kOk);
    EXPECT_TRUE(noRestartNote);
    ASSERT_EQ(m_user.shown.size(), 1u);
    EXPECT_EQ(m_user.shown[0].text, u"The handset restarts when the update finishes.");
    EXPECT_EQ(m_user.shown[0].checkText, u"Don't show this message again.");

    // The bool is still true from the first box. The unticked Cancel sets it to false, so the
    // caller's bool is written whatever button is pressed, unlike a hint's remembered answer.
    SXMSGBOX named{SXMB_CHECKBOX, 52032, &noRestartNote};
    m_user.script = {{kCancel, false}};
    EXPECT_EQ(SxMessageBox(nullptr, 52031, 0, 49, &named), kCancel);
    EXPECT_FALSE(noRestartNote);
    EXPECT_EQ(m_user.shown[1].checkText, u"Never again");

    // Without the flag: a plain box.
    m_user.script = {{kOk, true}};
    // The script ticks the box, but without SXMB_CHECKBOX the plain handler is called and the bool
    // keeps its false.
    SXMSGBOX plain{0, 0, &noRestartNote};
    EXPECT_EQ(SxMessageBox(nullptr, 52031, 0, 0, &plain), kOk);
    EXPECT_TRUE(m_user.shown[2].checkText.empty());
    EXPECT_FALSE(noRestartNote);
}

TEST_F(MessageHelpersTest, NoticesAndTheMissingHelpFile)
{
    // Three calls leave one notice: the empty and the null text are dropped before the handler is
    // reached.
    ShowNotifyMessage(u"No results found.", 3000, 32, nullptr, 10, 10);
    ShowNotifyMessage(u"", 3000, 32, nullptr, 10, 10);
    ShowNotifyMessage(nullptr, 3000, 32, nullptr, 10, 10);
    EXPECT_EQ(m_user.notices, std::vector<std::u16string>{u"No results found."});

    // The call tells the user with one box and returns false, so a caller needs no message of its
    // own.
    m_user.script = {{kOk, false}};
    EXPECT_FALSE(OpenHelpFile());
    ASSERT_EQ(m_user.shown.size(), 1u);
    EXPECT_EQ(m_user.shown[0].text, commonry::kNoHelpText);
}
