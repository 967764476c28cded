// Keeping a clip from the ringtone cutter: copied into the ringtone folder
// under a name no earlier clip has, then added to the library and to the
// PC's ring tone list.
#include "modules/Tunewick/TunewickMessages.h"
#include "modules/Tunewick/store/MusicDB.h"
#include "modules/Tunewick/view/CTunewickView.h"
#include "tunewick_ids.h"

#include "compat/ui/UiStrings.h"
#include "compat/win/Paths.h"

#include <chrono>

namespace fs = std::filesystem;
using namespace tunewick;

fs::path CTunewickView::RingtoneFolder()
{
    return DownloadFolder() / "RingTones";
}

int CTunewickView::CopyClipToRingtones(const fs::path& clip, fs::path& out, const fs::path& source)
{
    std::error_code error;
    const fs::path folder = RingtoneFolder();
    fs::create_directories(folder, error);
    // "Clip_<song>.mp3", then "Clip_<song>(1).mp3" and so on; the copy
    // never replaces a file, so a name taken meanwhile is not overwritten.
    const std::u16string base = u"Clip_" + source.stem().u16string();
    for (int n = 0; !error && n < 10000; ++n) {
        std::u16string name = base;
        if (n > 0) {
            const std::string digits = std::to_string(n);
            name += u"(" + std::u16string(digits.begin(), digits.end()) + u")";
        }
        const fs::path target = folder / fs::path(name + u".mp3");
        if (fs::exists(target, error))
            continue;
        error.clear();
        if (compat::copyToNewFile(clip, target, error)) {
            out = target;
            return 1;
        }
        if (error != std::errc::file_exists)
            break;
        error.clear();
    }
    ShowModuleMessage(compat::ui::loadString(tunewick::ids::kStrSaveFailed), MB_OK, tunewick::ids::kStrSaveFailed);
    return -1;
}

bool CTunewickView::ImportRingtoneClip(const fs::path& clip, const fs::path& source)
{
    fs::path saved;
    if (CopyClipToRingtones(clip, saved, source) != 1)
        return false;
    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    CMusicTrack* track = AddFileToLibrary(saved, static_cast<std::int32_t>(now));
    if (!track)
        return false;
    MusicLibrary().AddRingTone(kRingToneListName, track->pId);
    ReloadLibrary();
    RefillCurrentList();
    return true;
}
