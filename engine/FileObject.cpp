/*
 * Turns a file or folder object into the flat key and value items of a command package and back.
 * The tree is carried in the keys: each level adds an indexed prefix to the field names, so
 * packing and unpacking recurse over prefixes and must agree on key names, value widths and
 * counts. Writer and Reader each bind one prefix to a package. Missing or wrongly sized values
 * leave a field as it was, so a package with fewer fields still unpacks. Packing gives up the
 * object's data blocks as it goes.
 */
#include "engine/FileObject.h"

#include "datamodel/PackageFields.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

namespace {

// Nested folders beyond this are damage, not a phone's tree.
constexpr int kMaxDepth = 64;

struct Kind
{
    int bit;
    const char16_t* name;
};

// The order names are appended in (not the bit order).
constexpr Kind kKinds[] = {{0, u"BMP"}, {1, u"JPG"}, {2, u"GIF"}, {3, u"PNG"}, {5, u"WBMP"}, {6, u"WPND"}, {7, u"NVA"},
    {21, u"RNG"}, {8, u"MID"}, {9, u"MMF"}, {10, u"WAV"}, {11, u"AMR"}, {12, u"IMY"}, {13, u"SMD"}, {16, u"JAD"},
    {17, u"JAR"}, {24, u"3GP"}, {25, u"MP4"}, {27, u"RM"}, {14, u"MP3"}, {15, u"HSM"}, {18, u"AU"}, {19, u"RMF"},
    {20, u"TXT"}, {26, u"NOA"}, {22, u"DXM"}, {23, u"ADP"}, {30, u"DOC"}, {31, u"DOT"}, {32, u"XLS"}, {34, u"PPT"},
    {35, u"NRT"}, {39, u"RAM"}, {40, u"RA"}, {41, u"RV"}, {36, u"TIFF"}, {37, u"TIF"}, {42, u"MBM"}, {38, u"WMF"},
    {43, u"THM"}, {44, u"MPN"}, {45, u"BMX"}, {50, u"AAC"}, {46, u"COL"}, {47, u"SMO"}, {48, u"SMI"}, {49, u"TMO"},
    {52, u"SDT"}, {53, u"STC"}, {54, u"SCS"}, {55, u"VMO"}, {56, u"SRT"}, {58, u"QCP"}, {60, u"3G2"}, {51, u"JPEG"},
    {61, u"DCF"}, {62, u"XMF0"}, {63, u"XMF1"}, {28, u"MIDI"}, {59, u"JPE"}};

// For example, prefix "DIR_0_", format "FILE_%d_" and index 2 give "DIR_0_FILE_2_".
std::u16string indexed(const std::u16string& prefix, const char16_t* format, std::size_t index)
{
    return prefix + relay::indexedKey(format, index);
}

class Writer
{
public:
    Writer(const std::u16string& prefix, CPackageBlk& package)
        : m_prefix(prefix)
        , m_package(package)
    { }
    // The key in a buffer kept from item to item: a listing writes
    // hundreds of thousands of them.
    const char16_t* key(const char16_t* name)
    {
        // The prefix stays in the buffer; only the name is replaced.
        if (m_key.size() < m_prefix.size())
            m_key.assign(m_prefix);
        // Cutting back to the prefix drops the previous name: "DIR_0_hHandle" becomes "DIR_0_",
        // then "DIR_0_strName". The returned pointer is good only until the next call.
        m_key.resize(m_prefix.size());
        m_key.append(name);
        return m_key.c_str();
    }
    void text(const char16_t* name, const std::u16string& value) { m_package.Add(key(name), value.c_str()); }
    void i32(const char16_t* name, std::int32_t value) { m_package.Add(key(name), int(value)); }
    void u32(const char16_t* name, std::uint32_t value) { m_package.Add(key(name), (unsigned int)value); }
    void u64(const char16_t* name, std::uint64_t value) { m_package.Add(key(name), (unsigned long long)value); }
    // A block goes out as a temporary-file item and is released here.
    void block(const char16_t* name, DataBlock& data, std::int64_t size)
    {
        if (size > 0 && data && !data->empty()) {
            // The smaller length wins, so a size beyond the buffer does not read past its end: 60
            // bytes held with a size of 100 sends 60.
            const std::size_t n = std::min<std::size_t>(data->size(), static_cast<std::size_t>(size));
            m_package.AddTempFile(key(name), data->data(), static_cast<DWORD>(n));
        }
        // Runs even when nothing was sent. It drops this object's share; another holder of the
        // block keeps it alive.
        data.reset();
    }

private:
    const std::u16string& m_prefix;
    CPackageBlk& m_package;
    std::u16string m_key;
};

class Reader
{
public:
    Reader(const std::u16string& prefix, CUnpackageBlk& package)
        : m_prefix(prefix)
        , m_package(package)
    { }
    bool has(const char16_t* name)
    {
        void* data = nullptr;
        DWORD length = 0;
        return m_package.GetData((m_prefix + name).c_str(), data, length);
    }
    void text(const char16_t* name, std::u16string& out)
    {
        void* data = nullptr;
        DWORD length = 0;
        if (!m_package.GetData((m_prefix + name).c_str(), data, length))
            return;
        const auto* b = static_cast<const unsigned char*>(data);
        std::u16string value;
        // Reads little-endian UTF-16 up to the first zero unit or the end of the data, and ignores
        // an odd last byte: 41 00 42 00 00 00 gives "AB".
        for (DWORD i = 0; i + 1 < length; i += 2) {
            const char16_t unit = static_cast<char16_t>(b[i] | b[i + 1] << 8);
            if (unit == 0)
                break;
            value.push_back(unit);
        }
        out = std::move(value);
    }
    template<typename T>
    void fixed(const char16_t* name, T& out)
    {
        void* data = nullptr;
        DWORD length = 0;
        // The length must match exactly: a 4-byte item is not widened into an 8-byte field, which
        // then keeps its value.
        if (!m_package.GetData((m_prefix + name).c_str(), data, length) || length != sizeof(T))
            return;
        const auto* b = static_cast<const unsigned char*>(data);
        std::uint64_t v = 0;
        // Builds the value from the low byte up, whatever the host's byte order or the data's
        // alignment: 01 02 00 00 gives 0x0201, or 513.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= std::uint64_t(b[i]) << (8 * i);
        out = static_cast<T>(v);
    }
    // An object that holds a block keeps it; a zero length clears it.
    void block(const char16_t* name, DataBlock& out)
    {
        void* data = nullptr;
        DWORD length = 0;
        if (!m_package.GetTempFileData((m_prefix + name).c_str(), data, length))
            return;
        if (!out) {
            if (length > 0 && data) {
                const auto* b = static_cast<const std::uint8_t*>(data);
                // Copied, because the source block is freed below in temp-file mode.
                out = std::make_shared<std::vector<std::uint8_t>>(b, b + length);
            }
        }
        // In temp-file mode the reader hands out a heap block of its own.
        if (m_package.IsEnableTemplate() && data)
            std::free(data);
    }

private:
    // Held by reference, as in Writer: the string must outlive the reader, which is why unpack
    // keeps its child prefixes in named locals.
    const std::u16string& m_prefix;
    CUnpackageBlk& m_package;
};

} // namespace

// Packing uses up the blocks: pData and pExtraData are empty afterwards, so a second call on the
// same object sends the fields without their data. Children are packed depth first under their own
// prefixes.
void ME_FMOBJ::PackData(const std::u16string& prefix, CPackageBlk& package, bool withChildren)
{
    Writer w(prefix, package);
    w.text(u"hHandle", hHandle);
    w.text(u"strName", strName);
    w.text(u"strHandsetName", strHandsetName);
    w.i32(u"objType", objType);
    w.i32(u"tDate", tDate);
    w.u32(u"dwPermission", dwPermission);
    // Sizes past 2147483647 are capped here; the full size goes out as nFileSize64 at the end.
    w.i32(u"nFileSize", static_cast<std::int32_t>(std::min<std::int64_t>(nFileSize, INT32_MAX)));
    w.block(u"pData", pData, nFileSize);
    w.text(u"sDataFilePath", sDataFilePath);
    w.i32(u"nExtraSize", nExtraSize);
    w.block(u"pExtraData", pExtraData, nExtraSize);
    w.i32(u"dwDirModule", dwDirModule);
    w.u64(u"dwAllowFilType", dwAllowFilType);
    if (withChildren) {
        std::size_t index = 0;
        // The index moves only for non-null entries, so the keys have no gaps. The count below is
        // the list's size and is higher when the list holds nulls; unpack stops at the first
        // missing key.
        for (const auto& folder : folders)
            if (folder)
                folder->PackData(indexed(prefix, u"DIR_%d_", index++), package, true);
        w.i32(u"DIR_COUNT", static_cast<std::int32_t>(folders.size()));
        index = 0;
        for (const auto& file : files)
            if (file)
                file->PackData(indexed(prefix, u"FILE_%d_", index++), package, true);
        w.i32(u"FILE_COUNT", static_cast<std::int32_t>(files.size()));
    }
    w.u64(u"dwDiskSpace", dwDiskSpace);
    w.u64(u"dwDiskFreeSpace", dwDiskFreeSpace);
    w.u32(u"dwCheckFlag", dwCheckFlag);
    w.i32(u"nMaxContentsObj", nMaxContentsObj);
    for (std::size_t i = 0; i < allowedKinds.size(); ++i)
        package.Add(indexed(prefix, u"ALLOW_FILE_%d", i).c_str(), allowedKinds[i].c_str());
    w.i32(u"ALLOW_FILE_COUNT", static_cast<std::int32_t>(allowedKinds.size()));
    w.i32(u"nMaxFolderNameCLen", nMaxFolderNameCLen);
    w.i32(u"nMaxFolderNameWLen", nMaxFolderNameWLen);
    w.i32(u"nMaxULMultiSelObj", nMaxULMultiSelObj);
    w.i32(u"nMaxDLMultiSelObj", nMaxDLMultiSelObj);
    w.u32(u"pvExtra", pvExtra);
    w.text(u"strFileExtraParam", strFileExtraParam);
    w.i32(u"tmPlayTime", tmPlayTime);
    w.text(u"sArtist", sArtist);
    w.text(u"sTitle", sTitle);
    w.text(u"sAlbum", sAlbum);
    w.text(u"sGenre", sGenre);
    w.text(u"sComposer", sComposer);
    w.text(u"sProvider", sProvider);
    w.text(u"sNote", sNote);
    w.i32(u"nYear", nYear);
    w.i32(u"nPLObjs", nPLObjs);
    w.u32(u"dwDevice", dwDevice);
    w.text(u"sFilePath", sFilePath);
    w.u64(u"nFileSize64", static_cast<std::uint64_t>(nFileSize));
}

void ME_FMOBJ::UnpackData(const std::u16string& prefix, CUnpackageBlk& package, bool withChildren)
{
    unpack(prefix, package, withChildren, 0);
}

void ME_FMOBJ::unpack(const std::u16string& prefix, CUnpackageBlk& package, bool withChildren, int depth)
{
    Reader r(prefix, package);
    r.text(u"hHandle", hHandle);
    r.text(u"strName", strName);
    r.text(u"strHandsetName", strHandsetName);
    r.fixed(u"objType", objType);
    r.fixed(u"tDate", tDate);
    r.fixed(u"dwPermission", dwPermission);
    std::int32_t size32 = static_cast<std::int32_t>(std::min<std::int64_t>(nFileSize, INT32_MAX));
    r.fixed(u"nFileSize", size32);
    // The 64-bit item, when present, must be read after this to win: a file of 3221225472 bytes
    // first arrives as 2147483647 and then gets its full size.
    nFileSize = size32;
    r.fixed(u"nFileSize64", nFileSize);
    r.block(u"pData", pData);
    r.text(u"sDataFilePath", sDataFilePath);
    r.fixed(u"nExtraSize", nExtraSize);
    r.block(u"pExtraData", pExtraData);
    r.fixed(u"dwDirModule", dwDirModule);
    r.fixed(u"dwAllowFilType", dwAllowFilType);
    if (withChildren) {
        // Cleared even if the package has no counts, so old children do not mix with the unpacked
        // ones.
        folders.clear();
        files.clear();
        const auto children = [&](const char16_t* countKey, const char16_t* format, auto& list) {
            std::int32_t count = 0;
            r.fixed(countKey, count);
            // The depth test bounds a recursion that the package's content drives: the top object
            // is depth 0, and an object at depth 64 gets no children. A negative count skips the
            // loop.
            for (std::int32_t i = 0; i < count && depth < kMaxDepth; ++i) {
                const std::u16string childPrefix = indexed(prefix, format, static_cast<std::size_t>(i));
                Reader child(childPrefix, package);
                // PackData writes objType for each object, so its absence marks the end, and an
                // oversized count costs one failed lookup rather than a long loop.
                if (!child.has(u"objType"))
                    break;
                auto object = std::make_shared<ME_FMOBJ>();
                object->unpack(childPrefix, package, true, depth + 1);
                // The link holds only while this object stays alive at the same address.
                object->parent = this;
                // Inserting at the front reverses the order: items 0, 1, 2 end up as 2, 1, 0.
                list.insert(list.begin(), std::move(object));
            }
        };
        children(u"DIR_COUNT", u"DIR_%d_", folders);
        children(u"FILE_COUNT", u"FILE_%d_", files);
    }
    r.fixed(u"dwDiskSpace", dwDiskSpace);
    r.fixed(u"dwDiskFreeSpace", dwDiskFreeSpace);
    r.fixed(u"dwCheckFlag", dwCheckFlag);
    r.fixed(u"nMaxContentsObj", nMaxContentsObj);
    // -1 tells a missing count from a count of 0: the first keeps the current list, the second
    // empties it.
    std::int32_t kinds = -1;
    r.fixed(u"ALLOW_FILE_COUNT", kinds);
    if (kinds >= 0) {
        allowedKinds.clear();
        for (std::int32_t i = 0; i < kinds; ++i) {
            const std::u16string key = indexed(prefix, u"ALLOW_FILE_%d", static_cast<std::size_t>(i));
            Reader kind(key, package);
            // The key is already complete, so the field name is empty here and in the read below.
            if (!kind.has(u""))
                break;
            std::u16string name;
            kind.text(u"", name);
            allowedKinds.insert(allowedKinds.begin(), std::move(name));
        }
    }
    r.fixed(u"nMaxFolderNameCLen", nMaxFolderNameCLen);
    r.fixed(u"nMaxFolderNameWLen", nMaxFolderNameWLen);
    r.fixed(u"nMaxULMultiSelObj", nMaxULMultiSelObj);
    r.fixed(u"nMaxDLMultiSelObj", nMaxDLMultiSelObj);
    r.fixed(u"pvExtra", pvExtra);
    r.text(u"strFileExtraParam", strFileExtraParam);
    r.fixed(u"tmPlayTime", tmPlayTime);
    r.text(u"sArtist", sArtist);
    r.text(u"sTitle", sTitle);
    r.text(u"sAlbum", sAlbum);
    r.text(u"sGenre", sGenre);
    r.text(u"sComposer", sComposer);
    r.text(u"sProvider", sProvider);
    r.text(u"sNote", sNote);
    r.fixed(u"nYear", nYear);
    r.fixed(u"nPLObjs", nPLObjs);
    r.fixed(u"dwDevice", dwDevice);
    r.text(u"sFilePath", sFilePath);
}

// Appends to names without clearing it. The order follows the table: mask 0x200100, bits 8 and 21,
// gives "RNG" before "MID". Bits with no entry, such as 4, add nothing.
void GetAllowedExtensions(std::uint64_t mask, std::vector<std::u16string>& names)
{
    for (const Kind& kind : kKinds)
        if (mask & (std::uint64_t(1) << kind.bit))
            names.emplace_back(kind.name);
}

} // namespace engine
