// The tag search the SyncML reader works with: no parser, elements are found
// by their opening and closing tags in the text. Also the escaping of what the
// writer puts into messages. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace syncml {

struct TagElement
{
    std::string_view whole; // opening tag through closing tag
    std::string_view content; // after the opening tag's ">" up to the closing tag
    std::size_t end = 0; // offset just after the closing tag
};

// The first "<name>" (else "<name " with attributes) and the first "</name>"
// after it. An empty-element tag is never found.
bool findElement(std::string_view text, std::string_view name, TagElement& element);
// The content of the first element name, or empty; found tells which.
std::string_view contentOf(std::string_view text, std::string_view name, bool* found = nullptr);
// Takes the body's first element (after blanks) and consumes it; false when done.
bool nextElement(std::string_view& body, std::string& name, TagElement& element);

// Blanks, CR and LF off both ends.
std::string_view trimId(std::string_view text);
// Blanks off both ends.
std::string_view trimBlanks(std::string_view text);
// A number as atoi reads it; false when no digit starts the text.
bool readNumber(std::string_view text, int& value);

// The five predefined entities and numeric character references decoded;
// anything else is kept as it stands.
std::string decodeEntities(std::string_view text);
// An identifier read from a message: trimmed and decoded.
std::string readId(std::string_view text);
// The data of an item's Data content: CDATA sections taken as they are,
// otherwise entities decoded and one trailing line feed dropped.
std::string itemData(std::string_view content);
// &, <, > and " escaped for element content.
std::string escapeXml(std::string_view text);

} // namespace syncml
