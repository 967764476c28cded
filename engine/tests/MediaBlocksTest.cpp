// The media and application blocks end to end: verdigo-agent with a sample
// phone, the Veyor program, and this test as the panel and the host's relay,
// with command-block packages through the system queues.
#include "AgentLauncher.h"
#include "EngineLauncher.h"

#include "compat/win/TextCodec.h"
#include "sdk/CPackageBlk.h"

#include <gtest/gtest.h>

using enginetest::AgentLauncher;
using enginetest::EngineLauncher;
using enginetest::Reply;
using verdigo::harness::routedRequest;

// The blocks share one agent and one engine program, so their order matters: the picture session
// is opened before the folder walk, and the uninstall changes the agent's application list for
// whatever follows it.
TEST(MediaBlocks, PicturesApplicationsMusicAndRingtonesThroughTheQueues)
{
    AgentLauncher agent;
    ASSERT_NE(agent.port(), 0);
    EngineLauncher engine(agent.port());
    // The engine's cable type asks for video pages after connecting; the
    // picture BEGIN of session 4 reads the picture folders itself.
    ASSERT_TRUE(engine.connected());

    {
        CPackageBlk begin = routedRequest(u"CMDBLK_LOGO", u"CMD_LOGO_BEGIN");
        begin.Add(u"m_nSessionType", 4u);
        begin.Add(u"m_nOperType", 1u);
        const std::uint8_t status[16] = {};
        begin.Add(u"m_picSt", status, 16);
        const Reply r = engine.exchangeWhenUp(begin);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), 1);
        EXPECT_EQ(r.lastError(), 0);
    }
    struct Step
    {
        const char16_t* command;
        int result;
        int lastError;
        const char16_t* name;
    };
    // The end of the folder list shows in the last error, not in the result. The first GETNEXT
    // moves on to /Pictures, while the second still returns 1 but leaves 51 and gives back the
    // name it was sent.
    const Step walk[] = {
        {u"CMD_LOGO_GETFIRST", 1, 0, u"/DCIM/Camera"},
        {u"CMD_LOGO_GETNEXT", 1, 55, u"/Pictures"},
        {u"CMD_LOGO_GETNEXT", 1, 51, u"/Pictures"},
        {u"CMD_LOGO_SET_WALLPAPER", 0, 50, u"/Pictures"},
        {u"CMD_LOGO_NO_SUCH_COMMAND", 0, 50, u"<none>"},
    };
    // Carries the folder from one reply into the next request's szName, which is how GETNEXT
    // learns where the walk stands. It starts empty for GETFIRST.
    std::u16string name = u"";
    for (const auto& s : walk) {
        SCOPED_TRACE(compat::utf16ToUtf8(s.command));
        CPackageBlk p = routedRequest(u"CMDBLK_LOGO", s.command);
        p.Add(u"nLogoType", 0x1010u);
        p.Add(u"szName", name.c_str());
        const Reply r = engine.exchange(p);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), s.result);
        EXPECT_EQ(r.lastError(), s.lastError);
        EXPECT_EQ(r.text(u"szName"), s.name);
        if (r.text(u"szName") != u"<none>")
            name = r.text(u"szName");
    }

    {
        CPackageBlk list = routedRequest(u"CMDBLK_APPMGR", u"CMD_APPMGR_GETHANDLES");
        const Reply r = engine.exchange(list);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.Int(u"CAppMgrCmdBlk::m_nResult"), 1);
        EXPECT_EQ(r.Int(u"CAppMgrCmdBlk::m_objnHandleCount"), 4);
        // A handle is the package name in brackets followed by a number in parentheses; the
        // uninstall below takes the bare package name instead.
        EXPECT_EQ(r.text(u"CAppMgrCmdBlk::m_obj[Handle1]"), u"[com.verdant.notes](2)");

        CPackageBlk uninstall = routedRequest(u"CMDBLK_APPMGR", u"CMD_APPMGR_UNINSTALL");
        uninstall.Add(u"CAppMgrCmdBlk::m_objszPackageName", u"com.verdant.notes");
        const Reply gone = engine.exchange(uninstall);
        EXPECT_EQ(gone.result(), 1);
        // The same package goes out twice on purpose. The first request removes it, so the second
        // must fail with 59, the last error for an application that is not installed.
        const Reply again = engine.exchange(uninstall);
        EXPECT_EQ(again.result(), 0);
        EXPECT_EQ(again.lastError(), 59);
    }

    {
        CPackageBlk root = routedRequest(u"CMDBLK_AUDIO", u"CMD_AUDIO_GETDIR");
        const Reply r = engine.exchange(root);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.Int(u"CAudioCmdBlk::m_nResult"), 1);
        EXPECT_EQ(r.Int(u"CAudioCmdBlk::m_nLastError"), 0);

        CPackageBlk modify = routedRequest(u"CMDBLK_AUDIO", u"CMD_AUDIO_MODIFYDATA");
        // Music data cannot be changed through this block: the command is answered like an unknown
        // one, with result 0 and last error 50.
        const Reply no = engine.exchange(modify);
        EXPECT_EQ(no.result(), 0);
        EXPECT_EQ(no.lastError(), 50);
    }

    {
        CPackageBlk first = routedRequest(u"CMDBLK_RINGTONE", u"CMD_MELODY_GETFIRST");
        // The notation is longer than the reply can carry: of 1500 characters sent, 1023 come back
        // and 477 are dropped.
        first.Add(u"strNotation", std::u16string(1500, u'n').c_str());
        const Reply r = engine.exchange(first);
        ASSERT_TRUE(r.received);
        EXPECT_EQ(r.result(), 1);
        EXPECT_EQ(r.lastError(), 51);
        EXPECT_EQ(r.text(u"strNotation").size(), 1023u);

        CPackageBlk rename = routedRequest(u"CMDBLK_VIDEO", u"CMD_VIDEO_RENAME");
        rename.Add(u"szName", u"clip.mp4");
        // The refused rename still echoes szName, so the sender gets its own value back along with
        // the error.
        const Reply v = engine.exchange(rename);
        EXPECT_EQ(v.result(), 0);
        EXPECT_EQ(v.lastError(), 50);
        EXPECT_EQ(v.text(u"szName"), u"clip.mp4");
    }

    // Stopping comes last because the blocks above need the running program; an exit value other
    // than 0 fails the test even when each reply was right.
    EXPECT_EQ(engine.stop(), 0);
}
