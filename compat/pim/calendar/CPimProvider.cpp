/*
 * Maps positions in a folder listing to calendar items, parsing the file at a position when it is
 * asked for and keeping no parsed document between calls. Open fills m_ids, AddItem appends to it,
 * DeleteItem shortens it and Close empties it, so an index has meaning only while the folder is
 * open. A failing step puts its reason in m_why through fail.
 */
#include "compat/pim/calendar/CPimProvider.h"

#include "compat/pim/calendar/IcsEvent.h"
#include "compat/win/TextCodec.h"

#include <chrono>
#include <system_error>

namespace compat::pim {

CPimProvider::CPimProvider(std::filesystem::path folder, CalZone zone)
    : m_folder(std::move(folder), ".ics")
    , m_zone(std::move(zone))
{ }

CPimProvider::~CPimProvider() = default;

std::unique_ptr<IcsDocument> CPimProvider::load(int index)
{
    if (!m_open || index < 0 || index >= static_cast<int>(m_ids.size())) {
        fail("no such calendar item");
        return nullptr;
    }
    std::string why;
    const auto bytes = m_folder.read(m_ids[index], &why);
    if (!bytes) {
        fail(why);
        return nullptr;
    }
    auto document = IcsDocument::parse(*bytes, &why);
    if (!document)
        fail(m_ids[index] + ".ics: " + why);
    return document;
}

// The constant false lets a caller store the reason and leave in one statement.
bool CPimProvider::fail(std::string why)
{
    m_why = std::move(why);
    return false;
}

bool CPimProvider::IsInstalled()
{
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is not taken as a folder and
    // ends in the message below.
    const auto status = std::filesystem::symlink_status(m_folder.folder(), error);
    if (std::filesystem::is_directory(status))
        return true;
    if (std::filesystem::exists(status))
        return fail("not a folder: " + m_folder.folder().string());
    // Missing: it can be made when the nearest existing folder above is one.
    auto parent = m_folder.folder().parent_path();
    while (!parent.empty() && !std::filesystem::exists(parent, error)) {
        // The root is its own parent; without this test the climb would not end there.
        if (parent == parent.parent_path())
            break;
        parent = parent.parent_path();
    }
    return std::filesystem::is_directory(parent, error);
}

bool CPimProvider::Open(int kind)
{
    std::string why;
    if (!m_folder.ensureExists(&why))
        return fail(why);
    auto ids = m_folder.list(&why);
    // m_ids and m_open change only after both steps have succeeded, so a failed reopening keeps
    // the earlier listing.
    if (!ids)
        return fail(why);
    m_ids = std::move(*ids);
    m_kind = kind;
    m_open = true;
    return true;
}

bool CPimProvider::Close()
{
    m_open = false;
    m_ids.clear();
    return true;
}

int CPimProvider::GetItemCount()
{
    return m_open ? static_cast<int>(m_ids.size()) : 0;
}

std::u16string CPimProvider::EntryIdAt(int index) const
{
    if (!m_open || index < 0 || index >= static_cast<int>(m_ids.size()))
        return {};
    return compat::utf8ToUtf16(m_ids[index]);
}

bool CPimProvider::GetItem(int index, OL_CAL_ITEM& item)
{
    const auto document = load(index);
    if (!document)
        return false;
    item.nKind = m_kind;
    item.EntryID = compat::utf8ToUtf16(m_ids[index]);
    document->read(item, m_zone);
    return true;
}

bool CPimProvider::ModifyItem(int index, OL_CAL_ITEM& item)
{
    // The file is parsed anew and edited, so properties the item does not know stay in it.
    const auto document = load(index);
    if (!document)
        return false;
    document->write(item, m_zone, nowUtc());
    std::string why;
    if (!m_folder.write(m_ids[index], document->text(), VdirWrite::Existing, &why))
        return fail(why);
    // The item as the next read will see it.
    document->read(item, m_zone);
    return true;
}

bool CPimProvider::AddItem(OL_CAL_ITEM& item)
{
    if (!m_open)
        return fail("the calendar folder is not open");
    const std::string id = m_folder.newId();
    const auto document = IcsDocument::create(id);
    // write adjusts the item it is given. Working on a copy leaves the caller's item untouched
    // when the file cannot be written.
    OL_CAL_ITEM copy = item;
    document->write(copy, m_zone, nowUtc());
    std::string why;
    if (!m_folder.write(id, document->text(), VdirWrite::New, &why))
        return fail(why);
    // Listed once the file exists, so a failed write leaves no index without a file.
    m_ids.push_back(id);
    // Read back all the file holds, so that the caller's checksum is the one
    // the next run reads (an all-day end moved by the write included).
    item.EntryID = compat::utf8ToUtf16(id);
    document->read(item, m_zone);
    return true;
}

bool CPimProvider::DeleteItem(int index)
{
    if (!m_open || index < 0 || index >= static_cast<int>(m_ids.size()))
        return fail("no such calendar item");
    std::string why;
    if (!m_folder.remove(m_ids[index], &why))
        return fail(why);
    // Items after this one move down by one; an index remembered from before the delete no longer
    // fits.
    m_ids.erase(m_ids.begin() + index);
    return true;
}

double CPimProvider::nowUtc() const
{
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // 25569 is the OLE day number of 1970-01-01, so 43200 seconds after the epoch give 25569.5.
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

} // namespace compat::pim
