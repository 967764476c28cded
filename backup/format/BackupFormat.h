// The backup file's byte format (".mbk"): a 12-byte header, the information
// record, then sections of records of tagged elements. Inside a backup file
// every number is little-endian; the bookmark records and section also come
// in network byte order, the form of the phone's own bookmark file.
//
// Writers append to a byte vector; parsers read a span that holds the item
// and check every length against the bytes left before using it, so a
// damaged or hostile file never reads outside its bytes. An unexpected tag
// fails the item. Pure functions (the picture hooks aside); any thread.
#pragma once

#include "datamodel/CCalendarInfo.h"
#include "datamodel/CPersonalInfo.h"
#include "datamodel/CSmContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace safekeep {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline constexpr std::uint16_t kMagic = 0xFAF3;
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
// The most UTF-8 a text element carries: its u16 length counts the 3-byte head.
inline constexpr std::size_t kMaxTextBytes = 65532;

// Module mask: the information record, the select pages, "LastBackupOption".
enum ModuleBit : std::uint32_t {
    kModuleContacts = 1,
    kModuleCalendar = 2,
    kModuleFiles = 4,
    kModuleMessages = 8,
    kModuleBookmarks = 16,
};

enum Tag : std::uint8_t {
    kTagInfo = 0x11,
    kTagNote = 0xA0,
    kTagTime = 0xA1,
    kTagMask = 0xA2,
    kTagContacts = 0x20,
    kTagContact = 0x21,
    kTagContactField = 0x29,
    kTagCalendar = 0x40,
    kTagEvent = 0x41,
    kTagFiles = 0x60,
    kTagFile = 0x61,
    kTagMessages = 0x80,
    kTagMessage = 0x81,
    kTagBookmarks = 0xB0,
    kTagBookmark = 0xB1,
};

// Head sizes: tag and length field.
inline constexpr std::size_t kHead16 = 3;
inline constexpr std::size_t kHead32 = 5;
inline constexpr std::size_t kHead64 = 9;

// ---- elements ------------------------------------------------------------

void putU16(Bytes& out, std::uint8_t tag, std::uint16_t value, bool bigEndian = false);
void putU32(Bytes& out, std::uint8_t tag, std::uint32_t value, bool bigEndian = false);
// UTF-8 of text; longer than maxBytes is cut at a character boundary (and
// logged). The element's length.
std::size_t putText(Bytes& out, std::uint8_t tag, std::u16string_view text, bool bigEndian = false,
    std::size_t maxBytes = kMaxTextBytes);
// Raw UTF-8 bytes, kept as they are (bookmarks travel unchanged); at most
// kMaxTextBytes are written.
void putTextBytes(Bytes& out, std::uint8_t tag, std::string_view utf8, bool bigEndian = false);
// Nothing at all for no bytes.
void putBlob(Bytes& out, std::uint8_t tag, ByteSpan bytes, bool bigEndian = false);
// The head of a blob64 element of size bytes; the bytes follow it.
void putBlob64Head(Bytes& out, std::uint8_t tag, std::uint64_t size);

// UTF-16 to UTF-8 cut to at most maxBytes without splitting a character.
std::string toUtf8Cut(std::u16string_view text, std::size_t maxBytes);
// A text element's length for text.
std::size_t textElementLength(std::u16string_view text, std::size_t maxBytes = kMaxTextBytes);

enum class Form { U16, U32, Text, Blob, Blob64 };

struct Element
{
    std::uint8_t tag = 0;
    std::uint64_t length = 0; // the whole element, head included
    std::uint32_t number = 0; // U16 and U32
    ByteSpan value; // Text and blob bytes, inside the parsed span
};

// Reads one element of form at pos; every length is checked against the
// span (u16 elements must be 5 long, u32 elements 7). Steps pos past it.
std::optional<Element> readElement(ByteSpan bytes, std::size_t& pos, Form form, bool bigEndian = false);

std::u16string textOf(const Element& element);

// ---- header and information record --------------------------------------

struct BackupHeader
{
    std::uint16_t magic = kMagic;
    std::uint16_t version = kVersion;
    std::uint64_t fileSize = 0;
};

Bytes headerBytes(std::uint64_t fileSize);
// The three fields, unchecked; nothing when fewer than 12 bytes.
std::optional<BackupHeader> parseHeader(ByteSpan bytes);

struct BackupInfo
{
    std::uint32_t time = 0;
    std::uint32_t mask = 0;
    std::u16string note;
};

// Written 0xA1, 0xA2, 0xA0; the note is cut so the u16 length holds it.
Bytes infoRecord(const BackupInfo& info);
// Elements in any order; length the record's length. Nothing when damaged.
std::optional<BackupInfo> parseInfo(ByteSpan bytes, std::size_t* length = nullptr);

// ---- contacts ------------------------------------------------------------

// The bytes of a picture file; nothing when it cannot be read.
using PictureReader = std::function<std::optional<Bytes>(const std::u16string& path)>;
// Where a parsed picture goes: the value the field gets (a file's path);
// empty keeps the stored file name.
using PictureWriter = std::function<std::u16string(ByteSpan picture, const std::u16string& storedName)>;

// Reads the file at a PC path (UTF-16): the default picture reader.
std::optional<Bytes> readPictureFile(const std::u16string& path);

// One contact record 0x21 with its field records. A picture field whose file
// reads carries its bytes and only its file name as value.
void putContact(Bytes& out, const CPersonalInfo& contact, const PictureReader& pictures = readPictureFile);
// The record's length, or nothing when it is damaged.
std::optional<std::uint64_t> parseContact(
    ByteSpan bytes, CPersonalInfo& contact, const PictureWriter& pictures = nullptr);

// ---- calendar ------------------------------------------------------------

// The event's own recurrence rule text, kept after the record's fixed
// fields; written only for an event that has one.
inline constexpr std::uint8_t kTagEventRule = 0x60;

// False (nothing written) for an empty event.
bool putEvent(Bytes& out, const CCalendarInfo& event);
std::optional<std::uint64_t> parseEvent(ByteSpan bytes, CCalendarInfo& event);

// ---- messages ------------------------------------------------------------

// False (nothing written) for an empty message.
bool putMessage(Bytes& out, const CSmContext& message);
std::optional<std::uint64_t> parseMessage(ByteSpan bytes, CSmContext& message);

// ---- files ---------------------------------------------------------------

struct FileEntry
{
    std::uint16_t objType = 0; // 1 file, 2 folder
    std::u16string path; // on the phone
    std::u16string name;
    std::u16string handsetName;
    std::uint32_t permission = 0;
    std::uint32_t date = 0;
    bool hasContent = false;
    ByteSpan content; // parsed: inside the parsed span
};

// A file record's length with a content of size bytes (files only).
std::uint64_t fileRecordLength(const FileEntry& entry, std::uint64_t size);
// The record up to its content: everything for a folder, for a file the
// elements and the content's blob64 head; size bytes of content follow.
Bytes fileRecordHead(const FileEntry& entry, std::uint64_t size);
std::optional<std::uint64_t> parseFileRecord(ByteSpan bytes, FileEntry& entry);
// The storage roots themselves ("/sdcard", "/mnt/sdcard", any case).
bool isStorageRootPath(std::u16string_view path);
// An absolute phone path of plain names: no "." or ".." parts, no empty
// parts, no backslash, no NUL.
bool isPlainPhonePath(std::u16string_view path);
// True when path is a plain path strictly below one of roots.
bool isBelowRoot(std::u16string_view path, const std::vector<std::u16string>& roots);

// ---- bookmarks -----------------------------------------------------------

struct BookmarkRecord
{
    std::uint32_t number = 0;
    std::string first; // UTF-8 as stored
    std::string second;
    Bytes data;

    bool operator==(const BookmarkRecord&) const = default;
};

void putBookmark(Bytes& out, const BookmarkRecord& record, bool bigEndian);
std::uint64_t bookmarkLength(const BookmarkRecord& record);
Bytes bookmarkSection(const std::vector<BookmarkRecord>& records, bool bigEndian);
// The section's records; length the section's length. Nothing when the
// section head is damaged; a damaged record ends the records kept.
std::optional<std::vector<BookmarkRecord>> parseBookmarkSection(
    ByteSpan bytes, bool bigEndian, std::size_t* length = nullptr, bool* damaged = nullptr);

// ---- sections and the whole file -----------------------------------------

// The head of a section of tag with body bytes after it (0x60 has a u64 length).
Bytes sectionHead(std::uint8_t tag, std::uint64_t bodySize);

struct ParsedBackup
{
    BackupHeader header;
    BackupInfo info;
    std::vector<CPersonalInfo> contacts;
    std::vector<CCalendarInfo> events;
    std::vector<CSmContext> messages;
    std::vector<FileEntry> files;
    std::vector<BookmarkRecord> bookmarks;
    ByteSpan bookmarkSection; // as it lies in the file
    std::uint32_t sections = 0; // module bits of the sections found
    std::uint32_t whole = 0; // module bits of the sections read to their end
};

enum class ParseResult {
    Complete,
    Damaged, // stopped at a damaged item: only the complete records before it are kept
    Refused, // nothing usable: "Unable to load up the backup file."
};

// Header, information record, then the sections in any order, by the
// header's lengths. A repeated or unknown section, a length past the end or
// a damaged record stops the parse. Storage roots themselves are dropped.
ParseResult parseBackup(ByteSpan file, ParsedBackup& parsed, const PictureWriter& pictures = nullptr);

} // namespace safekeep
