// install: the suite's installer, run from a distribution folder. Reads its
// arguments and starts the flow; everything else is in CdInstallCore.
#include "compat/ui/DesktopWindows.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/OpenService.h"
#include "compat/ui/TestProbe.h"
#include "compat/win/Paths.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallStart.h"
#include "setup/cdinstall/InstallTexts.h"
#include "setup/cdinstall/SystemChecks.h"
#include "setup/cdinstall/ui/CSelectDlg.h"
#include "setup/cdinstall/ui/CTaskDlg.h"

#include <QApplication>
#include <QScreen>
#include <QSessionManager>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage = "usage: install [-s] [HANDSET_KEY INTERFACE_NUMBER]\n"
                               "Installs the suite from the folder this program lies in, as its Install.ini,\n"
                               "Models.ini and Strings.ini describe.\n"
                               "  -s                show the selection even when the arguments choose\n"
                               "  HANDSET_KEY N     the handset (\"VENDOR MODEL\") and its interface number\n"
                               "  -h, --help        this text\n"
                               "VERDIGO_ROOT relocates the settings, the install folder and the rules folder.\n";

// The installer's view of the user: RunInstaller gets this object and reaches the message boxes
// and both dialogs through the InstallerUi interface, without knowing the widgets.
class ProgramUi : public setup::InstallerUi
{
public:
    void ShowMessage(const std::string& text, Icon icon) override
    {
        compat::ui::MessageBoxRequest request;
        request.text = compat::utf8ToUtf16(text);
        request.caption = compat::utf8ToUtf16(setup::LookupText("IDS_APPNAME", 200));
        // Errors and warnings get their own icon and any other kind the information icon. There is
        // only an OK button, so the result of show is not looked at.
        request.style = MB_OK
            | (icon == Icon::Error          ? MB_ICONERROR
                    : icon == Icon::Warning ? MB_ICONWARNING
                                            : MB_ICONINFORMATION);
        compat::ui::MessageBoxService::current().show(request);
    }
    int RunSelection(setup::CInstallConfig& config, setup::CTaskList& tasks) override
    {
        setup::CSelectDlg dialog(config, &tasks);
        dialog.SetDiscChangeProgram(compat::programPath().string());
        const int result = dialog.exec();
        // Accepted becomes kIdOk and 0, which is also what a rejected Qt dialog returns, becomes
        // kIdCancel. Any other number is a code the dialog ended with itself and goes to the
        // caller unchanged.
        return result == QDialog::Accepted ? setup::kIdOk : result == 0 ? setup::kIdCancel : result;
    }
    bool RunTaskList(setup::CInstallConfig& config, setup::CTaskList& tasks) override
    {
        // Declared before the dialog because the callback holds it by reference: locals are
        // destroyed in reverse order, so the flag outlives the dialog that may set it.
        std::atomic<bool> newLogin{false};
        setup::CTaskDlg dialog(config, tasks);
        // Restarting means logging out and in: the resume entry carries the rest.
        dialog.setRestartRequest([&newLogin] { newLogin.store(true); });
        // The dialog's own result is dropped; only a restart request during the run makes this
        // function return true.
        dialog.exec();
        return newLogin.load();
    }
};

} // namespace

// The hooks and sources are put in place before the configuration is built and the flow starts, so
// whatever the flow asks of them finds them set.
int main(int argc, char** argv)
{
    // Help is answered before QApplication exists, so it also works where no display can be
    // reached. Only the first argument is looked at.
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    compat::keepLibraryFoldersUnderRoot();
    QApplication application(argc, argv);
    setup::SetLogRoutine(&setup::LogMessage);
    compat::ui::installMessageBoxHook();
    compat::ui::TestProbe::startIfAsked();
    // The target check comes first and stops the call: an address it refuses never gets to the
    // open service, and the caller sees false.
    setup::SetAddressOpener([](const std::string& address) {
        return compat::ui::isOpenableTarget(compat::utf8ToUtf16(address))
            && compat::ui::OpenService::current().open(compat::utf8ToUtf16(address));
    });
    setup::SetScreenSizeSource([](int& width, int& height) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen the caller's width and height stay untouched and the size counts as
        // unreadable.
        if (!screen)
            return false;
        width = screen->size().width();
        height = screen->size().height();
        return true;
    });
    setup::SetProcessWindowSource({
        .find = [](long processId, bool titled) { return compat::ui::findProcessWindow(pid_t(processId), titled); },
        .raise = [](setup::ProcessWindow window) { return compat::ui::raiseDesktopWindow(window); },
    });
    // Leaves out the program's own name, so the first entry is the first real argument.
    setup::StringList arguments(argv + 1, argv + argc);
    // The logout handler below holds this object by reference and RunInstaller works on it as
    // well, so it has to stay in place until the flow has returned.
    setup::CInstallConfig config(compat::programFolder().string(), arguments, setup::GetUserLocale());
    // Where the session manager tells of a logout, the resume entry follows the task list.
    QObject::connect(&application, &QGuiApplication::commitDataRequest,
        [&config](QSessionManager&) { setup::EndOfSession(config); });
    ProgramUi ui;
    setup::InstallerOptions options;
    options.program = compat::programPath().string();
    options.taskFactory = setup::InstallTaskFactory(config);
    // Blocks until the installer is done; its result becomes the exit code of the process.
    return setup::RunInstaller(config, ui, options);
}
