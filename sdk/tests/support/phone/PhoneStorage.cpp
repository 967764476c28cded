/*
 * Keeps a tree of named nodes in memory and serves the file manager's commands from it. A handle
 * is the slash-separated path from the root: Find() walks it to a node, and fillEntry() writes a
 * node back into a record. Serve() starts each request with result 0 and sets 1 where a command
 * succeeds. Uploads also adjust freeSpace, which a later space query reports.
 */
#include "sdk/tests/support/phone/ScriptedPhone.h"

#include "compat/win/Paths.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace verdigo::test {

namespace {

// An entry with the defaults the engine gives one: times, name limits and
// selection limits -1 ("none").
relay::ME_FMOBJ newEntry()
{
    relay::ME_FMOBJ o;
    o.tDate = 0xFFFFFFFFu;
    o.nMaxFolderNameCLen = o.nMaxFolderNameWLen = 0xFFFFFFFFu;
    o.nMaxULMultiSelObj = o.nMaxDLMultiSelObj = 0xFFFFFFFFu;
    o.tmPlayTime = o.nYear = 0xFFFFFFFFu;
    return o;
}

} // namespace

StorageNode* StorageNode::child(std::u16string_view childName)
{
    // Names must match exactly, case included.
    for (auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

StorageNode& StorageNode::addFolder(std::u16string folderName, std::uint32_t perm)
{
    auto node = std::make_unique<StorageNode>();
    node->name = std::move(folderName);
    node->folder = true;
    node->permission = perm;
    children.push_back(std::move(node));
    // The parent owns the node through a unique_ptr, so this reference stays good when more
    // children are added. Neither add method looks for a duplicate name; kSet does that before it
    // calls them.
    return *children.back();
}

StorageNode& StorageNode::addFile(std::u16string fileName, std::string bytes, std::uint32_t perm)
{
    auto node = std::make_unique<StorageNode>();
    node->name = std::move(fileName);
    node->data = std::move(bytes);
    node->permission = perm;
    children.push_back(std::move(node));
    return *children.back();
}

PhoneStorage::PhoneStorage()
{
    // kSet accepts only a folder as its destination, so without this nothing could be uploaded to
    // the root.
    root.folder = true;
}

// "/DCIM/a.jpg" steps to the child DCIM and then to a.jpg. Extra slashes are skipped, so an empty
// handle and "/" both give the root. The first part that is not found ends the walk with null.
StorageNode* PhoneStorage::Find(std::u16string_view handle)
{
    StorageNode* node = &root;
    std::size_t at = 0;
    while (at < handle.size()) {
        if (handle[at] == u'/') {
            ++at;
            continue;
        }
        // The last part has no slash after it; min() turns the npos of that search into the end of
        // the handle.
        const std::size_t end = std::min(handle.find(u'/', at), handle.size());
        node = node->child(handle.substr(at, end - at));
        if (!node)
            return nullptr;
        at = end;
    }
    return node;
}

void PhoneStorage::fillEntry(relay::ME_FMOBJ& out, const StorageNode& node, const std::u16string& handle) const
{
    // The handle comes from the caller, which knows the path it used to reach the node.
    out.hHandle = handle;
    out.strName = node.name;
    out.strHandsetName = node.name;
    out.objType = node.folder ? kObjFolder : kObjFile;
    out.tDate = std::uint32_t(node.date);
    out.dwPermission = node.permission;
    out.nFileSize = std::uint32_t(node.data.size());
    out.dwAllowFilType = node.allowMask;
    out.dwDirModule = node.dirModule;
}

void PhoneStorage::Serve(relay::CFmgrCmdBlk& r)
{
    // A command without a case goes back with result 0 and error 0.
    r.m_nResult = 0;
    r.m_nLastError = 0;
    if (const auto error = scriptedError(r.m_nCmd)) {
        r.m_nLastError = *error;
        return;
    }
    // A child of the root, whose handle is empty, gets "/DCIM", which Find() resolves again.
    const auto childHandle
        = [](const std::u16string& parent, const std::u16string& name) { return parent + u"/" + name; };
    switch (r.m_nCmd) {
    case kBegin:
    case kEnd:
        r.m_nResult = 1;
        return;
    case kGet:
    case kGetCache: {
        // kGetCache lists the root whatever handle the record carries.
        const std::u16string handle = r.m_nCmd == kGetCache ? u"" : r.m_src.hHandle;
        StorageNode* node = Find(handle);
        // unreadable is compared with the handle as text, so an entry must be spelled just as the
        // request spells it.
        if (!node || unreadable.count(handle)) {
            r.m_nLastError = 45;
            return;
        }
        if (!node->folder) {
            fillEntry(r.m_src, *node, handle);
            // A file's bytes do not go into the record: they are written to a temporary file and
            // the record names its path.
            compat::MadeTempFile temp = compat::makeTempFile(compat::tempFolder(), "fmd");
            if (temp)
                compat::writeAll(temp.fd.get(), node->data.data(), node->data.size());
            r.m_src.sDataFilePath = temp.path.u16string();
            r.m_nResult = 1;
            return;
        }
        fillEntry(r.m_src, *node, handle);
        if (node == &root)
            r.m_src.strName.clear();
        // A record that is sent again would otherwise list its old entries as well.
        r.m_src.folders.clear();
        r.m_src.files.clear();
        for (const auto& c : node->children) {
            // Only direct children are listed, and a subfolder's own lists stay empty. The
            // defaults come first, and fillEntry() then replaces those it has a value for, such as
            // the date.
            auto entry = std::make_unique<relay::ME_FMOBJ>(newEntry());
            fillEntry(*entry, *c, childHandle(handle, c->name));
            (c->folder ? r.m_src.folders : r.m_src.files).push_back(std::move(entry));
        }
        r.m_nResult = 1;
        return;
    }
    case kSet: {
        StorageNode* parent = Find(r.m_dest.hHandle);
        if (!parent || !parent->folder) {
            r.m_nLastError = 71;
            return;
        }
        const bool folder = r.m_src.objType == kObjFolder;
        // A file upload replaces a file of its name, as the phone does; a
        // folder of that name stays.
        StorageNode* existing = parent->child(r.m_src.strName);
        if (existing && (folder || existing->folder)) {
            r.m_nLastError = kErrNameExists;
            return;
        }
        // The refusals come before any change to the tree, so a file that was to be replaced is
        // still there after one.
        if (!folder && std::uint64_t(r.m_src.nFileSize) > freeSpace) {
            r.m_nLastError = kErrStorage;
            return;
        }
        std::string bytes(reinterpret_cast<const char*>(r.m_src.pData.data()), r.m_src.pData.size());
        // No bytes but a size above 0 means the content must be fetched. A truly empty file has
        // size 0 and is stored as it is.
        if (!folder && r.m_src.pData.size() == 0 && r.m_src.nFileSize > 0) {
            // As the engine does: the bytes come from the PC file named.
            std::ifstream in(std::filesystem::path(r.m_src.sDataFilePath), std::ios::binary);
            if (!in) {
                r.m_nLastError = 71;
                return;
            }
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (existing) {
            // The old size must be read before the erase, which frees the node. With 100 free,
            // replacing 30 bytes by 50 gives 130 here and 80 after the new file is counted.
            freeSpace += existing->data.size();
            std::erase_if(parent->children, [existing](const auto& c) { return c.get() == existing; });
        }
        StorageNode& made = folder ? parent->addFolder(r.m_src.strName) : parent->addFile(r.m_src.strName, bytes);
        if (!folder) {
            freeSpace -= made.data.size();
            made.date = std::int32_t(std::time(nullptr)); // the phone stamps what it stores
        }
        // The sender's entry is rewritten, so it learns the new handle and date.
        fillEntry(r.m_src, made, childHandle(r.m_dest.hHandle, made.name));
        r.m_nResult = 1;
        return;
    }
    case kRemove:
    case kRename: {
        const std::u16string handle = r.m_src.hHandle;
        // "/DCIM/a.jpg" has the parent "/DCIM", and "/DCIM" has the parent "", the root. A handle
        // without a slash has no parent and is refused.
        const std::size_t slash = handle.rfind(u'/');
        StorageNode* parent = slash == std::u16string::npos ? nullptr : Find(handle.substr(0, slash));
        StorageNode* node = handle.empty() ? nullptr : Find(handle);
        if (!parent || !node) {
            r.m_nLastError = 45;
            return;
        }
        if (r.m_nCmd == kRemove) {
            // Matched by address, and erasing the owner frees everything below the node too.
            std::erase_if(parent->children, [node](const auto& c) { return c.get() == node; });
        } else {
            // The node itself is among the children, so renaming it to its present name is refused
            // as well.
            if (parent->child(r.m_src.strName)) {
                r.m_nLastError = kErrNameExists;
                return;
            }
            // Handles are built from names, so the old handle, and those of everything below it,
            // no longer lead here.
            node->name = r.m_src.strName;
            fillEntry(r.m_src, *node, childHandle(handle.substr(0, slash), node->name));
        }
        r.m_nResult = 1;
        return;
    }
    case kRemovePcFile: {
        // The engine removes a PC file, or an empty PC folder, itself.
        std::error_code ec;
        const std::filesystem::path path(r.m_src.hHandle);
        // symlink_status does not follow links, so a link counts as neither a file nor a folder
        // and is refused.
        const auto status = std::filesystem::symlink_status(path, ec);
        const bool kindOk = r.m_src.objType == kObjFolder ? std::filesystem::is_directory(status)
                                                          : std::filesystem::is_regular_file(status);
        // remove() does not empty a folder first, so it fails on one with content and the folder
        // stays.
        if (!kindOk || !std::filesystem::remove(path, ec)) {
            r.m_nLastError = 2;
            return;
        }
        r.m_nResult = 1;
        return;
    }
    case kTotalSpace:
    case kFreeSpace:
        r.m_src.dwDiskSpace = r.m_nCmd == kTotalSpace ? totalSpace : freeSpace;
        r.m_nResult = 1;
        return;
    default:
        // Copy and move on the phone have no command: passed back unsent.
        return;
    }
}

} // namespace verdigo::test
