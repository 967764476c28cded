// Twinner as the host meets it: the descriptor its entry hands over and the
// view its template opens.
#include "compat/ui/CDocTemplate.h"
#include "compat/ui/CMDIFrameWnd.h"
#include "compat/ui/CWinApp.h"
#include "datamodel/CFunDLLInfo.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

TEST(Twinner, OneSyncItemWhoseViewOffersBothSynchronisationsDisabled)
{
    CWinApp app;
    CMDIFrameWnd frame;
    // The caller owns the descriptor, as the host does.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strLibrary, CxString(u"Twinner"));
    EXPECT_EQ(info->m_strFunName, CxString(u"Sync"));
    EXPECT_EQ(info->m_nResID, 15100);
    EXPECT_EQ(info->m_PCRoot.m_nImage, 26);
    EXPECT_EQ(info->m_PCRoot.m_nSelImage, 27);
    EXPECT_EQ(info->m_Templates.GetCount(), 1);

    ASSERT_EQ(app.templates().size(), 1u);
    app.templates()[0]->SetMainFrame(&frame);
    ASSERT_NE(app.templates()[0]->OpenDocumentFile(nullptr), nullptr);
    const auto* view = frame.findChild<QWidget*>(QStringLiteral("substituteView"));
    ASSERT_NE(view, nullptr);
    const auto* heading = view->findChild<QLabel*>(QStringLiteral("heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("PC synchronisation"));
    // The synchronisation components are not part of the suite: both
    // actions stay disabled, and the note says why.
    const auto buttons = view->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Synchronise contacts..."));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Synchronise calendar..."));
    for (const QPushButton* button : buttons)
        EXPECT_FALSE(button->isEnabled());
    const auto* note = view->findChild<QLabel*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("The synchronisation components are not installed."));
}
