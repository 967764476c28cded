// Cloudlet as the host meets it: the descriptor its entry hands over and the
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

TEST(Cloudlet, OneOnlineSpaceItemWhoseViewSaysThatItIsNotAvailable)
{
    CWinApp app;
    CMDIFrameWnd frame;
    // The caller owns the descriptor, as the host does.
    std::unique_ptr<CFunDLLInfo> info(InitFunDLLModule(nullptr));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_strLibrary, CxString(u"Cloudlet"));
    EXPECT_EQ(info->m_strFunName, CxString(u"WebSpace"));
    EXPECT_EQ(info->m_nResID, 15000);
    EXPECT_EQ(info->m_PCRoot.m_nImage, 34);
    EXPECT_EQ(info->m_PCRoot.m_nSelImage, 35);
    EXPECT_EQ(info->m_Templates.GetCount(), 1);

    ASSERT_EQ(app.templates().size(), 1u);
    app.templates()[0]->SetMainFrame(&frame);
    ASSERT_NE(app.templates()[0]->OpenDocumentFile(nullptr), nullptr);
    const auto* view = frame.findChild<QWidget*>(QStringLiteral("substituteView"));
    ASSERT_NE(view, nullptr);
    const auto* heading = view->findChild<QLabel*>(QStringLiteral("heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Online space is not available"));
    EXPECT_TRUE(view->findChildren<QPushButton*>().isEmpty());
}
