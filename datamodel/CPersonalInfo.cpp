/*
 * Keeps one contact record: a name, a few numbers and a list of typed fields, with searches,
 * checksums and two ways to store it. Copies share the field list until one of them changes it, so
 * reads go through fields() and writes through ownFields(), which first makes the list private. A
 * pointer lent to a caller marks the record, and later copies then get their own list. WriteTo and
 * ReadFrom handle a binary image, PackData and UnpackData named items; each pair must change
 * together.
 */
#include "datamodel/CPersonalInfo.h"

#include "compat/win/TextCodec.h"
#include "datamodel/Checksums.h"
#include "datamodel/PhoneChars.h"
#include "datamodel/RawImage.h"
#include "datamodel/RecordItems.h"
#include "sdk/PathHelpers.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Written to the image and the package. ReadFrom refuses an image with another value, while
// UnpackData does not look at it.
constexpr DWORD kRecordVersion = 0x1212;

// Name-like fields tried in order when the record has no name.
constexpr CINFO_TYPE kDisplayNameTypes[]
    = {0x070A, 0x0700, 0x0701, 0x0702, 0x2001, 0x2002, 0x0703, 0x0707, 0xFE10, 0xFE13, 0xFE16, 0x2003};

// Null and the empty text count as equal.
bool sameText(const char16_t* a, const char16_t* b)
{
    return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

// The bytes that stand for a picture file in the checksum: the whole file up
// to 1024 bytes, else its head, middle and tail. Nothing when it cannot be read.
std::optional<DWORD> pictureCrc(const char16_t* path)
{
    // The path comes with the record, from the phone or a file: only a
    // regular file is read, so a pipe or device can never stall the checksum.
    const std::filesystem::path file8(compat::utf16ToUtf8(path));
    // With an error code the check reports a missing or unreadable path as false instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file8, ec))
        return std::nullopt;
    std::ifstream file(file8, std::ios::binary);
    if (!file)
        return std::nullopt;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0)
        return std::nullopt;
    struct Piece
    {
        std::streamoff at;
        std::streamoff bytes;
    };
    // For 4096 bytes the pieces start at 0, 1792 and 3840 and hold 256 + 512 + 256 = 1024 bytes.
    // Above 1024 bytes they never overlap: at 1025 they start at 0, 256 and 769. A change between
    // the pieces does not show in the checksum.
    std::vector<Piece> pieces;
    if (length <= 1024)
        pieces = {{0, length}};
    else
        pieces = {{0, 256}, {length / 2 - 256, 512}, {length - 256, 256}};
    DWORD crc = 0;
    std::vector<char> buffer;
    for (const Piece& piece : pieces) {
        buffer.resize(std::size_t(piece.bytes));
        file.seekg(piece.at);
        // An empty file has one piece of 0 bytes, which needs no read.
        if (piece.bytes && !file.read(buffer.data(), piece.bytes))
            return std::nullopt;
        // The running value is fed back in, so the order of the pieces counts.
        crc = UpdateCRC32(crc, buffer.data(), unsigned(buffer.size()));
    }
    return crc;
}

// Puts a heap copy of at most most units of text (null: the empty text) in
// slot; the empty text takes no memory. 0, and slot unchanged, when memory
// runs out.
int keepText(std::unique_ptr<char16_t[]>& slot, const char16_t* text, std::size_t most)
{
    const std::size_t n = text ? std::min<std::size_t>(compat::utf16Length(text), most) : 0;
    if (n == 0) {
        slot.reset();
        return 1;
    }
    std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[n + 1]);
    if (!copy)
        return 0;
    // The old text is released after this copy, so text may point into the slot itself.
    std::copy(text, text + n, copy.get());
    copy[n] = 0;
    slot = std::move(copy);
    return 1;
}

bool isType(const CContactInfo& field, CINFO_TYPE type)
{
    return field.GetType() == type;
}

bool hasEmptyValue(const CContactInfo& field, CINFO_TYPE)
{
    return !*field.GetInfoString();
}

} // namespace

CPersonalInfo::CPersonalInfo() = default;

// A record that never had a field holds no list; it reads one shared empty list, so callers need
// no null check.
const CPersonalInfo::Fields& CPersonalInfo::fields() const
{
    static const Fields none;
    return m_fields ? *m_fields : none;
}

// Gives the list for writing: a new one when there is none, a private copy when others share it,
// else the one held. A copy puts the fields at new addresses, so find a field by index first and
// take its address from the list returned here.
CPersonalInfo::Fields& CPersonalInfo::ownFields()
{
    if (!m_fields)
        m_fields = std::make_shared<Fields>();
    else if (m_fields.use_count() != 1)
        m_fields = std::make_shared<Fields>(*m_fields);
    else
        // The last other holder may have let go on another thread: its
        // reads come before the writes that follow here.
        std::atomic_thread_fence(std::memory_order_acquire);
    return *m_fields;
}

CContactInfo* CPersonalInfo::lendField(std::size_t index)
{
    // The list must be private before its address goes out, or the caller would write into other
    // records too.
    CContactInfo* field = &ownFields()[index];
    m_bFieldsLent = true;
    return field;
}

// The default constructor has to run first, because operator= calls Empty(), which reads and
// resets the members.
CPersonalInfo::CPersonalInfo(const CPersonalInfo& other)
    : CPersonalInfo()
{
    *this = other;
}

CPersonalInfo::~CPersonalInfo()
{
    Empty();
}

int CPersonalInfo::SetName(const char16_t* name)
{
    // A longer name is cut to kMaxText units. When memory runs out the result is 0 and the old
    // name stays.
    return keepText(m_pszName, name, CContactInfo::kMaxText);
}

const char16_t* CPersonalInfo::GetDisplayName() const
{
    if (*GetName())
        return GetName();
    // The order of the types decides, not that of the fields: with 0x0701 stored before 0x070A,
    // the value of 0x070A is returned. Fields with an empty value are passed over.
    for (CINFO_TYPE type : kDisplayNameTypes) {
        for (const CContactInfo& field : fields()) {
            if (field.GetType() == type && *field.GetInfoString())
                return field.GetInfoString();
        }
    }
    return u"";
}

int CPersonalInfo::SetOutlookHandle(const char16_t* handle)
{
    // One unit less than the limit leaves room for the closing zero.
    return keepText(m_pszOutlookHandle, handle, kOutlookHandleUnits - 1);
}

void CPersonalInfo::SetAccountHandle(const CxString& handle)
{
    // Kept as an index because ownFields() may move the fields to a new list.
    const int at = findField(cinfo::kAccountHandle, 1, nullptr);
    CContactInfo* field = at >= 0 ? &ownFields()[std::size_t(at)] : nextField();
    // A full record has no room for a new field, and the handle is then dropped without a report.
    if (!field)
        return;
    if (at < 0)
        field->Set(cinfo::kAccountHandle, u"", u"", 0);
    field->SetInfoString(handle);
}

CxString CPersonalInfo::GetAccountHandle() const
{
    const int at = FindContactIndex(cinfo::kAccountHandle, 0);
    return at < 0 ? CxString() : CxString(fields()[std::size_t(at)].GetInfoString());
}

const char16_t* CPersonalInfo::GetNote() const
{
    const int at = FindContactIndex(cinfo::kNote, 0);
    return at < 0 ? u"" : fields()[std::size_t(at)].GetInfoString();
}

// Goes by position: the first field of the phone kind wins, and the default flag is not looked at.
// GetDefaultEmail works the same way.
const char16_t* CPersonalInfo::GetDefaultPhone() const
{
    for (const CContactInfo& field : fields()) {
        if (cinfo::kindOf(field.GetType()) == cinfo::kKindPhone)
            return field.GetInfoString();
    }
    return u"";
}

const char16_t* CPersonalInfo::GetDefaultEmail() const
{
    for (const CContactInfo& field : fields()) {
        if (cinfo::kindOf(field.GetType()) == cinfo::kKindEmail)
            return field.GetInfoString();
    }
    return u"";
}

const char16_t* CPersonalInfo::GetMobilePhone() const
{
    const int at = FindContactIndex(cinfo::kMobile, 0);
    // Without a mobile field this falls back to the first phone of whatever type, or to the empty
    // text.
    return at < 0 ? GetDefaultPhone() : fields()[std::size_t(at)].GetInfoString();
}

int CPersonalInfo::GetPhoneCount() const
{
    int count = 0;
    for (const CContactInfo& field : fields())
        count += field.IsPhoneType();
    return count;
}

int CPersonalInfo::GetTextCount() const
{
    // Counts what is not a phone, so pictures and account handles are included.
    return GetContactInfoCount() - GetPhoneCount();
}

const CContactInfo& CPersonalInfo::GetContactInfo(int index) const
{
    // Callers keep the index in range; a stray one reads an empty field, not memory.
    static const CContactInfo empty;
    return index >= 0 && index < GetContactInfoCount() ? fields()[std::size_t(index)] : empty;
}

int CPersonalInfo::Add(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId, int isDefault)
{
    // Phone values take the way through the character filter; the null asks for no particular set
    // of valid characters.
    if (cinfo::kindOf(type) == cinfo::kKindPhone)
        return AddPhone(type, value, label, nullptr, dataId, isDefault);
    return _Add(type, value, label, dataId, isDefault);
}

int CPersonalInfo::AddPhone(
    CINFO_TYPE type, const char16_t* value, const char16_t* label, const char16_t* valid, DWORD dataId, int isDefault)
{
    if (cinfo::kindOf(type) != cinfo::kKindPhone)
        return 0;
    char16_t filtered[CContactInfo::kMaxText + 1];
    sundrix::phone::filterInto(value, valid, CContactInfo::kMaxText + 1, filtered);
    // A null value stays null so that _Add refuses it; a number that the filter leaves empty is
    // refused there as well.
    return _Add(type, value ? filtered : nullptr, label, dataId, isDefault);
}

// Appends an empty field to the private list, or returns null when the record is full. Growing can
// move the list, so pointers to fields taken earlier must not be used afterwards.
CContactInfo* CPersonalInfo::nextField()
{
    const auto used = std::size_t(GetContactInfoCount());
    if (used >= std::size_t(kMaxFields))
        return nullptr;
    Fields& own = ownFields();
    // The room doubles from four fields but never passes the 120 a record may hold.
    if (used == own.capacity())
        own.reserve(std::min<std::size_t>(kMaxFields, std::max<std::size_t>(4, 2 * used)));
    return &own.emplace_back();
}

void CPersonalInfo::ReserveFields(std::size_t count)
{
    // Testing first avoids copying a shared list that already has the room.
    if (count > fields().capacity())
        ownFields().reserve(std::min<std::size_t>(count, kMaxFields));
}

CContactInfo* CPersonalInfo::Add(CINFO_TYPE type)
{
    CContactInfo* field = nextField();
    if (!field)
        return nullptr;
    field->Set(type, u"", u"", 0);
    // The caller fills the field through this pointer, perhaps after the record has been copied,
    // so later copies must not share the list.
    m_bFieldsLent = true;
    return field;
}

int CPersonalInfo::_Add(CINFO_TYPE type, const char16_t* value, const char16_t* label, DWORD dataId, int isDefault)
{
    // An empty value adds nothing and returns 0; Add(type) is the way to get an empty field.
    if (!value || !*value)
        return 0;
    // The value may be a text of one of this record's own fields: a move
    // of the fields keeps their texts in place, and shared fields are held
    // here while this record takes its own (a copy on another thread may
    // let go of them meanwhile).
    std::shared_ptr<const Fields> held;
    if (m_fields.use_count() > 1)
        held = m_fields;
    CContactInfo* field = nextField();
    if (!field)
        return 0;
    field->Set(type, value, label, dataId);
    // Phones and emails have at most one default added this way: when a second phone comes in as
    // default, the first loses the flag. Other kinds may carry several.
    if (isDefault) {
        field->AddFlags(CContactInfo::kDefaultFlag);
        const int kind = cinfo::kindOf(type);
        if (kind == cinfo::kKindPhone || kind == cinfo::kKindEmail) {
            // nextField() has already made the list private, so it can be written directly.
            Fields& own = *m_fields;
            // Stops before the last field, which is the new one.
            for (std::size_t i = 0; i + 1 < own.size(); ++i) {
                if (cinfo::kindOf(own[i].GetType()) == kind)
                    own[i].ClearFlags(CContactInfo::kDefaultFlag);
            }
        }
    }
    return 1;
}

// Returns an index, or -1. With matches at 1, 4 and 6, a non-zero first gives 1 and zero gives 6.
// A null value matches whatever the field holds, while an empty text matches empty fields.
int CPersonalInfo::findField(CINFO_TYPE type, int first, const char16_t* value) const
{
    int found = -1;
    const Fields& all = fields();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].GetType() != type || (value && !sameText(all[i].GetInfoString(), value)))
            continue;
        found = int(i);
        if (first)
            break;
    }
    return found;
}

CContactInfo* CPersonalInfo::FindContactInfoAddr(CINFO_TYPE type, int first, const char16_t* value)
{
    const int at = findField(type, first, value);
    // Lends the field for writing, so even a plain lookup through here can copy a shared list.
    return at < 0 ? nullptr : lendField(std::size_t(at));
}

const char16_t* CPersonalInfo::FindContactInfo(CINFO_TYPE type, int first)
{
    const int at = findField(type, first, nullptr);
    // Null means that no such field exists, and an empty text that it exists without a value.
    // FindContactInfoEx drops this difference.
    return at < 0 ? nullptr : fields()[std::size_t(at)].GetInfoString();
}

const char16_t* CPersonalInfo::FindContactInfoEx(CINFO_TYPE type, int first)
{
    const char16_t* value = FindContactInfo(type, first);
    return value ? value : u"";
}

// To walk through the fields of one type, pass the last result plus 1 as start; a start past the
// end gives -1.
int CPersonalInfo::FindContactIndex(CINFO_TYPE type, int start) const
{
    if (start < 0)
        return -1;
    const Fields& all = fields();
    for (std::size_t i = std::size_t(start); i < all.size(); ++i) {
        if (all[i].GetType() == type)
            return int(i);
    }
    return -1;
}

int CPersonalInfo::removeWhere(bool (*match)(const CContactInfo&, CINFO_TYPE), CINFO_TYPE type)
{
    // Later fields move down in order; the room stays for the next fields.
    const auto matches = [&](const CContactInfo& field) { return match(field, type); };
    // Looks before it writes, so that a removal with nothing to remove leaves a shared list
    // shared.
    if (std::none_of(fields().begin(), fields().end(), matches))
        return 0;
    return int(std::erase_if(ownFields(), matches));
}

int CPersonalInfo::Del(CINFO_TYPE type)
{
    return removeWhere(isType, type);
}

int CPersonalInfo::ClearCInfoString(CINFO_TYPE type)
{
    // The fields stay in the list with an empty value, and the result also counts those that were
    // empty before.
    int cleared = 0;
    if (FindContactIndex(type) < 0)
        return 0;
    for (CContactInfo& field : ownFields()) {
        if (field.GetType() == type) {
            field.SetInfoString(u"");
            ++cleared;
        }
    }
    return cleared;
}

int CPersonalInfo::DelEmptyCInfo()
{
    // The type is ignored by this test. A field with a label but no value is removed too.
    return removeWhere(hasEmptyValue, 0);
}

int CPersonalInfo::Empty()
{
    m_pszName.reset();
    // A sole owner clears the list and keeps its room for refilling; otherwise the record just
    // lets go, and the other holders keep their fields.
    if (m_fields.use_count() == 1)
        ownFields().clear();
    else
        m_fields.reset();
    m_bFieldsLent = false;
    // The memory number, handle, flag word, index, Outlook handle and stored checksum are not
    // reset here.
    m_nGroup = -1;
    m_dwUserData = 0;
    return 1;
}

int CPersonalInfo::IsEmpty() const
{
    // Fields with empty values still count, so such a record is not empty until DelEmptyCInfo()
    // has run.
    return !*GetName() && fields().empty() ? 1 : 0;
}

DWORD CPersonalInfo::GetCheckSum() const
{
    // The text starts like "Ann,2,1,1F,1," for group 2, memory 1, handle 0x1F and one field. Type,
    // value and label of the fields follow in list order, so the same fields in another order give
    // another sum.
    CxString text;
    text.Format(
        u"%s,%d,%d,%X,%d,", GetName(), int(m_nGroup), int(m_nMemory), unsigned(m_hHandle), GetContactInfoCount());
    for (const CContactInfo& field : fields()) {
        CxString part;
        // A picture counts by its content, so moving the file changes nothing. If it cannot be
        // read its file name stands in, and with no path it adds no part, though it is in the
        // field count.
        if (field.GetType() == cinfo::kPicture) {
            const char16_t* path = field.GetInfoString();
            if (!*path)
                continue;
            if (const std::optional<DWORD> crc = pictureCrc(path)) {
                part.Format(u"%X,0x%x,%s,", unsigned(field.GetType()), unsigned(*crc), field.GetLabelName());
            } else {
                const CxString name = GetFileName(path);
                part.Format(
                    u"%X,%s,%s,", unsigned(field.GetType()), static_cast<const char16_t*>(name), field.GetLabelName());
            }
        } else {
            part.Format(u"%X,%s,%s,", unsigned(field.GetType()), field.GetInfoString(), field.GetLabelName());
        }
        text += part;
    }
    return ComputeTextCRC32(text);
}

// A narrower sum than GetCheckSum(): without the handle and field count, and from emails,
// addresses and phones alone, so a new note or picture leaves it as it was. The stored value does
// not follow later edits until this runs again.
void CPersonalInfo::UpdateCheckSumHandle()
{
    CxString text;
    text.Format(u"%s,%d,%d,", GetName(), int(m_nGroup), int(m_nMemory));
    for (const CContactInfo& field : fields()) {
        const int kind = cinfo::kindOf(field.GetType());
        if (kind != cinfo::kKindEmail && kind != cinfo::kKindAddress && kind != cinfo::kKindPhone)
            continue;
        CxString part;
        part.Format(u"%X,%s,%s,", unsigned(field.GetType()), field.GetInfoString(), field.GetLabelName());
        text += part;
    }
    m_dwCheckSumHandle = ComputeTextCRC32(text);
}

CPersonalInfo& CPersonalInfo::operator=(const CPersonalInfo& other)
{
    // Emptying the record first would wipe the source when both are the same.
    if (this == &other)
        return *this;
    Empty();
    if (other.m_pszName)
        SetName(other.m_pszName.get());
    m_nGroup = other.m_nGroup;
    m_nMemory = other.m_nMemory;
    m_hHandle = other.m_hHandle;
    m_dwFlag = other.m_dwFlag;
    m_dwUserData = other.m_dwUserData;
    // Empty() keeps the old Outlook handle, so it is replaced here even when the other one is
    // empty.
    SetOutlookHandle(other.GetOutlookHandle());
    // A field of other's that is lent out may still be written: its fields
    // are copied, not shared.
    if (other.m_bFieldsLent && other.m_fields)
        m_fields = std::make_shared<Fields>(*other.m_fields);
    else
        m_fields = other.m_fields;
    m_dwIndex = other.m_dwIndex;
    m_dwCheckSumHandle = other.m_dwCheckSumHandle;
    return *this;
}

// Compares group, memory number, name and fields, with the fields in any order. Handle, flag word,
// user data, index and Outlook handle do not count.
bool CPersonalInfo::operator==(const CPersonalInfo& other) const
{
    if (this == &other)
        return true;
    const Fields& mine = fields();
    const Fields& theirs = other.fields();
    if (m_nGroup != other.m_nGroup || m_nMemory != other.m_nMemory || !sameText(GetName(), other.GetName())
        || mine.size() != theirs.size())
        return false;
    // Marks the fields already paired, so duplicates must occur equally often: X, X, Y against X,
    // Y, Y fails at the second X. The array relies on no record holding more than kMaxFields.
    bool used[kMaxFields] = {};
    for (const CContactInfo& field : mine) {
        bool matched = false;
        for (std::size_t j = 0; j < theirs.size() && !matched; ++j) {
            if (!used[j] && field == theirs[j]) {
                used[j] = true;
                matched = true;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

// Returns the size of the image. With a null destination nothing is written and the size is still
// added up, so a caller can ask for it first and then pass a buffer with that much room.
int CPersonalInfo::WriteTo(void* destination) const
{
    sundrix::raw::Writer out(destination);
    out.u32(kRecordVersion);
    out.text(GetName());
    out.u32(DWORD(m_nGroup));
    out.u32(DWORD(m_nMemory));
    out.u32(m_hHandle);
    out.u32(DWORD(GetContactInfoCount()));
    std::size_t size = out.size();
    auto* bytes = static_cast<unsigned char*>(destination);
    for (const CContactInfo& field : fields())
        size += std::size_t(field.WriteTo(bytes ? bytes + size : nullptr));
    return int(size);
}

// Returns the number of bytes used, or -1 for an image it refuses.
int CPersonalInfo::ReadFrom(const void* source, DWORD size)
{
    if (!source)
        return -1;
    // Read into a fresh record, so a damaged image changes nothing here.
    auto read = std::make_unique<CPersonalInfo>();
    sundrix::raw::Reader in(source, size);
    DWORD version = 0;
    DWORD length = 0;
    DWORD group = 0;
    DWORD memory = 0;
    DWORD handle = 0;
    DWORD count = 0;
    std::u16string name;
    if (!in.u32(version) || version != kRecordVersion)
        return -1;
    if (!in.u32(length) || !in.text(name) || !in.u32(group) || !in.u32(memory) || !in.u32(handle) || !in.u32(count))
        return -1;
    // Refused before room is reserved, so a damaged count such as 0xFFFFFFFF, which is -1 here,
    // asks for no memory.
    if (LONG(count) < 0 || LONG(count) > kMaxFields)
        return -1;
    read->SetName(name.c_str());
    read->m_nGroup = LONG(group);
    read->m_nMemory = LONG(memory);
    read->m_hHandle = handle;
    std::size_t at = in.offset();
    const auto* bytes = static_cast<const unsigned char*>(source);
    Fields& readFields = read->ownFields();
    readFields.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        // A field gets what is left of the image and reports how much it used; that sum is the
        // start of the next one.
        const int used = readFields.emplace_back().ReadFrom(bytes + at, DWORD(size - at));
        if (used < 0)
            return -1;
        at += std::size_t(used);
    }
    // The parts of the record an image does not carry stay as they were.
    read->m_dwFlag = m_dwFlag;
    read->m_dwUserData = 0;
    // Moved out of this record, so it has to come after the last return of -1.
    read->m_pszOutlookHandle = std::move(m_pszOutlookHandle);
    read->m_dwIndex = m_dwIndex;
    read->m_dwCheckSumHandle = m_dwCheckSumHandle;
    *this = std::move(*read);
    return int(at);
}

void CPersonalInfo::PackData(const CxString& prefix, CPackageBlk& package) const
{
    using namespace sundrix::items;
    addNumber(package, prefix + u"PI_VERSION", kRecordVersion);
    addText(package, prefix + u"m_pszName", GetName());
    addNumber(package, prefix + u"m_nGroup", DWORD(m_nGroup));
    addNumber(package, prefix + u"m_nMemory", DWORD(m_nMemory));
    addNumber(package, prefix + u"m_hHandle", m_hHandle);
    addNumber(package, prefix + u"m_dwFlag", m_dwFlag);
    const Fields& all = fields();
    addNumber(package, prefix + u"m_nContacts", DWORD(all.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        CxString fieldPrefix;
        // With the prefix "P_" the first field packs under "P_m_Contacts_0", and its own keys
        // follow that text.
        fieldPrefix.Format(u"%sm_Contacts_%d", static_cast<const char16_t*>(prefix), int(i));
        all[i].PackData(fieldPrefix, package);
    }
}

void CPersonalInfo::UnpackData(const CxString& prefix, CUnpackageBlk& package)
{
    using namespace sundrix::items;
    CxString name;
    // These start values serve for keys the package lacks: group -1, flag word 1 and no fields.
    DWORD group = DWORD(-1);
    DWORD memory = 0;
    DWORD handle = 0;
    DWORD flag = 1;
    DWORD count = 0;
    readText(package, prefix + u"m_pszName", name);
    readNumber(package, prefix + u"m_nGroup", group);
    readNumber(package, prefix + u"m_nMemory", memory);
    readNumber(package, prefix + u"m_hHandle", handle);
    readNumber(package, prefix + u"m_dwFlag", flag);
    readNumber(package, prefix + u"m_nContacts", count);
    SetName(name);
    m_nGroup = LONG(group);
    m_nMemory = LONG(memory);
    m_hHandle = handle;
    m_dwFlag = flag;
    // A count of 500 gives 120 fields and a negative one none, so the count cannot ask for more
    // than a record may hold.
    const LONG fields = std::clamp<LONG>(LONG(count), 0, kMaxFields);
    Fields& own = ownFields();
    // Surplus old fields go and missing ones are added empty, so the index below stays in range.
    own.resize(std::size_t(fields));
    for (LONG i = 0; i < fields; ++i) {
        CxString fieldPrefix;
        fieldPrefix.Format(u"%sm_Contacts_%d", static_cast<const char16_t*>(prefix), int(i));
        own[std::size_t(i)].UnpackData(fieldPrefix, package);
    }
}
