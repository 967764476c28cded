// The host's application object: reads the command line the panel passes,
// keeps a single host running, loads the skin library and takes its layout
// constants, makes the main frame hidden and posts WM_WINDOW_READY, and
// opens the application record store. A missing skin constant ends start-up
// with exit code 1 before any window exists. GUI thread only.
#pragma once

#include "keystoneframe_export.h"

#include "compat/ui/CWinApp.h"
#include "host/ModuleLoader.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CxAppInit;

class KEYSTONEFRAME_EXPORT CHostApp : public CWinApp
{
public:
    // The program: makes the QApplication from the arguments.
    CHostApp(int& argc, char** argv, host::LibraryLoader loader);
    // Beside a running QApplication (tests), with the tokens the panel would
    // pass.
    CHostApp(std::vector<std::u16string> arguments, host::LibraryLoader loader);
    ~CHostApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // What the process ends with when InitInstance failed: 1 for a missing
    // skin constant, else 0.
    int startupExitCode() const { return m_startupExitCode; }
    CMainFrame* frame() const;
    const std::u16string& sessionKey() const { return m_sessionKey; }
    bool pimSyncStart() const { return m_pimSync; }

    void OnAppExit();
    void OnAppAbout();

    DECLARE_MESSAGE_MAP()

private:
    void logStart();
    void logStartupSettings();

    host::LibraryLoader m_loader;
    std::vector<std::u16string> m_arguments;
    std::unique_ptr<CxAppInit> m_guard;
    std::u16string m_sessionKey;
    bool m_pimSync = false;
    int m_startupExitCode = 0;
    QPointer<CMainFrame> m_frame;
    HINSTANCE m_notewell = nullptr;
    HINSTANCE m_language = nullptr;
};
