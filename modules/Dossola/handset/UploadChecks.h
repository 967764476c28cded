// The checks the handset pane makes before it sends a name, a size or a
// file to the phone, and after a download before the file is written on the
// PC, against the phone's capability records; and what an upload needs
// besides the file (a JAR's JAD text, a picture's size parameter). Each
// refusal shows its message. Host UI thread.
#pragma once

#include "dossola_export.h"

#include "compat/commonry/CommonryRecords.h"
#include "modules/Dossola/handset/HandsetObjects.h"

#include <optional>
#include <string>
#include <vector>

class CDossolaDoc;

namespace dossola {

// What the checks see of the pane at the moment they run.
struct HandsetCheckState
{
    const CHandSetFolder* currentFolder = nullptr;
    std::vector<std::u16string> rowNames; // the handset list's rows
    int selectedItemChildren = 0; // sub-folders of the selected tree item
};

// A name edit in the tree or the list.
struct NameEdit
{
    enum class Kind { NewFolder, FolderRename, FileRename };
    Kind kind = Kind::FileRename;
    std::u16string oldName; // the text when the edit began
    std::vector<std::u16string> siblingNames; // the edited tree item's siblings
    // Names of the edited item's ancestors that carry a folder object,
    // nearest first; parentHasFolder false: the parent is the root item.
    std::vector<std::u16string> ancestorNames;
    bool parentHasFolder = false;
    std::u16string editedRowName; // the row being renamed (excluded from clashes)
};

// Results of CheckUploadNames.
inline constexpr int kNamesOk = 0;
inline constexpr int kNameRefused = 1;
inline constexpr int kSizeRefused = 2;
inline constexpr int kStopUpload = -1;
inline constexpr int kTypeUnsupported = -2;

// The largest size one request carries: the wire's size field is 32 bits.
inline constexpr std::uint64_t kWireSizeLimit = 0xFFFFFFFFu;

class DOSSOLA_EXPORT UploadChecks
{
public:
    explicit UploadChecks(CDossolaDoc* doc)
        : m_doc(doc)
    { }

    HandsetCheckState state;
    // The answer of the silenced failure boxes.
    int* hintAnswer = nullptr;

    // True when refused (a message shown, except for an unchanged name).
    bool CheckHandsetName(const NameEdit& edit, const std::u16string& name);
    int CheckUploadNames(const std::u16string& pcFolder, const std::vector<std::u16string>& names, int* count);
    int CheckTypeNameLength(const std::u16string& name);
    int CheckUploadSize(const std::u16string& name, std::uint64_t size, bool* insufficientSpace);
    int CheckSameName(const std::u16string& name);
    int CheckFolderNameLength(const std::u16string& name, const CHandSetFolder* folder);
    int CheckDownloadedData(const ME_FMOBJ& file);
    int CountFolderEntries() const;
    static std::uint64_t StorageFreeSpace(const CHandSetFolder* folder);
    // Loaded on first use and kept, even after the phone changed.
    const std::vector<FMGR_FILETYPE_CAP>& GetFileTypeCaps();
    bool MakeJadFromJar(ME_FMOBJ& upload);
    static std::u16string MakeUploadExtraParam(const std::u16string& pcPath);
    static bool FindPcFile(const std::u16string& path, std::uint64_t* size);

private:
    // The record of a type (upper case), else the last "*"; none at a first "NULL".
    std::optional<FMGR_FILETYPE_CAP> typeRecord(const std::u16string& ext, bool* firstIsNull = nullptr);
    bool countsAsNarrow(const std::u16string& name) const;
    int refuseWithSize(UINT id, std::initializer_list<std::uint64_t> kb);

    CDossolaDoc* m_doc;
    std::optional<std::vector<FMGR_FILETYPE_CAP>> m_fileTypeCaps;
};

// The extension text of a type record (up to its NUL).
DOSSOLA_EXPORT std::u16string TypeRecordName(const FMGR_FILETYPE_CAP& record);

} // namespace dossola
