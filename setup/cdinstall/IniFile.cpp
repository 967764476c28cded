/*
 * Copies a whole INI file into memory as UTF-8 and answers lookups from that copy. Load reads
 * sections and lines through the profile reader, trims and cuts the values, and indexes sections
 * by upper-cased name; the getters go through find and do not touch the file again.
 */
#include "setup/cdinstall/IniFile.h"

#include "compat/win/TextCodec.h"
#include "sdk/ProfileFile.h"

namespace setup {

namespace {

std::string trimBlanks(std::string text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string CutUtf8(std::string text, std::size_t size)
{
    if (text.size() <= size)
        return text;
    // Steps back over continuation bytes. "abé" takes four bytes, the last two being C3 A9; cut to
    // 3, end moves from A9 back to C3 and "ab" is left.
    std::size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

IniFile::IniFile(const std::string& path)
{
    Load(path);
}

bool IniFile::Load(const std::string& path, std::size_t maxValue)
{
    // Cleared before opening, so a failed load leaves an empty object and not the earlier file's
    // content.
    m_sections.clear();
    m_index.clear();
    m_loaded = false;
    const std::u16string wide = compat::utf8ToUtf16(path);
    const DWORD handle = path.empty() ? 0 : RD_BEGIN(wide.c_str(), false);
    if (!handle)
        return false;
    for (const std::u16string& name : RD_SECTIONS(handle)) {
        Section section{compat::utf16ToUtf8(name), {}};
        for (const ProfileLine& line : RD_LINES(name.c_str(), handle)) {
            section.lines.push_back(Line{compat::utf16ToUtf8(line.name),
                line.hasValue ? CutUtf8(trimBlanks(compat::utf16ToUtf8(line.text)), maxValue) : std::string(),
                line.hasValue});
        }
        // emplace keeps an existing entry, so the first section of a name wins. Positions are
        // stored because growing m_sections may move its elements.
        m_index.emplace(UpperAscii(section.name), m_sections.size());
        m_sections.push_back(std::move(section));
    }
    RD_END(handle);
    m_loaded = true;
    return true;
}

const IniFile::Section* IniFile::find(const std::string& section) const
{
    const auto found = m_index.find(UpperAscii(section));
    // The pointer holds until the next Load.
    return found == m_index.end() ? nullptr : &m_sections[found->second];
}

std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : m_sections)
        names.push_back(section.name);
    return names;
}

bool IniFile::HasSection(const std::string& section) const
{
    return find(section) != nullptr;
}

std::string IniFile::GetString(
    const std::string& section, const std::string& name, const std::string& defaultValue) const
{
    if (const Section* found = find(section)) {
        for (const Line& line : found->lines) {
            // "name=" yields an empty value, not the default; a line without "=" is passed over.
            if (line.hasValue && EqualNoCase(line.name, name))
                return line.value;
        }
    }
    return CutUtf8(defaultValue, kMaxValue);
}

int IniFile::GetInt(const std::string& section, const std::string& name, int defaultValue) const
{
    // A marker for "missing", so that an empty value still goes through ToInt instead of giving
    // the default.
    const std::string missing = "\x01";
    const std::string value = GetString(section, name, missing);
    return value == missing ? defaultValue : ToInt(value);
}

std::vector<IniFile::Line> IniFile::GetSection(const std::string& section) const
{
    const Section* found = find(section);
    return found ? found->lines : std::vector<Line>();
}

} // namespace setup
