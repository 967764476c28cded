// The application object: one per program, on the GUI thread. It makes the
// QApplication when none exists yet, joins the thread's compat/win message
// queue to Qt's loop, routes thread messages to PreTranslateMessage, owns
// the document templates and ends the commands nobody else took.
#pragma once

#include "compat/ui/CCmdTarget.h"

#include <memory>
#include <string>
#include <vector>

class CDocTemplate;
class CWnd;
class QApplication;

class VERDIGOUI_EXPORT CWinApp : public CCmdTarget
{
public:
    // Uses the running QApplication (tests make one).
    explicit CWinApp(const char16_t* appName = u"Verdigo");
    // Makes the QApplication from the program's arguments when none runs.
    CWinApp(int& argc, char** argv, const char16_t* appName = u"Verdigo");
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Runs the event loop until WM_QUIT or the last window closes; returns
    // ExitInstance's code when the loop gave 0.
    virtual int Run();
    // Thread messages (posted without a window); TRUE: handled.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(LONG) { return FALSE; }

    void AddDocTemplate(CDocTemplate* docTemplate);
    const std::vector<std::unique_ptr<CDocTemplate>>& templates() const { return m_templates; }

    CWnd* m_pMainWnd = nullptr;
    std::u16string m_pszAppName;

private:
    void join();

    std::unique_ptr<QApplication> m_ownedApplication;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

VERDIGOUI_EXPORT CWinApp* AfxGetApp();
VERDIGOUI_EXPORT CWnd* AfxGetMainWnd();
