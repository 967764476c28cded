#include "sync/Bookmesh/engine/ContactConversion.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/win/AtomicFile.h"
#include "sdk/PathHelpers.h"

#include <QImage>

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace bookmesh {

namespace {

constexpr CINFO_TYPE kNameType = 0x0700;
constexpr CINFO_TYPE kBirthdayType = 0x0720;
constexpr CINFO_TYPE kAnniversaryType = 0x0722;
constexpr CINFO_TYPE kEmailFirst = 0x0800;
constexpr CINFO_TYPE kEmailSecond = 0x0801;
constexpr CINFO_TYPE kEmailThird = 0x0802;
constexpr CINFO_TYPE kEmailOther = 0x0807;
constexpr int kThumbWidth = 320;
constexpr int kThumbHeight = 240;
constexpr int kThumbQuality = 70;

bool isEmptyText(const char16_t* text)
{
    return !text || !*text;
}

// The first field of type without a value gets text; false when there is none.
bool fillEmptyField(CPersonalInfo& contact, CINFO_TYPE type, const std::u16string& text)
{
    CContactInfo* field = contact.FindContactInfoAddr(type, 1, u"");
    if (!field)
        return false;
    field->SetInfoString(text.c_str());
    return true;
}

// The type each field of contact has on the PC's side: the PC has three
// e-mail slots (0x0800, 0x0801, 0x0802). A first address (0x0800) keeps slot
// one and the next two further addresses (0x0807) take slots two and three;
// without a first address the first three further addresses take them all.
// Every other field keeps its type.
std::vector<CINFO_TYPE> slotTypes(const CPersonalInfo& contact)
{
    const CINFO_TYPE emailSlots[] = {kEmailFirst, kEmailSecond, kEmailThird};
    std::size_t nextSlot = contact.FindContactIndex(kEmailFirst) >= 0 ? 1 : 0;
    bool firstTaken = false;
    std::vector<CINFO_TYPE> types;
    types.reserve(std::size_t(contact.GetContactInfoCount()));
    for (int index = 0; index < contact.GetContactInfoCount(); ++index) {
        CINFO_TYPE type = contact.GetContactInfo(index).GetType();
        if (type == kEmailFirst && !firstTaken)
            firstTaken = true;
        else if (type == kEmailOther && nextSlot < std::size(emailSlots))
            type = emailSlots[nextSlot++];
        types.push_back(type);
    }
    return types;
}

std::u16string nameOrPhone(const CPersonalInfo& contact)
{
    const char16_t* name = contact.GetDisplayName();
    return isEmptyText(name) ? std::u16string(contact.GetMobilePhone()) : std::u16string(name);
}

} // namespace

const std::u16string* FindPcField(const CPcFieldArray& fields, int number)
{
    for (const PC_FIELD& field : fields)
        if (field.nField == number)
            return &field.strValue;
    return nullptr;
}

void SetPcField(CPcFieldArray& fields, int number, std::u16string_view value)
{
    for (PC_FIELD& field : fields)
        if (field.nField == number) {
            field.strValue = value;
            return;
        }
    fields.push_back({number, std::u16string(value)});
}

ContactConversion::ContactConversion(const FieldMap& map, ConversionSettings settings)
    : m_map(map)
    , m_settings(std::move(settings))
{ }

std::optional<fs::path> ContactConversion::Thumbnail(std::u16string_view pictureName) const
{
    // A name from the PC store may carry a folder, in either separator.
    const std::size_t cut = pictureName.find_last_of(u"/\\");
    const std::u16string base(cut == std::u16string_view::npos ? pictureName : pictureName.substr(cut + 1));
    if (base.empty() || base.find(u'\0') != std::u16string::npos || !CheckFileNameOnly(base.c_str()))
        return std::nullopt;
    const fs::path source = m_settings.syncDir / fs::path(base);
    const fs::path target = m_settings.thumbDir / fs::path(base);
    std::error_code error;
    if (!fs::is_regular_file(source, error))
        return std::nullopt;
    // A thumbnail newer than its picture is that picture's: pairing would
    // otherwise write every thumbnail again on every run.
    const auto sourceTime = fs::last_write_time(source, error);
    if (!error && fs::is_regular_file(target, error)) {
        const auto targetTime = fs::last_write_time(target, error);
        if (!error && targetTime >= sourceTime)
            return target;
    }
    fs::create_directories(m_settings.thumbDir, error);
    CPixmill picture;
    if (!picture.Load(source.u16string().c_str(), CXIMAGE_FORMAT_UNKNOWN))
        return std::nullopt;
    const QImage scaled
        = picture.MakeBitmap().scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    CPixmill thumb;
    if (scaled.isNull() || !thumb.CreateFmBmpHandle(scaled))
        return std::nullopt;
    thumb.SetJpegQuality(kThumbQuality);
    std::vector<std::uint8_t> bytes;
    if (!thumb.Encode(bytes, CXIMAGE_FORMAT_JPG) || !compat::replaceFileContents(target, bytes))
        return std::nullopt;
    return target;
}

bool ContactConversion::PcToPhone(CPersonalInfo& contact, const CPcFieldArray& fields, bool pictures) const
{
    if (contact.IsEmpty())
        contact.SetMemory(LONG(m_settings.capFlags & 1));
    const std::u16string* picture = FindPcField(fields, kPcPicture);
    const bool pictureGiven = picture && !picture->empty();
    const auto mapped = [this](CINFO_TYPE type) {
        for (int field = 0; field < FieldMap::kFields; ++field)
            if (m_map.TypeOf(field) == type)
                return true;
        return false;
    };
    // The further addresses (0x0807) that PhoneToPc put into the PC's e-mail
    // slots: the slots' values go back into them. Slots two and three have no
    // type of their own on the phone, so emptying by type alone would leave
    // the old addresses and add the PC's beside them, on every write.
    struct HeldSlot
    {
        CINFO_TYPE slot;
        std::u16string value;
        bool open;
    };
    std::vector<HeldSlot> held;
    const std::vector<CINFO_TYPE> typed = slotTypes(contact);
    for (int index = 0; index < contact.GetContactInfoCount(); ++index) {
        const CContactInfo& field = contact.GetContactInfo(index);
        if (field.GetType() == kEmailOther && typed[std::size_t(index)] != kEmailOther
            && mapped(typed[std::size_t(index)]))
            held.push_back({typed[std::size_t(index)], field.GetInfoString(), true});
    }
    for (int field = 0; field < FieldMap::kFields; ++field) {
        const CINFO_TYPE type = m_map.TypeOf(field);
        if (!type)
            continue;
        if (type == kPictureType) {
            if (m_map.Target() != 1)
                continue;
            if (m_settings.version <= 10 && !pictureGiven)
                continue;
        }
        contact.ClearCInfoString(type);
    }
    // Found by value, in slot order: of two equal addresses the earlier one
    // is emptied first, so the second search finds the later one.
    for (const HeldSlot& slot : held)
        if (!slot.value.empty())
            if (CContactInfo* field = contact.FindContactInfoAddr(kEmailOther, 1, slot.value.c_str()))
                field->SetInfoString(u"");
    for (const PC_FIELD& pair : fields) {
        if (pair.strValue.empty() || pair.nField < 0 || pair.nField >= kPcMappedFields)
            continue;
        const CINFO_TYPE type = m_map.TypeOf(pair.nField);
        if (!type)
            continue;
        if ((type == kBirthdayType || type == kAnniversaryType) && pair.strValue == kNoDateText)
            continue;
        if (type == kNameType) {
            contact.SetName(pair.strValue.c_str());
        } else if (cinfo::kindOf(type) == cinfo::kKindPhone) {
            if (!fillEmptyField(contact, type, pair.strValue))
                contact.AddPhone(type, pair.strValue.c_str(), nullptr, nullptr);
        } else if (type == kPictureType) {
            if (!pictures)
                continue;
            const std::optional<fs::path> thumb = Thumbnail(pair.strValue);
            if (!thumb)
                return false;
            contact.Del(kPictureType);
            contact.Add(kPictureType, thumb->u16string().c_str());
        } else {
            const auto slot = std::find_if(
                held.begin(), held.end(), [type](const HeldSlot& s) { return s.open && s.slot == type; });
            if (slot != held.end()) {
                slot->open = false;
                if (fillEmptyField(contact, kEmailOther, pair.strValue))
                    continue;
            }
            if (!fillEmptyField(contact, type, pair.strValue))
                contact.Add(type == kEmailSecond || type == kEmailThird ? kEmailOther : type, pair.strValue.c_str());
        }
    }
    contact.DelEmptyCInfo();
    return true;
}

std::optional<DWORD> ContactConversion::PcChecksum(const CPcFieldArray& fields) const
{
    CPersonalInfo converted;
    if (!PcToPhone(converted, fields, true))
        return std::nullopt;
    return converted.GetCheckSum();
}

void ContactConversion::PhoneToPc(CPcFieldArray& fields, const CPersonalInfo& contact) const
{
    if (fields.empty())
        for (int field = 0; field < kPcFieldCount; ++field)
            fields.push_back({field, {}});
    const int nameField = m_map.FieldOf(kNameType);
    if (nameField != -1) {
        SetPcField(fields, nameField, contact.GetDisplayName());
        SetPcField(fields, kPcFileAs, u"");
        SetPcField(fields, kPcFirstName, u"");
        SetPcField(fields, kPcLastName, u"");
    }
    for (int field = 0; field < FieldMap::kFields; ++field)
        if (m_map.TypeOf(field) && m_map.Support(field) == FieldMap::kSyncedEmptied)
            SetPcField(fields, field, u"");

    // The phone keeps any number of e-mail addresses; the PC has three slots.
    const std::vector<CINFO_TYPE> typed = slotTypes(contact);
    // From the last to the first, so that the first of several wins.
    for (int index = contact.GetContactInfoCount() - 1; index >= 0; --index) {
        const int pcField = m_map.FieldOf(typed[std::size_t(index)]);
        const char16_t* value = contact.GetContactInfo(index).GetInfoString();
        if (pcField >= 0 && !isEmptyText(value))
            SetPcField(fields, pcField, value);
    }

    const std::u16string* fileAs = FindPcField(fields, kPcFileAs);
    if (!fileAs || fileAs->empty())
        SetPcField(fields, kPcFileAs, nameOrPhone(contact));
    const std::u16string* first = FindPcField(fields, kPcFirstName);
    const std::u16string* last = FindPcField(fields, kPcLastName);
    if ((!first || first->empty()) && (!last || last->empty()))
        SetPcField(fields, kPcFirstName, nameOrPhone(contact));
}

} // namespace bookmesh
