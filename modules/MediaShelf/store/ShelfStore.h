// The media store both modules keep on the PC: one data folder per sidebar
// node directly under the store root, PROFILE.INI with the node tree, a name
// file per node, the marker folder (its absence purges the node at start),
// the cover page, link files that stand for pictures kept elsewhere, and the
// recent list. The album module's layout is the default; the video module
// gives its own file names. Names read from the profiles become paths only
// as single components. Host UI thread, except the link-file calls, which
// any thread may make.
#pragma once

#include "mediashelf_export.h"

#include "datamodel/CFunDLLInfo.h"
#include "datamodel/CFunItemInfo.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace mediashelf {

struct StoreLayout
{
    std::u16string root; // the store root: the PC root's data folder
    std::u16string nameFile = u"ALBUM.INI";
    std::u16string nameKey = u"album_name";
    std::u16string markerFolder = u"ALBUM.DB";
    std::u16string coverFile = u"COVERPAGE.INI";
};

inline constexpr char16_t kSection[] = u"SECTION";

// Node types and flag bits of the PC tree.
enum NodeType : int { kNodeRoot = 0, kNodeAlbum = 1, kNodeFolder = 2, kNodeSpecial = 3, kNodeDirectory = 4 };
inline constexpr DWORD kNodeSystem = 0x01;

MEDIASHELF_EXPORT std::vector<CFunItemInfo*> ChildNodes(const CFunItemInfo& node);
MEDIASHELF_EXPORT void SetChildNodes(CFunItemInfo& node, const std::vector<CFunItemInfo*>& children);

// The sidebar menu of the descriptor's current node: pcMenu on the PC side,
// handsetMenu on the handset side, 0 when the node is on neither.
MEDIASHELF_EXPORT UINT SideBarMenuOf(const CFunDLLInfo& info, UINT pcMenu, UINT handsetMenu);

// The node's data folder; the store root for a node without parent.
MEDIASHELF_EXPORT std::u16string GetNodeDataPath(const StoreLayout& layout, const CFunItemInfo* node);
MEDIASHELF_EXPORT CFunItemInfo* FindNodeByDataPath(
    const StoreLayout& layout, const CFunItemInfo& root, const std::u16string& path);
MEDIASHELF_EXPORT CFunItemInfo* FindNodeByDir(const CFunItemInfo& root, const std::u16string& dir);
// A direct child of parent by its folder text; null when none.
MEDIASHELF_EXPORT CFunItemInfo* ChildNodeByDir(const CFunItemInfo& parent, const std::u16string& dir);
// Puts node, a child of parent, first among its siblings.
MEDIASHELF_EXPORT void MoveNodeToHead(CFunItemInfo& parent, CFunItemInfo* node);
// The folder text of a new node: its id in hex, a dot and the kind's suffix.
MEDIASHELF_EXPORT std::u16string NewNodeDir(DWORD id, const char16_t* suffix);
MEDIASHELF_EXPORT void SetNodeLook(CFunItemInfo& node, DWORD flags, int image, int selImage);

// Reads the tree below root from PROFILE.INI, making each node with the
// descriptor's NewFunItemInfo. False when the file could not be read (the
// tree then has no stored nodes, and nothing may be purged on its account).
// An entry of a type the module does not make, or whose folder text is not a
// single name, is skipped with its subtree. A node's stated child count
// reads no more children than the file holds sections for. Reads through
// open, a reading handle of the file, when given.
MEDIASHELF_EXPORT bool LoadProfileTree(
    const StoreLayout& layout, CFunDLLInfo& descriptor, CFunItemInfo& root, std::u16string& browseDir, DWORD open = 0);
// Writes PROFILE.INI whole, and each node's name and cover files.
MEDIASHELF_EXPORT bool SaveProfileTree(
    const StoreLayout& layout, const CFunItemInfo& root, const std::u16string& browseDir);

MEDIASHELF_EXPORT bool ReadNodeName(const StoreLayout& layout, CFunItemInfo& node);
MEDIASHELF_EXPORT void WriteNodeName(const StoreLayout& layout, const CFunItemInfo& node);
MEDIASHELF_EXPORT std::u16string ReadCoverPage(const StoreLayout& layout, const CFunItemInfo& node);
MEDIASHELF_EXPORT void WriteCoverPage(const StoreLayout& layout, const CFunItemInfo& node);

// Removes every non-system node whose marker folder is gone, with its data
// folder; children first.
MEDIASHELF_EXPORT void PurgeMissingNodes(const StoreLayout& layout, CFunItemInfo& node);
// System nodes in their order, then folders in their order, then the rest
// by folder text.
MEDIASHELF_EXPORT void SortChildNodes(CFunItemInfo& node);
// Second and later equal names among the siblings get "(1)", "(2)" ...
MEDIASHELF_EXPORT void MakeUniqueNodeName(CFunItemInfo& node);

// Link files: an entry in an album folder that names its source picture.
// Resolves folder and name to the source when the entry is a link (true);
// time is the source's (or the entry's) modification time, 0 when unknown.
MEDIASHELF_EXPORT bool GetTargetFileInfo(std::u16string& folder, std::u16string& name, std::int64_t* time);
MEDIASHELF_EXPORT bool SetTargetFileInfo(const std::u16string& entry, const std::u16string& source);

// The recent list: at most two days, the newest first, each with its files,
// the last added first.
class MEDIASHELF_EXPORT LatestList
{
public:
    struct Day
    {
        int year = 0, month = 0, day = 0;
        std::deque<std::u16string> files;
    };
    static constexpr std::size_t kMaxDays = 2;

    void Add(int year, int month, int day, const std::u16string& path);
    // Stated counts read no more days or files than the file holds keys for.
    bool Load(const std::u16string& file);
    // The same from a reading handle of the file, which stays open.
    void Load(DWORD file);
    bool Save(const std::u16string& file) const;
    // Up to maximum paths, newest first; files gone from the disk are
    // dropped from the list on the way.
    std::vector<std::u16string> Latest(std::size_t maximum);
    const std::deque<Day>& days() const { return m_days; }
    void Clear() { m_days.clear(); }

private:
    std::deque<Day> m_days;
};

} // namespace mediashelf
