/*
 * Loads language files and skin libraries and compares their stamp with the caller's. A language
 * load runs from component and language name to a path, then through the file read, the archive
 * and the table decoder into a ResourceSet that joins the process's resource chain. The registry
 * keeps the resulting module, so later calls for the same path get the same handle. Its mutex is
 * released during file reading, logging and the warning box. A wrong stamp makes a skin fail,
 * while a language file is used all the same.
 */
#include "compat/commonry/ResourceLoader.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/LanguageTable.h"
#include "compat/commonry/RccArchive.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/win/MessageBoxHook.h"
#include "compat/win/Process.h"
#include "compat/win/TextCodec.h"
#include "sdk/VXLibConfig.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr UINT kWarningStyle = 0x30; // MB_OK | MB_ICONEXCLAMATION
constexpr UINT kRightToLeft = 0x80000 | 0x100000; // MB_RIGHT | MB_RTLREADING
// A language file is a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxLanguageFile = 64u << 20;

// Callers hold the raw pointer to module, so an entry stays in the registry once it has been
// added.
struct LoadedLanguage
{
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<HINSTANCE__> module;
};

struct Registry
{
    std::mutex mutex;
    std::map<std::filesystem::path, LoadedLanguage> languages;
    std::set<std::string> reported; // each fault once per process
};

Registry& registry()
{
    static Registry* r = new Registry; // modules outlive static destruction
    return *r;
}

// The caller must not hold the registry mutex: it is taken here and is not recursive. The inner
// block releases it before the line is logged. Keys start with the kind of fault, so one file can
// be reported once as missing and once as damaged.
void reportOnce(const std::string& key, const std::u16string& line)
{
    {
        std::lock_guard lock(registry().mutex);
        if (!registry().reported.insert(key).second)
            return;
    }
    commonry::logLine(line);
}

// The caller's text for id: the first library that is not a language file
// and not the one being checked.
std::u16string callerString(compat::ResourceId id, const compat::ResourceSet* except)
{
    for (const compat::ResourceSet* set : compat::ResourceChain::process().searchOrder()) {
        // Language sets are named after their file, as in "Panel(Arabic)", so a parenthesis in the
        // name marks them.
        if (set == except || set->library().find('(') != std::string::npos)
            continue;
        if (const std::u16string* text = set->findString(id))
            return *text;
    }
    return {};
}

// The text comes from the caller's resources, with the set under suspicion left out, or from the
// English sentence below. Just the first "%s" is replaced; a text without one is shown as it
// stands.
void showStampWarning(UINT warnId, const std::u16string& fileName, const compat::ResourceSet* except)
{
    std::u16string text = callerString(warnId, except);
    if (text.empty())
        text = u"Warning! The language module '%s' does not match the program.";
    // The name goes in as text, never through a format routine.
    if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, fileName);
    UINT style = kWarningStyle;
    if (const char16_t* language = VXLibConfig::GetUILanguage(); language && std::u16string_view(language) == u"Arabic")
        style |= kRightToLeft;
    commonry::logLine(u"Stamp mismatch: " + fileName + u"\n");
    compat::showMessageBox(0, text, u"Verdigo", style);
}

// The set being checked is left out of the search because a skin is already on the chain by now
// and could otherwise be compared with its own stamp. A set that holds no string under stampId
// counts as a mismatch.
bool stampMatches(const compat::ResourceSet& set, UINT stampId)
{
    std::u16string expected = callerString(stampId, &set);
    if (expected.empty())
        expected = commonry::kSuiteStamp;
    const std::u16string* actual = set.findString(stampId);
    return actual && *actual == expected;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& file, std::string& error)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot be read (" + ec.message() + ")";
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so the file's size cannot demand more memory than
    // the limit.
    if (size > kMaxLanguageFile) {
        error = "is too large to be a language file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that became shorter since it was measured fails here, because the read must fill the
    // whole buffer. An empty file passes and is turned down later by the archive's header check.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

} // namespace

namespace commonry {

// "Platform" and "Arabic" give "Platform(Arabic).lng" in the program folder.
std::filesystem::path languageFilePath(std::u16string_view component, std::u16string_view language)
{
    const std::u16string name = std::u16string(component) + u"(" + std::u16string(language) + u").lng";
    return compat::programFolder() / compat::utf16ToUtf8(name);
}

// Two threads may load the same file at once: both do the reading, and the second lookup under the
// lock decides whose module is kept.
HINSTANCE loadLanguageFile(const std::filesystem::path& file, UINT stampId, UINT warnId)
{
    std::unique_lock lock(registry().mutex);
    if (auto found = registry().languages.find(file); found != registry().languages.end())
        return found->second.module.get();
    // Released for the slow part, and because reportOnce() takes the same mutex.
    lock.unlock();

    const std::u16string fileName = compat::utf8ToUtf16(file.filename().string());
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        reportOnce("missing:" + file.string(), u"No language file " + fileName + u"; English texts are used.\n");
        return nullptr;
    }
    std::string error;
    std::optional<std::vector<std::uint8_t>> bytes = readFile(file, error);
    std::optional<std::map<std::uint32_t, std::u16string>> strings;
    if (bytes) {
        RccArchive archive;
        std::optional<std::span<const std::uint8_t>> table;
        // The table is a view into bytes, which must stay in place until the strings are decoded.
        // Each failing branch leaves strings empty and a reason in error, so the single test below
        // handles them together.
        if (!archive.open(*bytes))
            error = archive.error();
        else if (!(table = archive.find(kLanguageTablePath)))
            error = archive.error().empty() ? "holds no string table" : archive.error();
        else
            strings = decodeLanguageTable(*table, error);
    }
    if (!strings) {
        reportOnce("damaged:" + file.string(),
            u"The language file " + fileName + u" is damaged (" + compat::utf8ToUtf16(error)
                + u"); English texts are used.\n");
        return nullptr;
    }

    // The stem keeps the parenthesis, "Panel(Arabic)", by which callerString() later skips this
    // set.
    auto set = std::make_unique<compat::ResourceSet>(file.stem().string());
    for (auto& [id, text] : *strings)
        set->addString(id, std::move(text));
    const bool stampOk = stampMatches(*set, stampId);

    lock.lock();
    // Another thread may have finished this file in the meantime; its module is returned and the
    // set built here is dropped before it reaches the chain.
    if (auto found = registry().languages.find(file); found != registry().languages.end())
        return found->second.module.get();
    const compat::ResourceSet* added
        = compat::ResourceChain::process().add(std::move(set), compat::ResourceRole::Language);
    if (!added) {
        // Must come before reportOnce(), which would otherwise wait for a mutex this thread holds.
        lock.unlock();
        reportOnce("twice:" + file.string(), u"The language file " + fileName + u" is already in use.\n");
        return nullptr;
    }
    LoadedLanguage& loaded = registry().languages[file];
    loaded.bytes = std::move(*bytes);
    loaded.module = std::make_unique<HINSTANCE__>();
    loaded.module->name = compat::utf8ToUtf16(file.stem().string());
    loaded.module->path = file;
    loaded.module->resources = added;
    HINSTANCE module = loaded.module.get();
    lock.unlock();

    // Shown after the module is registered and the lock is gone, so a call for the same file made
    // while the box is open gets the module instead of waiting.
    if (!stampOk)
        showStampWarning(warnId, fileName, added);
    return module;
}

} // namespace commonry

HINSTANCE _LoadLanguageResource(const char16_t* component, UINT stampId, UINT warnId)
{
    if (!component || !*component)
        return nullptr;
    const char16_t* language = VXLibConfig::GetUILanguage();
    const std::u16string_view name = language ? std::u16string_view(language) : std::u16string_view();
    if (name.empty() || name == u"English")
        return nullptr;
    // The name becomes part of a file name: only plain names are taken.
    for (char16_t c : name) {
        // Separators and dots are refused so that the name cannot lead out of the program folder:
        // "../x" fails at its first character.
        if (c == u'/' || c == u'\\' || c == u'.' || c < 0x20) {
            commonry::logLine(u"The UI language name is not a plain name; English texts are used.\n");
            return nullptr;
        }
    }
    return commonry::loadLanguageFile(commonry::languageFilePath(component, name), stampId, warnId);
}

HINSTANCE _LoadSkinResource(const char16_t* component, UINT stampId, UINT warnId)
{
    if (!component || !*component)
        return nullptr;
    HINSTANCE skin = LoadLibraryW(component);
    if (!skin) {
        commonry::logLine(u"The skin library " + std::u16string(component) + u" cannot be loaded: "
            + compat::utf8ToUtf16(moduleLoadError()) + u"\n");
        return nullptr;
    }
    // A library without resources has no stamp to compare and is refused like one with a wrong
    // stamp.
    if (!skin->resources || !stampMatches(*skin->resources, stampId)) {
        showStampWarning(warnId, std::u16string(component), skin->resources);
        // The library attached when it was opened: take its texts and
        // pictures out again, so nothing of a refused skin is drawn.
        if (skin->resources)
            compat::ResourceChain::process().remove(skin->resources);
        skin->resources = nullptr;
        return nullptr;
    }
    return skin;
}

// The export is the number itself, not a function, so its address is read as a 32-bit integer; the
// type cannot be checked here. On failure value is left alone, and a default the caller put there
// survives.
bool ReadSkinConst(HINSTANCE skin, const char* name, std::int32_t& value)
{
    const auto* data = reinterpret_cast<const std::int32_t*>(GetProcAddress(skin, name));
    if (!data) {
        commonry::logLine(u"The skin library " + (skin ? skin->name : std::u16string(u"(none)")) + u" has no constant "
            + compat::utf8ToUtf16(name ? name : "") + u"\n");
        return false;
    }
    value = *data;
    return true;
}
