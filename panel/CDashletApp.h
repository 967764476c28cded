// The panel's application object: the command line and start mode, the
// registry root and the queue base name, the resource libraries, the single
// instance with its hand-over to a running panel, the panel skin's layout
// constants, and the hidden frame. Holds the queue-name codec's gates for
// the whole process. GUI thread only.
#pragma once

#include "dashletcore_export.h"

#include "compat/ui/CWinApp.h"
#include "compat/win/NamedMutex.h"
#include "panel/CMainFrame.h"

#include <QPointer>

#include <array>
#include <memory>

class CxAppInit;

class DASHLETCORE_EXPORT CDashletApp : public CWinApp
{
public:
    // The program: makes the QApplication from the arguments.
    CDashletApp(int& argc, char** argv);
    // Beside a running QApplication (tests), with the command line text.
    CDashletApp(std::u16string commandLine, std::filesystem::path programFolder);
    ~CDashletApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // 1 when a skin constant is missing, else 0.
    int startupExitCode() const { return m_exitCode; }
    CMainFrame* frame() const { return m_frame.data(); }
    const panel::StartRequest& startRequest() const { return m_setup.start; }
    // True when this panel handed its start mode to a running one.
    bool handedOver() const { return m_handedOver; }
    panel::PanelSetup& setup() { return m_setup; }

private:
    void handOver();
    void freeLibraries();

    std::u16string m_commandLine;
    panel::PanelSetup m_setup;
    compat::NamedMutex m_encodeGate;
    compat::NamedMutex m_decodeGate;
    std::unique_ptr<CxAppInit> m_instance;
    std::array<std::int32_t, 48> m_skin{};
    QPointer<CMainFrame> m_frame;
    HINSTANCE m_notewell = nullptr;
    HINSTANCE m_language = nullptr;
    int m_exitCode = 0;
    bool m_handedOver = false;
    bool m_leader = false;
};
