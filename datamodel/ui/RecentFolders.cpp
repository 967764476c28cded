/*
 * Moves an ordered list of folder strings between memory and the registry. The vector m_items is
 * the only state: load appends to it, putFirst and remember reorder it, and save writes it out in
 * its current order. Duplicates are found by exact string comparison, so two spellings of one
 * folder count as two entries unless both went through recentFolderText first.
 */
#include "datamodel/ui/RecentFolders.h"

#include "compat/win/TextCodec.h"
#include "sdk/CxRegSDK.h"
#include "sdk/PathHelpers.h"

#include <algorithm>
#include <filesystem>

namespace sundrix::ui {

namespace {

std::u16string slotName(int index)
{
    return u"[" + compat::utf8ToUtf16(std::to_string(index)) + u"]";
}

} // namespace

int RecentFolders::load(HKEY hive, const std::u16string& key, const std::u16string& section, int valueCount)
{
    if (!hive)
        return 0;
    CxRegSDK profile(hive, key.c_str());
    int loaded = 0;
    for (int i = 0; i < valueCount; ++i) {
        const CxString value = profile.GetProfileStringW(section.c_str(), slotName(i).c_str(), u"");
        if (value.IsEmpty())
            continue;
        // Gaps close here: values "[0]" and "[2]" become items 0 and 1. Entries already in the
        // list stay in front.
        m_items.emplace_back(static_cast<const char16_t*>(value));
        ++loaded;
    }
    return loaded;
}

bool RecentFolders::save(HKEY hive, const std::u16string& key, const std::u16string& section) const
{
    if (!hive)
        return false;
    CxRegSDK profile(hive, key.c_str());
    // Without this, saving three entries over five would leave "[3]" and "[4]" to be loaded again.
    profile.RemoveSessionKey(section.c_str(), nullptr);
    bool ok = true;
    const int count = std::min<int>(kKept, static_cast<int>(m_items.size()));
    for (int i = 0; i < count; ++i)
        ok = profile.WriteProfileStringW(section.c_str(), slotName(i).c_str(), m_items[i].c_str()) && ok;
    return ok;
}

void RecentFolders::putFirst(const std::u16string& folder)
{
    std::erase(m_items, folder);
    m_items.insert(m_items.begin(), folder);
}

void RecentFolders::remember(const std::u16string& folder)
{
    putFirst(folder);
    if (m_items.size() > static_cast<std::size_t>(kKept))
        m_items.resize(kKept);
}

std::u16string recentFolderText(const std::u16string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(compat::utf16ToUtf8(folder));
    if (folder.empty() || !fs::is_directory(path, error))
        return {};
    CxString text(compat::utf8ToUtf16(fs::absolute(path, error).lexically_normal().string()).c_str());
    TransToPathFormat(text);
    return std::u16string(static_cast<const char16_t*>(text));
}

} // namespace sundrix::ui
