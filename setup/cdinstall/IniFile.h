// An installer INI file as the installer reads it: sections and names without
// regard to case (the first match counts), values cut to 1023 bytes at a
// character's start with the blanks around them dropped, and whole sections
// as "name=value" lines. Parsing is the suite's profile reader's; this keeps
// what it read. Values only; one thread at a time.
#pragma once

#include "setup/cdinstall/shared/SetupHelpers.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace setup {

class IniFile
{
public:
    // The longest value a read gives, in bytes: the 1024-byte buffer less its 0.
    static constexpr std::size_t kMaxValue = 1023;

    IniFile() = default;
    // Reads the file; a missing or unreadable file reads as empty.
    explicit IniFile(const std::string& path);
    // maxValue: the longest value kept (a package's properties have no limit).
    bool Load(const std::string& path, std::size_t maxValue = kMaxValue);
    bool loaded() const { return m_loaded; }

    std::vector<std::string> SectionNames() const;
    // The value, or the default when the section or name is missing.
    std::string GetString(const std::string& section, const std::string& name, const std::string& defaultValue) const;
    // The value's leading number as atoi reads it, or the default when missing.
    int GetInt(const std::string& section, const std::string& name, int defaultValue) const;
    // Every line of the section: (name, value) or, for a line without "=", (line, "")
    // with the second element of the flag pair false.
    struct Line
    {
        std::string name;
        std::string value;
        bool hasValue = true;
    };
    std::vector<Line> GetSection(const std::string& section) const;
    bool HasSection(const std::string& section) const;

private:
    struct Section
    {
        std::string name;
        std::vector<Line> lines;
    };
    const Section* find(const std::string& section) const;

    bool m_loaded = false;
    std::vector<Section> m_sections;
    // Upper-cased name to the first section of that name: a catalogue has thousands.
    std::unordered_map<std::string, std::size_t> m_index;
};

// Cuts text to at most size bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t size);

} // namespace setup
