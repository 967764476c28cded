/*
 * Takes picture or animation bytes out of four editor file kinds and writes the scrambled header
 * that XPE and XAN start with. ReadEditorPicture picks a reader by format code, while
 * ReadEditorAnimation tells its two kinds apart by the first word and must read past the preview
 * to reach the GIF. Reading runs strictly forward through one CArchive, so each step relies on the
 * one before having consumed exactly its own bytes. GIFFileFmAniDataFile puts the extracted GIF
 * into a file of its own.
 */
#include "datamodel/EditorFiles.h"

#include "compat/mfc/CFile.h"
#include "compat/win/Bytes.h"
#include "sdk/QueueNameCodec.h"
#include "sdk/SystemHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

// Not secrets: they only mark the files as the editors' own.
constexpr char kXpeKey[] = "TintWork";
constexpr char kXanKey[] = "MotnSmth";
constexpr int kHeadSize = static_cast<int>(sizeof(EDITOR_FILE_HEAD));
constexpr int kArchiveBuffer = 10240;

// What sets XPE and XAN apart in checkHead and saveHead: the type mark, the tool text and the
// codec key.
struct HeadKind
{
    const char* type;
    const char* tool;
    const char* key;
};

constexpr HeadKind kXpe = {"XPE", kXpeToolText, kXpeKey};
constexpr HeadKind kXan = {"XAN", kXanToolText, kXanKey};

// Returns the data size, which may be 0, or -1 for any rejection. Bytes read from the archive are
// not put back on failure, so a caller cannot try another kind on the same archive afterwards.
int checkHead(const HeadKind& kind, CArchive& ar, const BYTE* head, int headLen)
{
    if (headLen < 0 || headLen > kHeadSize || (headLen > 0 && head == nullptr))
        return -1;
    CFile* file = ar.GetFile();
    if (file == nullptr || file->GetLength() <= static_cast<ULONGLONG>(kHeadSize))
        return -1;
    BYTE scrambled[kHeadSize];
    if (headLen > 0)
        std::memcpy(scrambled, head, static_cast<std::size_t>(headLen));
    // Completes the block behind the caller's bytes: with headLen 4, another 44 are read. The
    // header is scrambled as a whole, so nothing in it can be tested before all 48 bytes are
    // there.
    if (!ar.ReadExact(scrambled + headLen, static_cast<UINT>(kHeadSize - headLen)))
        return -1;
    const auto decode = reinterpret_cast<DecodeValueProc>(GetDecodeValue());
    if (decode == nullptr)
        return -1;
    EDITOR_FILE_HEAD plain{};
    if (!decode(kind.key, reinterpret_cast<const char*>(scrambled), kHeadSize, &plain))
        return -1;
    // Four bytes take in the closing NUL, so a longer type that merely starts with the same
    // letters fails.
    if (std::memcmp(plain.szType, kind.type, 4) != 0)
        return -1;
    if (plain.dwVersion != kEditorHeadVersion && plain.dwVersion != kEditorHeadVersionOld)
        return -1;
    // strcmp needs a NUL inside the 32 bytes, so a tool text that fills the field is refused
    // first.
    if (::strnlen(plain.szTool, sizeof plain.szTool) == sizeof plain.szTool
        || std::strcmp(plain.szTool, kind.tool) != 0)
        return -1;
    // The size is stored unsigned; one that does not fit the result is no header of ours.
    if (plain.dwDataSize > 0x7FFFFFFFu)
        return -1;
    return static_cast<int>(plain.dwDataSize);
}

bool saveHead(const HeadKind& kind, CArchive& ar, DWORD dataSize)
{
    const auto encode = reinterpret_cast<EncodeValueProc>(GetEncodeValue());
    if (encode == nullptr)
        return false;
    // The zeroed struct together with the copy limit of 31 bytes keeps szTool terminated, which
    // checkHead insists on.
    EDITOR_FILE_HEAD plain{};
    std::memcpy(plain.szType, kind.type, 4);
    plain.dwVersion = kEditorHeadVersion;
    std::memcpy(plain.szTool, kind.tool, std::min(std::strlen(kind.tool), sizeof plain.szTool - 1));
    plain.dwDataSize = dataSize;
    // checkHead does not look at this word, so its value has no effect on acceptance.
    plain.dwRandom = static_cast<DWORD>(GetRandom());
    char scrambled[kHeadSize];
    if (!encode(kind.key, &plain, kHeadSize, scrambled))
        return false;
    ar.Write(scrambled, kHeadSize);
    return !ar.Failed();
}

// A u32 length and that many bytes. A length above what the file holds is
// refused before anything is allocated; zero gives an empty block.
bool readBlock(CArchive& ar, std::vector<std::uint8_t>& out)
{
    out.clear();
    DWORD length = 0;
    ar >> length;
    if (ar.Failed())
        return false;
    if (length == 0)
        return true;
    // The bound is the length of the whole file. A block that passes it but runs beyond the
    // remaining bytes fails in ReadExact, and out is emptied again.
    if (length > ar.GetFile()->GetLength())
        return false;
    out.resize(length);
    if (!ar.ReadExact(out.data(), length)) {
        out.clear();
        return false;
    }
    return true;
}

bool readToolText(CArchive& ar, const char16_t* expected)
{
    std::u16string text;
    return ar.ReadString16(text) && text == expected;
}

// An early lower bound only: the MDF text has 18 characters, so the file must exceed 26 bytes. The
// reads that follow still check their own lengths.
bool longerThanTool(CFile& file, const char16_t* tool)
{
    return file.GetLength() > std::char_traits<char16_t>::length(tool) + 8;
}

// A packed device-independent bitmap (header, colour table, bits) made into
// a BMP file by putting the file header in front; false when its header does
// not fit the bytes.
bool bmpFromPackedDib(const std::vector<std::uint8_t>& dib, std::vector<std::uint8_t>& bmp)
{
    // Sizes are kept in 64 bits so that a huge colour count from the header cannot wrap and slip
    // under the size check below.
    const std::uint64_t size = dib.size();
    if (size < 12)
        return false;
    const std::uint32_t headerSize = compat::getLe32(dib);
    std::uint64_t tableBytes = 0;
    // The 12-byte header has its bit count at offset 10 and three-byte colour entries; the longer
    // headers use offset 14 and four bytes an entry.
    if (headerSize == 12) {
        const unsigned bits = compat::getLe16(dib, 10);
        tableBytes = bits <= 8 ? (std::uint64_t{1} << bits) * 3 : 0;
    } else if (headerSize >= 40 && headerSize <= size) {
        const unsigned bits = compat::getLe16(dib, 14);
        const std::uint32_t compression = compat::getLe32(dib, 16);
        const std::uint32_t used = compat::getLe32(dib, 32);
        // A stored count of 0 means the full table for depths up to 8 bits, and no table above
        // that.
        const std::uint64_t colours = used != 0 ? used : (bits <= 8 ? std::uint64_t{1} << bits : 0);
        tableBytes = colours * 4;
        // Only the 40-byte header has its colour masks behind it, three or four words by
        // compression; larger headers hold them inside and need nothing added.
        if (headerSize == 40 && (compression == 3 || compression == 6))
            tableBytes += compression == 3 ? 12 : 16;
    } else {
        return false;
    }
    // With a 40-byte header, 8 bits and a count of 0, the table takes 256 * 4 = 1024 bytes and the
    // bits start at 1064. The file header's 14 bytes make that 1078 in the BMP.
    const std::uint64_t bitsOffset = headerSize + tableBytes;
    if (bitsOffset >= size)
        return false;
    bmp.clear();
    bmp.reserve(dib.size() + 14);
    bmp.push_back('B');
    bmp.push_back('M');
    compat::appendLe32(bmp, static_cast<std::uint32_t>(size + 14));
    compat::appendLe32(bmp, 0);
    compat::appendLe32(bmp, static_cast<std::uint32_t>(bitsOffset + 14));
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    return true;
}

bool readMdf(CFile& file, EditorPicture& out)
{
    if (!longerThanTool(file, kMdfToolText))
        return false;
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    DWORD version = 0;
    ar >> version;
    if (ar.Failed() || (version != kEditorFileVersion7 && version != kEditorFileVersion8))
        return false;
    if (!readToolText(ar, kMdfToolText))
        return false;
    std::vector<std::uint8_t> block;
    if (!readBlock(ar, block) || block.empty())
        return false;
    // Version 8 holds a PNG that is passed on as it is; version 7 holds a packed bitmap that still
    // lacks its file header.
    if (version == kEditorFileVersion8) {
        out.format = CXIMAGE_FORMAT_PNG;
        out.bytes = std::move(block);
        return true;
    }
    out.format = CXIMAGE_FORMAT_BMP;
    return bmpFromPackedDib(block, out.bytes);
}

bool readAnfHead(CArchive& ar)
{
    DWORD version = 0;
    ar >> version;
    return !ar.Failed() && version == kEditorFileVersion8 && readToolText(ar, kAnfToolText);
}

bool readAnf(CFile& file, EditorPicture& out)
{
    if (!longerThanTool(file, kAnfToolText))
        return false;
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    if (!readAnfHead(ar))
        return false;
    out.format = CXIMAGE_FORMAT_PNG;
    // Only the preview block is read; the animation behind it is left to ReadEditorAnimation.
    return readBlock(ar, out.bytes) && !out.bytes.empty();
}

bool readXpeOrXan(CFile& file, const HeadKind& kind, EditorPicture& out)
{
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    const int size = checkHead(kind, ar, nullptr, 0);
    // Covers both the -1 of a bad header and a valid header with no picture, and bounds the size
    // before memory is taken for it.
    if (size < 1 || static_cast<ULONGLONG>(size) > file.GetLength())
        return false;
    out.format = CXIMAGE_FORMAT_PNG;
    out.bytes.resize(static_cast<std::size_t>(size));
    if (!ar.ReadExact(out.bytes.data(), static_cast<UINT>(size))) {
        out.bytes.clear();
        return false;
    }
    return true;
}

} // namespace

int CheckFormatXPE(CArchive& ar, const BYTE* pHead, int nHeadLen)
{
    return checkHead(kXpe, ar, pHead, nHeadLen);
}

int CheckFormatXAN(CArchive& ar, const BYTE* pHead, int nHeadLen)
{
    return checkHead(kXan, ar, pHead, nHeadLen);
}

bool SaveHeadFormatXPE(CArchive& ar, DWORD dwDataSize)
{
    return saveHead(kXpe, ar, dwDataSize);
}

bool SaveHeadFormatXAN(CArchive& ar, DWORD dwDataSize)
{
    return saveHead(kXan, ar, dwDataSize);
}

bool ReadEditorPicture(CFile& file, std::int32_t format, EditorPicture& out)
{
    out = EditorPicture{};
    bool read = false;
    switch (format) {
    case CXIMAGE_FORMAT_MDF:
        read = readMdf(file, out);
        break;
    case CXIMAGE_FORMAT_ANF:
        read = readAnf(file, out);
        break;
    case CXIMAGE_FORMAT_XPE:
        read = readXpeOrXan(file, kXpe, out);
        break;
    case CXIMAGE_FORMAT_XAN:
        read = readXpeOrXan(file, kXan, out);
        break;
    default:
        break;
    }
    // A reader may have set the format or some bytes before it failed; the reset keeps these from
    // the caller.
    if (!read)
        out = EditorPicture{};
    return read;
}

bool ReadEditorPicture(const char16_t* path, std::int32_t format, EditorPicture& out)
{
    out = EditorPicture{};
    CFile file;
    if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    return ReadEditorPicture(file, format, out);
}

bool ReadEditorAnimation(CFile& file, std::vector<std::uint8_t>& gif)
{
    gif.clear();
    if (!longerThanTool(file, kAnfToolText))
        return false;
    // Expects the file to stand at its start, since the first word decides the kind.
    CArchive ar(&file, CArchive::load, kArchiveBuffer);
    BYTE first[4];
    if (!ar.ReadExact(first, 4))
        return false;
    std::vector<std::uint8_t> preview;
    if (compat::getLe32(first) == kEditorFileVersion8) {
        if (!readToolText(ar, kAnfToolText) || !readBlock(ar, preview))
            return false;
    } else {
        // The four bytes already taken are the start of the scrambled header, so they are handed
        // on. Unlike the picture reader, this one accepts a size of 0, because a file without a
        // preview can still have an animation.
        const int size = CheckFormatXAN(ar, first, 4);
        if (size < 0 || static_cast<ULONGLONG>(size) > file.GetLength())
            return false;
        preview.resize(static_cast<std::size_t>(size));
        if (size > 0 && !ar.ReadExact(preview.data(), static_cast<UINT>(size)))
            return false;
    }
    // Both kinds meet here, with the archive just behind the preview. A stored length of 0
    // succeeds and leaves gif empty.
    return readBlock(ar, gif);
}

BOOL GIFFileFmAniDataFile(const CxString& strSrc, const CxString& strDest)
{
    CFile source;
    if (!source.Open(static_cast<const char16_t*>(strSrc), CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    std::vector<std::uint8_t> gif;
    // The source is read completely before the target is opened, so a rejected file leaves an
    // existing target untouched.
    if (!ReadEditorAnimation(source, gif))
        return FALSE;
    // Closed before the target opens, as its deny-write sharing would otherwise block a
    // destination that is the same file.
    source.Close();
    // Nothing to write counts as success, and no target file is created.
    if (gif.empty())
        return TRUE;
    CFile target;
    if (!target.Open(static_cast<const char16_t*>(strDest),
            CFile::modeCreate | CFile::modeWrite | CFile::modeReplace | CFile::shareExclusive))
        return FALSE;
    if (!target.Write(gif.data(), static_cast<UINT>(gif.size()))) {
        target.Abort();
        return FALSE;
    }
    // A failing close also counts as a failed write.
    return target.Close() ? TRUE : FALSE;
}
