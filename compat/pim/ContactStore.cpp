/*
 * Keeps contacts as vCard files, one card to a file, and hands them out as numbered text fields.
 * open lists the folder's ids into m_ids, and later lookups by position or id go through that
 * list, so files that appear afterwards stay unseen until the next open. Reading runs from file
 * bytes through parseVCards to readContactFields; writing lays the fields over a card with
 * writeContactFields, stamps REV and stores the card through VdirFolder. Failures come back as
 * false or an empty id, with the reason in the optional why text.
 */
#include "compat/pim/ContactStore.h"

#include "compat/pim/VCard.h"
#include "compat/pim/VdirFolder.h"
#include "compat/win/Paths.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <ctime>

namespace fs = std::filesystem;

namespace compat::pim {

ContactStore::~ContactStore() = default;

namespace {

void tell(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

// UTC in the basic ISO 8601 form: eight date digits, T, six time digits and Z make 16 characters,
// well inside the 32-byte buffer.
std::string nowStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Old stamps go first, so the card ends up with exactly one REV, placed last.
void stampRevision(VCard& card)
{
    card.removeAll("REV");
    card.properties.push_back(vcardText("REV", nowStamp()));
}

bool isGroupCard(const VCard& card)
{
    for (const char* name : {"KIND", "X-ADDRESSBOOKSERVER-KIND"}) {
        if (const VCardProperty* kind = card.find(name); kind && kind->text() == "group")
            return true;
    }
    return false;
}

class VcardContactStore final : public ContactStore
{
public:
    VcardContactStore(int target, fs::path folder, fs::path pictureFolder)
        : m_target(target)
        , m_folder(std::move(folder), ".vcf")
        , m_pictures(std::move(pictureFolder))
    { }

    bool open(std::string* why) override
    {
        // Closing first means that a failure in a step below leaves the store closed and empty,
        // not half open with the old list.
        close();
        if (!m_folder.ensureExists(why))
            return false;
        if (!m_pictures.empty() && !VdirFolder(m_pictures, ".jpg").ensureExists(why))
            return false;
        auto ids = m_folder.list(why);
        if (!ids)
            return false;
        m_ids = std::move(*ids);
        m_open = true;
        return true;
    }

    void close() override
    {
        m_ids.clear();
        m_open = false;
    }

    bool isOpen() const override { return m_open; }
    int count() const override { return int(m_ids.size()); }
    const fs::path& folder() const override { return m_folder.folder(); }

    std::u16string entryAt(int index, CPcFieldArray& fields, std::string* why) override
    {
        fields.clear();
        // count() is 0 while the store is closed, so this check also covers a store that is not
        // open.
        if (index < 0 || index >= count()) {
            tell(why, "no entry at position " + std::to_string(index));
            return {};
        }
        const std::string& id = m_ids[std::size_t(index)];
        VCard card;
        if (!load(id, card, why) || !readContactFields(card, id, m_pictures, fields, why)) {
            fields.clear();
            return {};
        }
        // Here fields stay filled although the returned id is empty, so callers must judge by the
        // id.
        if (!toSynchronise(card, fields)) {
            tell(why, "not a contact to synchronise: " + id);
            return {};
        }
        return compat::utf8ToUtf16(id);
    }

    std::u16string idAt(int index) const override
    {
        if (index < 0 || index >= count())
            return {};
        return compat::utf8ToUtf16(m_ids[std::size_t(index)]);
    }

    bool read(std::u16string_view id, CPcFieldArray& fields, std::string* why) override
    {
        fields.clear();
        // Unlike entryAt, this does not apply toSynchronise: an entry asked for by id is read even
        // if it is a group or holds only names.
        const std::string name = known(id, why);
        VCard card;
        if (name.empty() || !load(name, card, why) || !readContactFields(card, name, m_pictures, fields, why)) {
            fields.clear();
            return false;
        }
        return true;
    }

    std::u16string add(const CPcFieldArray& fields, [[maybe_unused]] int memory, std::string* why) override
    {
        if (!m_open) {
            tell(why, "the contacts folder is not open");
            return {};
        }
        const std::string id = m_folder.newId();
        VCard card;
        card.version = "3.0";
        // vdirsyncer and CardDAV servers pair cards by UID.
        card.properties.push_back(vcardText("UID", id));
        if (!writeContactFields(fields, card, why))
            return {};
        stampRevision(card);
        if (!m_folder.write(id, writeVCard(card), VdirWrite::New, why))
            return {};
        // Listed only once the file is written; being appended, it leaves the positions of the
        // other entries as they were.
        m_ids.push_back(id);
        return compat::utf8ToUtf16(id);
    }

    bool update(
        std::u16string_view id, const CPcFieldArray& fields, [[maybe_unused]] int memory, std::string* why) override
    {
        const std::string name = known(id, why);
        VCard card;
        if (name.empty() || !load(name, card, why))
            return false;
        // Both sides of the comparison below come from writeVCard, so different folding or line
        // ends in the file on disk do not count as a change. The comparison must come before the
        // stamp, since a new REV would make an unchanged card look changed.
        const std::string before = writeVCard(card);
        if (!writeContactFields(fields, card, why))
            return false;
        if (writeVCard(card) == before)
            return true; // nothing the fields hold has changed
        stampRevision(card);
        return m_folder.write(name, writeVCard(card), VdirWrite::Existing, why);
    }

    bool remove(std::u16string_view id, std::string* why) override
    {
        const std::string name = known(id, why);
        if (name.empty() || !m_folder.remove(name, why))
            return false;
        // known found the name in m_ids, so find cannot return end() here, which erase does not
        // accept. Later entries move down: removing index 2 turns index 3 into 2.
        m_ids.erase(std::find(m_ids.begin(), m_ids.end(), name));
        return true;
    }

private:
    // The id as a file name when it is one of the store's entries.
    std::string known(std::u16string_view id, std::string* why) const
    {
        if (!m_open) {
            tell(why, "the contacts folder is not open");
            return {};
        }
        // An id is accepted only when open or add has listed it, so a caller's text does not
        // become a file name by itself. The empty string marks failure, and callers test for it
        // before they touch the folder.
        std::string name = compat::utf16ToUtf8(id);
        if (name.empty() || std::find(m_ids.begin(), m_ids.end(), name) == m_ids.end()) {
            tell(why, "no such contact: " + name);
            return {};
        }
        return name;
    }

    // One whole card; a file with none, more than one, or a damaged one is
    // reported and never written over.
    bool load(const std::string& id, VCard& card, std::string* why) const
    {
        const auto bytes = m_folder.read(id, why);
        if (!bytes)
            return false;
        auto result = parseVCards(*bytes);
        const std::string file = m_folder.pathOf(id).string();
        if (!result.error.empty()) {
            tell(why, file + ": " + result.error);
            return false;
        }
        // Exactly one card is required because update writes back only the card it loaded; others
        // in the same file would be lost.
        if (result.cards.size() != 1) {
            tell(why, file + (result.cards.empty() ? ": no vCard in the file" : ": more than one vCard in the file"));
            return false;
        }
        card = std::move(result.cards.front());
        return true;
    }

    // Groups are lists, not contacts. The folder of target 1 takes every
    // other card with content; the default folder, as the address book did,
    // only those with more than names.
    bool toSynchronise(const VCard& card, const CPcFieldArray& fields) const
    {
        if (isGroupCard(card))
            return false;
        // One field that counts is enough. With only a last name filled, target 1 takes the card
        // and other targets do not; with a company beside it, both do.
        for (const auto& f : fields) {
            // The change time and the user fields say nothing of the contact.
            if (f.strValue.empty() || f.strValue == kNoDateText || (f.nField >= 55 && f.nField <= 63))
                continue;
            const bool name = f.nField == kPcFirstName || f.nField == kPcLastName || f.nField == kPcFullName
                || f.nField == kPcNickname;
            if (m_target == 1 || !name)
                return true;
        }
        return false;
    }

    int m_target;
    VdirFolder m_folder;
    fs::path m_pictures;
    std::vector<std::string> m_ids;
    bool m_open = false;
};

} // namespace

fs::path contactFolderFor(int target, std::u16string_view folderSetting)
{
    const fs::path data = compat::dataFolder();
    if (target == 1 && !folderSetting.empty()) {
        const fs::path chosen = compat::utf16ToUtf8(folderSetting);
        return chosen.is_absolute() ? chosen : data / chosen;
    }
    return data / "Contacts";
}

std::unique_ptr<ContactStore> makeContactStore(int target, std::u16string_view folderSetting, fs::path pictureFolder)
{
    // The store starts closed, and its entries can be reached only after open has succeeded.
    return std::make_unique<VcardContactStore>(
        target, contactFolderFor(target, folderSetting), std::move(pictureFolder));
}

} // namespace compat::pim
