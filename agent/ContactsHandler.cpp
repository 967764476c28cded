/*
 * Serves the contact, account and group commands of one connection by turning each request into
 * calls on the PhoneImage and packing the result with a Writer. handle() parses the payload and
 * answers a malformed one before it touches the image. Most commands keep nothing between
 * requests; the read-first/read-next walk is the exception, with a snapshot of handles and a
 * position that readList() advances and that open and close throw away. Added and modified
 * contacts pass through addDisplayName() before they are stored, so both follow the same naming
 * rule.
 */
#include "agent/ContactsHandler.h"

#include "agent/PhoneImage.h"
#include "agent/Wire.h"

#include <algorithm>
#include <string>
#include <vector>

namespace agent {

namespace {

constexpr std::uint16_t kContactCommands[]
    = {cmd::kOpenContacts, cmd::kReadAccounts, cmd::kReadGroups, cmd::kReadFirstContact, cmd::kReadNextContact,
        cmd::kReadContact, cmd::kAddContact, cmd::kModifyContact, cmd::kDeleteContact, cmd::kCloseContacts};

Reply contactReply(const Contact& contact)
{
    Writer writer;
    writer.u32(contact.handle);
    writer.u16(0); // element count, set below
    std::uint16_t count = 0;
    // The count goes up only for elements really written, so it stays right when one is passed
    // over; a reader trusting a larger count would run past the end.
    for (const auto& field : contact.fields) {
        // A field that does not fit an element is not sent rather than cut.
        if (field.data.size() > 0xFFFF || count == 0xFFFF)
            continue;
        writeContactElement(writer, field);
        ++count;
    }
    // The handle fills bytes 0 to 3, so the count reserved above sits at offset 4. Anything put in
    // front of it has to move this offset too.
    writer.putU16At(4, count);
    return withPayload(writer.take());
}

// A write that names the contact only in parts (given, family, ...) gets the
// whole name the phone shows, built from them as the phone's own contacts
// app builds it; a contact written without a name stays without one.
void addDisplayName(std::vector<ContactElement>& fields)
{
    constexpr std::uint16_t kParts[] = {0x0706, 0x0701, 0x0707, 0x0702, 0x0708}; // prefix given middle family suffix
    // One whole-name element is enough to stop here, even if its value is empty.
    if (std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.type == kTypeName; }))
        return;
    std::string name;
    for (const std::uint16_t type : kParts) {
        // Takes the first usable value of each part type, in the order of kParts and not of the
        // request: family "Lee", given "Ann", prefix "Dr" gives "Dr Ann Lee". An empty element
        // does not end the search, so a later one of the same type can still serve.
        for (const auto& field : fields) {
            if (field.type != type)
                continue;
            std::string value, label;
            splitValueLabel(field.data, value, label);
            // A part that would make the name too long for one element is left out.
            if (value.empty() || name.size() + 1 + value.size() > 0xFFFF)
                continue;
            if (!name.empty())
                name += ' ';
            name += value;
            break;
        }
    }
    // With no usable part nothing is inserted, which keeps a nameless contact nameless. The new
    // element carries an empty label and goes to the front of the list.
    if (!name.empty())
        fields.insert(fields.begin(), ContactElement{0, kTypeName, 0, joinValueLabel(name, {})});
}

// u32 handle as the whole payload.
bool readHandle(const Request& request, std::uint32_t& handle)
{
    Reader reader(request.payload);
    // The handle is assigned even when the result is false, so callers must test the result before
    // using it.
    handle = reader.u32();
    return reader.atEnd();
}

} // namespace

Reply accountListReply(PhoneImage& image)
{
    const auto accounts = image.accounts();
    Writer writer;
    // Clamped to the same bound as the loop below, so count and entries agree. A bare cast of
    // 70000 accounts would announce 4464.
    writer.u16(static_cast<std::uint16_t>(std::min<std::size_t>(accounts.size(), 0xFFFF)));
    for (std::size_t i = 0; i < accounts.size() && i < 0xFFFF; ++i) {
        writer.u32(accounts[i].id);
        writer.text(accounts[i].name);
        writer.text(accounts[i].type);
    }
    return withPayload(writer.take());
}

std::span<const std::uint16_t> ContactsHandler::commands() const
{
    return kContactCommands;
}

Reply ContactsHandler::handle(const Request& request, PhoneImage& image)
{
    switch (request.command) {
    case cmd::kOpenContacts:
        return open(request, image);
    case cmd::kCloseContacts:
        m_list.clear();
        m_listing = false;
        return withStatus(status::kOk);
    case cmd::kReadAccounts: {
        if (!request.payload.empty())
            return withStatus(status::kMalformed);
        return accountListReply(image);
    }
    case cmd::kReadGroups: {
        // The PC sends the account whose groups it wants; 0 (or nothing) is all.
        Reader reader(request.payload);
        // An empty payload is tested for by size, because it is a valid request here and must not
        // go through the reader's end check.
        const std::uint32_t account = request.payload.empty() ? 0 : reader.u32();
        if (!request.payload.empty() && !reader.atEnd())
            return withStatus(status::kMalformed);
        const auto groups = image.groups(account);
        Writer writer;
        writer.u16(static_cast<std::uint16_t>(std::min<std::size_t>(groups.size(), 0xFFFF)));
        for (std::size_t i = 0; i < groups.size() && i < 0xFFFF; ++i) {
            writer.u32(groups[i].id);
            writer.u32(groups[i].accountId);
            writer.u16(groups[i].flags);
            writer.text(groups[i].name);
        }
        return withPayload(writer.take());
    }
    case cmd::kReadFirstContact:
    case cmd::kReadNextContact:
        if (!request.payload.empty())
            return withStatus(status::kMalformed);
        return readList(request.command == cmd::kReadFirstContact, image);
    case cmd::kReadContact: {
        std::uint32_t handle = 0;
        if (!readHandle(request, handle))
            return withStatus(status::kMalformed);
        const auto contact = image.contact(handle);
        return contact ? contactReply(*contact) : withStatus(status::kNotFound);
    }
    case cmd::kAddContact:
    case cmd::kModifyContact: {
        const bool add = request.command == cmd::kAddContact;
        Reader reader(request.payload);
        // The two layouts differ in their start: a modify request leads with the u32 handle, an
        // add request begins directly with the element count.
        const std::uint32_t handle = add ? 0 : reader.u32();
        const std::uint16_t count = reader.u16();
        std::vector<ContactElement> fields;
        if (!reader.ok() || !readContactElements(reader, count, fields))
            return withStatus(status::kMalformed);
        // Applies to a modify as well: one that sends parts without a whole name has the name
        // built from the parts in that request, not from those already stored.
        addDisplayName(fields);
        std::uint32_t stored = handle;
        if (add) {
            const auto added = image.addContact(fields);
            if (!added)
                return withStatus(status::kStorageError);
            stored = *added;
        } else {
            const auto result = image.modifyContact(handle, fields);
            if (result != WriteResult::Ok)
                return withStatus(result == WriteResult::NotFound ? status::kNotFound : status::kStorageError);
        }
        // Both commands answer with the handle: the one the image assigned for an add, the
        // request's own for a modify.
        Writer writer;
        writer.u32(stored);
        return withPayload(writer.take());
    }
    case cmd::kDeleteContact: {
        std::uint32_t handle = 0;
        if (!readHandle(request, handle))
            return withStatus(status::kMalformed);
        const auto result = image.deleteContact(handle);
        if (result == WriteResult::Ok)
            return withStatus(status::kOk);
        return withStatus(result == WriteResult::NotFound ? status::kNotFound : status::kStorageError);
    }
    default:
        return withStatus(status::kUnknownCommand);
    }
}

Reply ContactsHandler::open(const Request& request, PhoneImage& image)
{
    // One byte (1 for a write session), then a u32 the PC leaves 0.
    Reader reader(request.payload);
    // Both values are read just to move past them, so a write session is opened like any other.
    // The accepted forms are one byte, or five with the u32.
    reader.u8();
    if (request.payload.size() > 1)
        reader.u32();
    if (!reader.atEnd())
        return withStatus(status::kMalformed);
    // Dropped after the payload check and before the image is asked: a malformed open leaves a
    // running walk alone, while a storage error ends it.
    m_list.clear();
    m_listing = false;
    const auto handles = image.contactHandles();
    if (!handles)
        return withStatus(status::kStorageError);
    Writer writer;
    // This is the number of handles at open time. The list itself is not kept; readList() takes
    // its own snapshot, which may differ by then.
    writer.u32(static_cast<std::uint32_t>(handles->size()));
    return withPayload(writer.take());
}

Reply ContactsHandler::readList(bool first, PhoneImage& image)
{
    // Read-next without read-first starts at the top, as read-first would.
    if (first || !m_listing) {
        // The members change only after the handles were read, so a storage error leaves list,
        // position and flag as they were.
        const auto handles = image.contactHandles();
        if (!handles)
            return withStatus(status::kStorageError);
        m_list = *handles;
        m_next = 0;
        m_listing = true;
    }
    // The position moves on before the lookup result is known, so a missing contact is not tried
    // again: with handles 5, 7, 9 and 7 deleted, three reads give 5, 9 and end of list. m_listing
    // stays set at the end, so further read-next requests repeat that status until a read-first,
    // open or close.
    while (m_next < m_list.size()) {
        const auto contact = image.contact(m_list[m_next++]);
        if (contact)
            return contactReply(*contact);
    }
    return withStatus(status::kEndOfList);
}

} // namespace agent
