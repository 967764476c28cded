// vCard files: a reader of versions 3.0 and 4.0 (and the 2.1 forms that
// exports still carry: bare types, quoted-printable) and a writer of 3.0.
// A property read keeps its logical line, so a card written back keeps what
// it did not change as it was. Pure functions; any thread.
#pragma once

#include "verdigopim_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compat::pim {

struct VCardParam
{
    std::string name; // upper case
    std::vector<std::string> values; // unquoted, as given
};

struct VERDIGOPIM_EXPORT VCardProperty
{
    std::string group; // "item1" of "item1.EMAIL"; kept as given
    std::string name; // upper case; empty for a line that was not a property
    std::vector<VCardParam> params;
    std::string value; // the value as written (still escaped)
    // The unfolded line as read; written again as it was while not empty.
    // Anything that builds or changes a property leaves it empty.
    std::string line;

    // Values of a parameter (a 2.1 bare parameter counts as a TYPE); with
    // lists split at commas.
    std::vector<std::string> paramValues(std::string_view param) const;
    // Whether TYPE holds type, case-insensitive.
    bool hasType(std::string_view type) const;
    // The value as text: escapes undone, quoted-printable decoded.
    std::string text() const;
    // The components of a structured value (N, ADR, ORG, ...), each unescaped.
    std::vector<std::string> components() const;
    // A list value (CATEGORIES, NICKNAME), each unescaped.
    std::vector<std::string> listItems() const;
    // Inline binary data: ENCODING=b or BASE64, or a data: URI with base64.
    // Nothing for a link or undecodable data.
    std::optional<std::vector<std::uint8_t>> binary() const;
};

struct VERDIGOPIM_EXPORT VCard
{
    std::string version; // as read: "3.0", "4.0", "2.1"
    std::vector<VCardProperty> properties; // BEGIN, END and VERSION left out

    // The first property of that name (upper case), or null.
    const VCardProperty* find(std::string_view name) const;
    // Removes every property of that name; the number removed.
    int removeAll(std::string_view name);
};

struct VCardParseResult
{
    std::vector<VCard> cards;
    std::string error; // empty when the whole input was read
};

// Reads every card of the text. A damaged card (no END, a nested BEGIN) ends
// the reading with an error; the cards before it stay in the result.
VERDIGOPIM_EXPORT VCardParseResult parseVCards(std::string_view text);

// The card as a version 3.0 vCard: CRLF line ends, lines folded at 75 octets
// (never inside a UTF-8 sequence).
VERDIGOPIM_EXPORT std::string writeVCard(const VCard& card);

// Property builders for the writer; the values are escaped here.
VERDIGOPIM_EXPORT VCardProperty vcardText(std::string_view name, std::string_view text);
VERDIGOPIM_EXPORT VCardProperty vcardStructured(std::string_view name, const std::vector<std::string>& components);
VERDIGOPIM_EXPORT VCardProperty vcardList(std::string_view name, const std::vector<std::string>& items);
// PHOTO;ENCODING=b;TYPE=<type>:<base64>
VERDIGOPIM_EXPORT VCardProperty vcardBinary(
    std::string_view name, std::string_view type, const std::vector<std::uint8_t>& data);
VERDIGOPIM_EXPORT void addVCardParam(VCardProperty& property, std::string_view name, std::string_view value);

VERDIGOPIM_EXPORT std::string escapeVCardText(std::string_view text);
VERDIGOPIM_EXPORT std::string unescapeVCardText(std::string_view value);

} // namespace compat::pim
