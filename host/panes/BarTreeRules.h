// The decisions of the sidebar tree that need no window: whether an edited
// label is taken, and which drop effect a drag of files or of an item gets
// over an item. Pure; any thread.
#pragma once

#include "keystonepanes_export.h"

#include "compat/win/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class CFunItemInfo;
struct SIDEBAR_ENTRY;

namespace keystone {

// Node flags the tree reads.
inline constexpr DWORD kNodeDraggable = 0x04;
inline constexpr DWORD kNodeAcceptsNodes = 0x08;
inline constexpr DWORD kNodeAcceptsFiles = 0x10;
// Attribute bits of a tree item.
inline constexpr DWORD kLabelEditable = 0x1;
inline constexpr DWORD kLabelUnique = 0x2;
inline constexpr int kMaxLabel = 35;

// The text without the spaces, tabs and line ends at either end.
KEYSTONEPANES_EXPORT std::u16string TrimBlanks(const std::u16string& text);

// The attribute bits of an item from its flags.
KEYSTONEPANES_EXPORT DWORD ItemTreeAttributes(DWORD itemFlags);

enum class LabelVerdict { Accept, Refuse, InvalidChars };

struct LabelCheck
{
    LabelVerdict verdict = LabelVerdict::Refuse;
    std::u16string text; // trimmed
};

// The label typed over oldLabel: trimmed; refused when empty or unchanged,
// or (with kLabelUnique) when a sibling already carries it; InvalidChars
// when it holds a character of invalidChars.
KEYSTONEPANES_EXPORT LabelCheck CheckLabel(const std::u16string& oldLabel, const std::u16string& typed,
    const std::u16string& invalidChars, DWORD attributes, const std::function<bool(const std::u16string&)>& siblingHas);

// DROPEFFECT of files dragged over a node: filter "*.jpg;*.png" (or "*.*"),
// the files, the node's side, flags and data paths (lower case: P the PC
// root's, N the node's) and the dragged files' folder (lower case).
struct FileDrop
{
    std::u16string filter;
    std::vector<std::u16string> files;
    bool handsetSide = false;
    DWORD nodeFlags = 0;
    bool hasDescriptor = false;
    std::u16string rootPath;
    std::u16string nodePath;
    std::u16string dragFolder;
};
KEYSTONEPANES_EXPORT DWORD FileDropEffect(const FileDrop& drop);

// DROPEFFECT of a tree item dragged over another: move only within one
// module onto a node that accepts nodes.
KEYSTONEPANES_EXPORT DWORD NodeDropEffect(const SIDEBAR_ENTRY* dragged, const SIDEBAR_ENTRY* target);

// The dragged files' folder that the drop compares: the first file's folder,
// unless a later one lies in the application-data folder. Lower case;
// only regular files count. Empty with accept false when none is one.
struct DragFolder
{
    std::u16string folder;
    bool accept = false;
};
KEYSTONEPANES_EXPORT DragFolder DragFilesFolder(
    const std::vector<std::u16string>& files, const std::u16string& appData);

KEYSTONEPANES_EXPORT std::u16string LowerText(const std::u16string& text);

} // namespace keystone
