#include "modules/Wareshelf/import/ApkImport.h"

#include "compat/win/AtomicFile.h"
#include "modules/Wareshelf/apk/ApkReader.h"
#include "modules/Wareshelf/store/PackageFolders.h"

#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace wareshelf {

std::u16string LibraryFileName(std::u16string name)
{
    static constexpr std::u16string_view kReplaced[]
        = {u"#", u"%", u":", u"<", u">", u"\\", u"//", u"?", u"*", u"\"", u"/"};
    for (std::u16string_view bad : kReplaced) {
        for (std::size_t at = name.find(bad); at != std::u16string::npos; at = name.find(bad, at + 1))
            name.replace(at, bad.size(), u"_");
    }
    // Control characters (a phone's label may hold any) make names that
    // tools misread, and a 0 would cut the path the system is handed.
    for (char16_t& c : name) {
        if (c < 0x20)
            c = u'_';
    }
    if (name.empty() || name == u"." || name == u"..")
        name = u"package.apk";
    return name;
}

bool CopyFileReplacing(const fs::path& source, const fs::path& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    compat::AtomicFile out;
    if (!out.open(target))
        return false;
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && !out.write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got))))
            return false;
        if (!in) {
            if (!in.eof())
                return false;
            break;
        }
    }
    return out.commit();
}

ImportOutcome ImportApkFile(CAppRecordStore& store, const fs::path& source, const ReplaceQuestion& askReplace)
{
    ImportOutcome outcome;
    CAppRecord& record = outcome.record;
    std::error_code error;
    if (!fs::is_regular_file(source, error) || ReadApkInfo(source.u16string(), record) != ApkReadResult::Read
        || !IsValidPackageName(record.m_strPackage))
        return outcome;
    const auto folder = PackageFolder(store.Folder(), record.m_strPackage);
    if (!folder)
        return outcome;
    record.m_strLabel = source.stem().u16string();
    const fs::path target = *folder / fs::path(LibraryFileName(source.filename().u16string()));
    record.m_strApkPath = target.u16string();

    CAppRecord stored;
    stored.m_strPackage = record.m_strPackage;
    outcome.replaced = store.RecordExists(stored) && store.LoadRecord(stored);
    if (outcome.replaced && askReplace && !askReplace(stored, record)) {
        outcome.result = ImportResult::Declined;
        return outcome;
    }
    // A package whose icon the reader does not find (a phone's package keeps
    // it elsewhere) keeps the icon the library has; its bytes stay stored
    // under the key, and the size is what lets them be read again.
    if (outcome.replaced && record.m_pIcon.empty())
        record.m_nIconSize = stored.m_nIconSize;
    fs::create_directories(*folder, error);
    // The folder is made now: a link put in its place must not lead out.
    if (error || !IsInsideFolder(target, store.Folder()) || !CopyFileReplacing(source, target)) {
        outcome.result = ImportResult::CopyFailed;
        return outcome;
    }
    const bool kept = outcome.replaced ? store.UpdateRecord(record) : store.AddRecord(record);
    outcome.result = kept ? ImportResult::Imported : ImportResult::StoreFailed;
    return outcome;
}

} // namespace wareshelf
