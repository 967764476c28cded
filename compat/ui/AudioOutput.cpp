#include "compat/ui/AudioOutput.h"

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace compat::ui {

namespace {

// The audio sinks GStreamer's automatic sink would try; ranked out, it plays
// into its fake sink. JACK's client library leaves its database in /dev/shm
// even when no JACK server answers.
constexpr const char* kSinksRankedOut
    = "pulsesink:NONE,pipewiresink:NONE,jackaudiosink:NONE,alsasink:NONE,osssink:NONE,oss4sink:NONE,openalsink:NONE";

QtMessageHandler g_previousHandler = nullptr;

// What Qt Multimedia says of a sound server that is not there, and of the
// automatic sink falling back to its fake one: known already, said once.
void quietAudioHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        const bool player = context.category && std::string_view(context.category) == "qt.multimedia.player";
        if (message.startsWith(QStringLiteral("PulseAudioService:"))
            || (player && message.contains(QStringLiteral("Resource not found"))))
            return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

bool isSocket(const std::filesystem::path& path)
{
    struct stat st
    { };
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void playIntoNothing()
{
    std::string ranks = kSinksRankedOut;
    // The user's own ranks come after ours, so theirs win.
    if (const char* own = std::getenv("GST_PLUGIN_FEATURE_RANK"); own && *own)
        ranks += std::string(",") + own;
    ::setenv("GST_PLUGIN_FEATURE_RANK", ranks.c_str(), 1);
    g_previousHandler = qInstallMessageHandler(quietAudioHandler);
}

} // namespace

bool audioOutputIn(
    const char* pulseServer, const std::filesystem::path& runtimeFolder, const std::filesystem::path& soundDevices)
{
    if (pulseServer && *pulseServer)
        return true;
    if (!runtimeFolder.empty()
        && (isSocket(runtimeFolder / "pulse" / "native") || isSocket(runtimeFolder / "pipewire-0")))
        return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(soundDevices, error)) {
        // pcmC<card>D<device>p: a playback device; 'c' ends a capture one.
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with('p'))
            return true;
    }
    return false;
}

bool audioOutputPresent(const std::function<void(const std::u16string&)>& log)
{
    static std::once_flag once;
    static bool present = false;
    bool first = false;
    std::call_once(once, [&first] {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        present = audioOutputIn(std::getenv("PULSE_SERVER"), runtime ? runtime : "", "/dev/snd")
            || audioOutputIn(nullptr, "/run/user/" + std::to_string(::getuid()), "/dev/snd");
        if (!present)
            playIntoNothing();
        first = true;
    });
    if (first && !present && log)
        log(u"There is no audio output (no sound server and no sound card): the suite plays no sound.\n");
    return present;
}

} // namespace compat::ui
