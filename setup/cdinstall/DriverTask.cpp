/*
 * Runs an external driver setup program and turns its answers into task statuses. Construction
 * asks it for the supported handsets and starts a thread that asks for the Bluetooth stack numbers
 * and state. AdaptCatalogue uses the first answer to drop handsets and the second to list
 * Bluetooth interfaces. Check asks for the state of the selected driver and settles, with the user
 * where needed, whether to go on; Install then runs the setup and reads back the values it left.
 * The thread passes its results on through atomics, with the state stored last.
 */
#include "compat/win/WinMessages.h"
#include "setup/cdinstall/InstallLog.h"
#include "setup/cdinstall/InstallTasks.h"
#include "setup/cdinstall/InstallTexts.h"

#include <chrono>
#include <cstdio>

namespace setup {

namespace {

// The default for a value that is not there, kept apart from 0, which is a real answer.
constexpr DWORD kMissingAnswer = DWORD(-1);

const char* kindText(int kind)
{
    switch (kind) {
    case kInterfaceUsb:
        return "USB";
    case kInterfaceIr:
        return "IR";
    case kInterfaceBluetooth:
        return "BT";
    default:
        return "?";
    }
}

// One handset key a line; lines end in CR LF, a last line without its line
// feed is not taken, and output that begins with a line feed lists nothing.
StringList supportedLines(const std::string& output)
{
    StringList lines;
    if (!output.empty() && output.front() == '\n')
        return lines;
    std::size_t start = 0;
    // "A 1\r\nB 2\r\nC 3" gives "A 1" and "B 2"; "C 3" has no line feed and is dropped.
    for (std::size_t end = output.find('\n'); end != std::string::npos; end = output.find('\n', start)) {
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        // For a blank line find_first_not_of gives npos; std::min turns that into the line's
        // length, so substr returns an empty string instead of throwing.
        line = line.substr(std::min(line.size(), line.find_first_not_of(" \t\r\n\f\v")));
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

std::string trimRight(std::string text)
{
    while (!text.empty() && std::string_view(" \t\r\n\f\v").find(text.back()) != std::string_view::npos)
        text.pop_back();
    return text;
}

std::string removeAll(std::string text, const std::string& part)
{
    // An empty part is found at once and erases nothing, so the loop below would never end.
    if (part.empty())
        return text;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

bool supports(const StringList& supported, const std::string& key)
{
    for (const std::string& name : supported) {
        if (EqualNoCase(name, key))
            return true;
    }
    return false;
}

} // namespace

// The four words that follow "-t", "-s" and "-w" alike. Key "Acme X100" of vendor "Acme" over USB
// with driver number 3 gives "Acme", "X100", "USB", "3". Removing the vendor is case-sensitive,
// which works because loadCatalogue builds the key from the same vendor name.
StringList CDriverTask::HandsetArguments(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface)
{
    return {TrimWhite(handset.vendorName), TrimWhite(removeAll(handset.key, handset.vendorName)),
        kindText(anInterface.kind), std::to_string(anInterface.driverNumber)};
}

CDriverTask::CDriverTask(CInstallConfig& config)
    : CSetupTask(config, kDriverSection, "IDS_INST_TL_DRIVER", 811)
{
    // Without an executable program the list stays empty, and phase 0 of AdaptCatalogue keeps just
    // the handsets that have another reason to stay.
    if (IsExecutableFile(Program())) {
        std::string output;
        RunAndCapture({Program(), "-l"}, output, INFINITE);
        m_supported = supportedLines(output);
    }
    // Started in the constructor's body, when the base class and the members that detect uses
    // already exist.
    m_detection = std::thread([this] { detect(); });
}

CDriverTask::~CDriverTask()
{
    // The program answers the detection requests and ends; the installer
    // ends soon after, so waiting here is bounded by the program's answer.
    WaitForDetection();
}

void CDriverTask::WaitForDetection()
{
    // The lock lets several callers wait: the first one joins, later ones find nothing left to
    // join. The join must come before the member is destroyed, because destroying a joinable
    // std::thread terminates the process.
    std::lock_guard lock(m_detectionLock);
    if (m_detection.joinable())
        m_detection.join();
}

void CDriverTask::detect()
{
    // States from -1 upwards count as known; AdaptCatalogue waits while the state is below that.
    if (m_bluetoothState.load() >= -1)
        return;
    if (!IsExecutableFile(Program())) {
        // 0 ends the wait in AdaptCatalogue and matches neither of its conditions, so no Bluetooth
        // interface gets listed.
        m_bluetoothState.store(0);
        return;
    }
    auto stackId = [this](const char* name, std::atomic<int>& id) {
        std::string output;
        if (!IsExecutableFile(Program()))
            return;
        RunAndCapture({Program(), "-g", name}, output, INFINITE);
        const std::string text = output.substr(std::min(output.size(), output.find_first_not_of(" \t\r\n\f\v")));
        // A blank answer leaves the number at its initial value.
        if (!text.empty())
            id.store(ToInt(text));
    };
    stackId("VXBTID", m_ownStackId);
    stackId("MSBTID", m_otherStackId);
    // Must stay the last store: a reader that sees a known state then also sees both stack
    // numbers.
    m_bluetoothState.store(stateRequest({"-t", "Test", "Test", "BT", std::to_string(m_ownStackId.load())}));
}

int CDriverTask::stateRequest(StringList arguments) const
{
    StringList command{Program()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    LogMessage("[Task:Driver] Command: %s\n", CommandText(command).c_str());
    std::string output;
    if (IsExecutableFile(Program()))
        RunAndCapture(command, output, INFINITE);
    int state = 0;
    // Output that does not begin with a number counts as state 0, which Check lets through to the
    // installation.
    if (std::sscanf(trimRight(output).c_str(), "%d", &state) != 1)
        state = 0;
    return state;
}

int CDriverTask::askState(const HANDSET_INFO& handset, const INTERFACE_INFO& anInterface)
{
    StringList arguments{"-t"};
    const StringList handsetPart = HandsetArguments(handset, anInterface);
    arguments.insert(arguments.end(), handsetPart.begin(), handsetPart.end());
    return stateRequest(arguments);
}

bool CDriverTask::Check(int& status)
{
    // The status that goes with a true result; each branch that returns false replaces it.
    status = kTaskInstalled;
    if (!IsExecutableFile(Program())) {
        LogMessage("[Task:Driver] '%s' is not executable\n", Program().c_str());
        status = kTaskFailed;
        return false;
    }
    const HANDSET_INFO* handset = m_config.SelectedHandset();
    const INTERFACE_INFO* selected = m_config.SelectedInterface();
    if (!handset || !selected) {
        status = kTaskFailed;
        return false;
    }
    // matchSameDriver skips the question in state 2 and lets state 3 go on. State 4 goes on with
    // either match flag; with neither, the user is warned and the task is canceled. States not
    // named here need no consent.
    switch (askState(*handset, *selected)) {
    case 1:
        // Without this setting no question is asked and the existing driver stands, as it does
        // when the user answers no.
        if (m_config.alwaysWarnExistingDriver
            && InstallMessage(LookupText("IDS_MSG_ASK_REPLACE_EXIST", 302), box::MB_ICONQUESTION | box::MB_YESNO)
                == box::IDYES)
            return true;
        status = kTaskAlreadyInstalled;
        return false;
    case 2:
        if (selected->matchSameDriver
            || InstallMessage(LookupText("IDS_MSG_ASK_REMOVE_OLD", 303), box::MB_ICONQUESTION | box::MB_YESNO)
                == box::IDYES)
            return true;
        status = kTaskCanceled;
        return false;
    case 3:
        if (selected->matchSameDriver)
            return true;
        status = kTaskAlreadyInstalled;
        return false;
    case 4:
        if (selected->matchSameDriver || selected->matchOwnDriver)
            return true;
        InstallMessage(LookupText("IDS_MSG_ASK_FOUND_OTHER", 305), box::MB_ICONWARNING | box::MB_OK);
        status = kTaskCanceled;
        return false;
    default:
        return true;
    }
}

int CDriverTask::Install()
{
    if (!IsExecutableFile(Program())) {
        LogMessage("[Task:Driver] '%s' is not executable\n", Program().c_str());
        return kTaskFailed;
    }
    const HANDSET_INFO* handset = m_config.SelectedHandset();
    const INTERFACE_INFO* selected = m_config.SelectedInterface();
    if (!handset || !selected)
        return kTaskFailed;
    // Answers of an earlier run must not pass for this one's.
    m_answers.Delete("", "Exit");
    m_answers.Delete("", "Reboot");
    m_answers.Close();
    StringList command{Program(), "-s"};
    const StringList handsetPart = HandsetArguments(*handset, *selected);
    command.insert(command.end(), handsetPart.begin(), handsetPart.end());
    LogMessage("[Task:Driver] Command: %s\n", CommandText(command).c_str());
    RunAndWait(command, INFINITE, runningCallback());
    // The process has ended, so its number must no longer be reported as running.
    SetRunningProcess(0);
    const DWORD exit = m_answers.ReadDword("", "Exit", kMissingAnswer);
    const DWORD reboot = m_answers.ReadDword("", "Reboot", kMissingAnswer);
    m_answers.Close();
    int result = kTaskInstalled;
    if (exit == kMissingAnswer) {
        // A program that ended without answering has not installed anything we know of.
        LogMessage("[Task:Driver] No answer from the driver setup\n");
        m_message = LookupText("IDS_MSG_DRVINST_FAIL", 306);
        return kTaskFailed;
    }
    // 1 is canceled and 2 is failed; other answers, 0 among them, leave the result at installed.
    if (exit == 1) {
        m_message = LookupText("IDS_MSG_DRVINST_CANCEL", 307);
        result = kTaskCanceled;
    } else if (exit == 2) {
        m_message = LookupText("IDS_MSG_DRVINST_FAIL", 306);
        result = kTaskFailed;
    }
    // A missing "Reboot" reads as kMissingAnswer, which is not 0, so it asks for a new login too.
    // This holds for canceled and failed runs as well.
    if (reboot != 0)
        AddFlag(kFlagRestartBeforeNext);
    // The interface's own action replaces the one from the task's section; the two are not run
    // together.
    const std::string postAction = !selected->driverPostAction.empty() ? selected->driverPostAction : PostAction();
    if (result == kTaskInstalled && !postAction.empty()) {
        StringList words;
        SplitCommandLine(postAction.c_str(), &words);
        // The first word is the program and is resolved against the program folder; the arguments
        // stay as written.
        if (!words.empty())
            words.front() = GetFullPathIn(words.front().c_str(), m_config.programFolder.c_str());
        LogMessage("[Task:Driver] Command: %s\n", CommandText(words).c_str());
        std::string output;
        // An action that has no words or returns something other than 0 turns a finished
        // installation into a failed one.
        if (words.empty() || RunAndCapture(words, output, INFINITE) != 0)
            result = kTaskFailed;
    }
    return result;
}

std::string CDriverTask::WarningText() const
{
    const HANDSET_INFO* handset = m_config.SelectedHandset();
    const INTERFACE_INFO* anInterface = m_config.SelectedInterface();
    if (!handset || !anInterface || !IsExecutableFile(Program()))
        return {};
    StringList command{Program(), "-w"};
    const StringList handsetPart = HandsetArguments(*handset, *anInterface);
    command.insert(command.end(), handsetPart.begin(), handsetPart.end());
    LogMessage("[Task:Driver] Command: %s\n", CommandText(command).c_str());
    std::string output;
    // A finite limit, unlike the other runs, because the selection dialog needs this text before
    // OK.
    RunAndCapture(command, output, 10000);
    return trimRight(output);
}

void CDriverTask::AdaptCatalogue(CInstallConfig& config, int phase)
{
    std::vector<HANDSET_INFO>& handsets = config.handsets;
    if (phase == 0) {
        // Goes backwards so that erasing an entry does not shift those still to be looked at. The
        // selection is kept as an index into this vector, so it has to be made after this phase.
        for (std::size_t i = handsets.size(); i-- > 0;) {
            const HANDSET_INFO& handset = handsets[i];
            bool keep = supports(m_supported, handset.key);
            for (const INTERFACE_INFO& info : handset.interfaces) {
                if (keep)
                    break;
                // A handset the program does not know still stays when one of its interfaces
                // ignores the driver task or belongs to a disc other than the first, whose index
                // is 0.
                keep = CInstallConfig::ListNamesTask(info.ignoredTasks, SectionName(), Tag())
                    || m_config.DiscIndexOf(info) > 0;
            }
            if (!keep) {
                LogMessage("[Task:Driver] Remove unsupported handset: %s\n", handset.key.c_str());
                handsets.erase(handsets.begin() + long(i));
            }
        }
        return;
    }
    HANDSET_INFO* handset = m_config.SelectedHandset();
    if (!handset)
        return;
    for (INTERFACE_INFO& info : handset->interfaces) {
        if (info.kind != kInterfaceBluetooth)
            continue;
        // At most 300 waits of 100 ms, about 30 seconds. A state still unknown after that matches
        // neither condition below.
        for (int tries = 0; m_bluetoothState.load() < -1 && tries < 300; ++tries) {
            ShowWaitCursor(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ShowWaitCursor(false);
        const int state = m_bluetoothState.load();
        const int other = m_otherStackId.load();
        // With 2 as the other stack's number, state 1 lists interfaces with driver number 2 and
        // state 4 lists those with a different one. The flag is set here but not cleared.
        if ((state == 1 && info.driverNumber == other) || (state == 4 && info.driverNumber != other))
            info.listed = true;
    }
}

} // namespace setup
