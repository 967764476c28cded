// Open, save and folder dialogs through one replaceable service; tests
// install a fake that answers from a script. Filters use the MFC form
// "Text files (*.txt)|*.txt|All files (*.*)|*.*||". GUI thread only.
#pragma once

#include "compat/ui/UiTypes.h"
#include "verdigoui_export.h"

#include <optional>
#include <string>
#include <vector>

namespace compat::ui {

struct FileDialogRequest
{
    // OpenMany answers every chosen path, each ended by a NUL character
    // (splitChosenPaths takes them apart).
    enum class Kind { Open, Save, Folder, OpenMany };
    Kind kind = Kind::Open;
    HWND owner = nullptr;
    std::u16string title;
    std::u16string folder;
    std::u16string fileName;
    std::u16string filter;
};

class VERDIGOUI_EXPORT FileDialogService
{
public:
    virtual ~FileDialogService() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::u16string> choose(const FileDialogRequest& request) = 0;

    static FileDialogService& current();
    static void install(FileDialogService* service);
};

// Where a dialog opens: the request's folder when it exists, else the
// user's documents folder (the nearest folder above it that exists when it
// does not), with the request's file name unless that is a wildcard pattern
// the filter covers.
VERDIGOUI_EXPORT std::u16string fileDialogStart(const FileDialogRequest& request);

// The paths of an OpenMany answer.
VERDIGOUI_EXPORT std::vector<std::u16string> splitChosenPaths(const std::u16string& answer);

// "Text files (*.txt)|*.txt||" as Qt's "Text files (*.txt);;..." list.
VERDIGOUI_EXPORT std::u16string qtFileFilter(const std::u16string& mfcFilter);

} // namespace compat::ui
