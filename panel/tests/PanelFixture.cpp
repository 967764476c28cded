#include "PanelFixture.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/MessageHelpers.h"
#include "compat/win/Messages.h"
#include "compat/win/Modules.h"
#include "compat/win/Paths.h"
#include "datamodel/SundrixGlobals.h"
#include "panel/PanelMessages.h"
#include "panel/PanelRegistrar.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QAction>
#include <QMenu>

void PanelFrameTest::SetUp()
{
    m_encodeGate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Encode));
    m_decodeGate = compat::NamedMutex::openOrCreate(CodecGateMutexName(CodecGate::Decode));
    g_szRegRootPath = u"Software\\Veltrax\\Verdigo";
    g_bTerminateThread = 0;
    g_bPanelRunning = 0;
    g_nEngineStatus = 1;
    m_skin = LoadLibraryW(u"Varnish");
    g_hSkinInstance = m_skin;
    m_setup.programFolder = compat::programFolder();
    m_setup.queueBaseName = panel::MakeQueueBaseName("VERDIGO", compat::tickCount());
    m_setup.initCapDeadlineMs = 20000;
    // Once a test has loaded the message-text library it stays loaded: the
    // start and end reminders are silenced for the tests that do not answer them.
    SilenceRemindMessage(ACTION_GENERAL, ACTION_BEFORE_UPDATE);
    SilenceRemindMessage(ACTION_GENERAL, ACTION_AFTER_UPDATE);
}

void PanelFrameTest::TearDown()
{
    delete m_frame.data();
    g_bTerminateThread = 0;
    g_bPanelRunning = 0;
}

CMainFrame& PanelFrameTest::makeFrame(const std::u16string& commandLine, bool ready)
{
    m_setup.start = panel::ParseCommandLine(commandLine);
    m_frame = new CMainFrame(m_setup);
    EXPECT_TRUE(m_frame->OnCreate());
    if (ready)
        m_frame->SendMessage(panel::WM_WINDOW_READY, 0, 0);
    return *m_frame;
}

std::vector<PanelFrameTest::Row> PanelFrameTest::trayRows()
{
    std::vector<Row> rows;
    QMenu* menu = m_frame->trayIcon().menu();
    if (!menu)
        return rows;
    // What a right click does: the frame builds and tracks its menu, which
    // lands in the icon's menu.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        rows.push_back(
            {action->isSeparator() ? 0u : action->data().toUInt(), action->isEnabled(), action->isChecked()});
    return rows;
}
