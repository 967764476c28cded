/*
 * Plays the host for one module under test: calls its entry, compares the descriptor with the
 * expected values, then opens the module's one template in a frame and finds the resulting view by
 * object name. The entry registers its template with the application object, which is why the
 * count is read from m_app afterwards. A step that later steps depend on records a failure and
 * returns null at once.
 */
#include "modules/substitutes/tests/SubstituteHost.h"

#include "compat/ui/CDocTemplate.h"

#include <QLabel>
#include <gtest/gtest.h>

extern "C" CFunDLLInfo* InitFunDLLModule(HINSTANCE module);

QWidget* SubstituteHost::open(const SubstituteDescriptor& expected, const QString& heading)
{
    m_info.reset(InitFunDLLModule(nullptr));
    if (!m_info) {
        ADD_FAILURE() << "the entry handed over no descriptor";
        return nullptr;
    }
    EXPECT_EQ(m_info->m_strLibrary, CxString(expected.library));
    EXPECT_EQ(m_info->m_strFunName, CxString(expected.function));
    EXPECT_EQ(m_info->m_nResID, expected.resId);
    EXPECT_EQ(m_info->m_PCRoot.m_nImage, expected.image);
    EXPECT_EQ(m_info->m_PCRoot.m_nSelImage, expected.selectedImage);
    EXPECT_EQ(m_info->m_Templates.GetCount(), 1);
    if (m_app.templates().size() != 1u) {
        ADD_FAILURE() << "one template expected, " << m_app.templates().size() << " made";
        return nullptr;
    }
    // The view is searched for among the children of m_frame, so the template needs this frame
    // before it opens a document.
    m_app.templates()[0]->SetMainFrame(&m_frame);
    if (!m_app.templates()[0]->OpenDocumentFile(nullptr)) {
        ADD_FAILURE() << "the template opened no document";
        return nullptr;
    }
    auto* view = m_frame.findChild<QWidget*>(QStringLiteral("substituteView"));
    const auto* title = view ? view->findChild<QLabel*>(QStringLiteral("heading")) : nullptr;
    if (!title) {
        ADD_FAILURE() << "no view with a heading opened";
        return nullptr;
    }
    EXPECT_EQ(title->text(), heading);
    // EXPECT_EQ records a wrong heading but lets the function run on, so the comparison is
    // repeated to give the caller null.
    return title->text() == heading ? view : nullptr;
}
