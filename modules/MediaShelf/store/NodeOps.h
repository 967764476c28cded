// What the album views answer to the host's operations on PC sidebar nodes
// (add, delete, rename), the dated album an import into the root goes to,
// and the photo-record search for a node. The questions and notices go
// through NodeQuestions so the view shows its real boxes and tests answer
// them. Host UI thread.
#pragma once

#include "mediashelf_export.h"

#include "modules/MediaShelf/store/ShelfStore.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mediashelf {

// Results of an add: accepted with the parent expanded, or without.
inline constexpr LRESULT kAddExpandParent = static_cast<LRESULT>(0xFF00FF00u);
inline constexpr LRESULT kAddKeepParent = static_cast<LRESULT>(0xFF000000u);
// Result of a delete: the node goes and its children move to its parent.
inline constexpr LRESULT kDeleteMovingChildren = 2;

struct NodeQuestions
{
    // The name dialog with a proposal; nothing when cancelled.
    std::function<std::optional<std::u16string>(const std::u16string& proposal)> askName;
    // An OK/Cancel question; true for OK.
    std::function<bool(const std::u16string& text)> confirm;
    // A notice the user must read.
    std::function<void(const std::u16string& text)> tell;
};

// A user's album, playlist or folder as the module's descriptor makes it:
// the given name trimmed (else defaultName), the module's file filter, the
// store's name rules for the sidebar's edit, and its data.
MEDIASHELF_EXPORT void NameUserNode(CFunItemInfo& node, const std::u16string& givenName,
    const std::u16string& defaultName, const std::u16string& filter, void* data);

// The new node, already linked under its parent, takes its proposed name
// (m_strLast, else asked for), a unique name among its siblings unless it
// skips that check, and its data and marker folders. 0 refuses (no name, or
// an album as parent). The caller saves the profile after an accepted add.
MEDIASHELF_EXPORT LRESULT AddNode(const StoreLayout& layout, CFunItemInfo& node, const NodeQuestions& ui);

// Asks, then takes the node out of its parent, moves its children (in order)
// to the end of the parent's list, deletes its photo records and its data
// folder. Handset folder nodes only move their children. 0 when refused.
// The node itself is the caller's to delete.
MEDIASHELF_EXPORT LRESULT DeleteNode(
    const StoreLayout& layout, CFunItemInfo& node, const std::u16string& imageFilter, const NodeQuestions& ui);

// Renames the node to newName (trimmed): 1 accepted, 0 refused (a handset
// folder node, an empty name, one of \ : / * ? " < > |, or a sibling's name,
// which is told).
MEDIASHELF_EXPORT LRESULT RenameNode(
    const StoreLayout& layout, CFunItemInfo& node, const std::u16string& newName, const NodeQuestions& ui);

// The album an import into the root goes to: the root's child named
// "YYYY-MM-DD", its data folder made when missing; or a new album of that
// name under the root (made true; the caller announces it to the host).
MEDIASHELF_EXPORT CFunItemInfo* DatedImportAlbum(
    const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& root, int year, int month, int day, bool& made);

// A sidebar node dropped on another: Moved when it went to the end of
// target's children (announce runs then, with the node already under its new
// parent); NameTaken when a child of target has its name (nothing moves);
// Ignored for a node without parent, one not in its parent's list, or a drop
// on itself or on its own parent.
enum class NodeDrop { Ignored, NameTaken, Moved };
MEDIASHELF_EXPORT NodeDrop MoveDroppedNode(
    CFunItemInfo& target, CFunItemInfo& node, const std::function<void(CFunItemInfo&)>& announce);

// The same for today's date (local time).
MEDIASHELF_EXPORT CFunItemInfo* TodaysImportAlbum(
    const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& root, bool& made);

// The node an import into node goes to: node itself, or for the root
// today's album. A new album goes to the host, which links it and has the
// view add it; without a host it is linked here and handed to addHere, and
// a refusal (0) leaves no target (null).
MEDIASHELF_EXPORT CFunItemInfo* ImportDestination(const StoreLayout& layout, CFunDLLInfo& descriptor,
    CFunItemInfo& node, const std::function<LRESULT(CFunItemInfo&)>& addHere);

// The photo search for a sidebar node: the root searches every album, an
// album its own pictures, a folder each of its children in order. False for
// other nodes (out unchanged) or when the search could not run.
MEDIASHELF_EXPORT bool SearchNodeRecords(const StoreLayout& layout, const CFunItemInfo& root, const CFunItemInfo& node,
    const std::u16string& text, std::vector<std::u16string>& out);

} // namespace mediashelf
