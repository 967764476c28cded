/*
 * Parses vCard text into cards of properties and writes cards back as version 3.0 text. For
 * reading, unfold joins the folded lines, parseProperty splits each into group, name, parameters
 * and raw value, and parseVCards collects them between BEGIN and END. A parsed property keeps its
 * source line, and writeVCard puts that line out again unless it was cleared, so untouched
 * properties keep their text; a property without one is built by serialised. Values are stored
 * still escaped: the accessors decode them on demand, and the builder functions escape what they
 * are given.
 */
#include "compat/pim/VCard.h"

#include "compat/glyphcode/Base64.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace compat::pim {

namespace {

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter: toupper is undefined for negative values, which UTF-8 bytes have where char is signed.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Physical lines joined into logical ones: a line that starts with a space
// or tab continues the one before; a quoted-printable value that ends in
// '=' goes on in the next line. An empty line (an LF then a CR makes one) is
// no line: a fold after it would start a logical line with a space, which no
// writer can write back.
std::vector<std::string> unfold(std::string_view text)
{
    std::vector<std::string> lines;
    bool softBreak = false;
    // The logical line's first ':' and whether the part before it asks for
    // quoted-printable: looked for in each new piece only, or a line folded
    // a million times would be searched a million times over.
    std::size_t colon = std::string::npos;
    bool quotedPrintable = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        // An empty line right after a soft break still counts: it completes the quoted-printable
        // value, and the branch below then removes the '='.
        if (line.empty() && !softBreak)
            continue;
        std::size_t from = 0;
        if (!lines.empty() && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // Only the one fold character is dropped, so NOTE:ab followed by a line of a space and
            // cd gives NOTE:abcd. from marks where the new piece starts, for the colon search
            // below.
            from = lines.back().size();
            lines.back().append(line.substr(1));
        } else if (softBreak && !lines.empty()) {
            lines.back().pop_back(); // the '=' of the soft break
            from = lines.back().size();
            lines.back().append(line);
        } else {
            lines.emplace_back(line);
            colon = std::string::npos;
            quotedPrintable = false;
        }
        const std::string& last = lines.back();
        if (colon == std::string::npos) {
            // Once the colon is found, both answers hold for the rest of the logical line. Only
            // the part before it is searched, so a value that merely contains the words
            // QUOTED-PRINTABLE does not count.
            colon = last.find(':', from);
            quotedPrintable = colon != std::string::npos
                && upper(std::string_view(last).substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
        }
        // back() is valid here: quotedPrintable is true only when the line holds a colon, so the
        // line is not empty.
        softBreak = quotedPrintable && last.back() == '=';
    }
    return lines;
}

// RFC 6868 escapes of version 4.0 parameter values.
std::string caretDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Pairs are taken from left to right, so ^^n gives a caret and the letter n, not a line
        // break. A caret before another character, or at the end, stays.
        if (text[i] == '^' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (next == '^' || next == '\'') {
                out += next == '^' ? '^' : '"';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// Splits a parameter's value list at commas outside quotes, quotes removed.
std::vector<std::string> paramList(std::string_view text, bool caret)
{
    std::vector<std::string> values;
    std::string current;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // Decoding comes after the split, so a quote that ^' stands for cannot open or close a
            // quoted part.
            values.push_back(caret ? caretDecoded(current) : current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last value has no comma after it. Empty text therefore gives one empty value, not an
    // empty list.
    values.push_back(caret ? caretDecoded(current) : current);
    return values;
}

// Parses "[group.]NAME[;param...]:value"; false when the line is none.
bool parseProperty(const std::string& line, bool caret, VCardProperty& out)
{
    // When the result is false, out may already hold a group, a name and some parameters;
    // parseVCards replaces it in that case.
    std::size_t i = 0;
    while (i < line.size() && isNameChar(line[i]))
        ++i;
    if (i == 0 || i >= line.size() || (line[i] != ':' && line[i] != ';'))
        return false;
    const std::string_view full = std::string_view(line).substr(0, i);
    // The last dot counts: item1.TEL gives group item1 and name TEL, a.b.TEL gives group a.b. The
    // name is made upper case so that VCard::find and removeAll can compare exactly.
    const std::size_t dot = full.rfind('.');
    if (dot != std::string_view::npos) {
        out.group = std::string(full.substr(0, dot));
        out.name = upper(full.substr(dot + 1));
    } else {
        out.name = upper(full);
    }
    if (out.name.empty())
        return false;

    while (i < line.size() && line[i] == ';') {
        ++i;
        const std::size_t start = i;
        bool quoted = false;
        // A ';' or ':' inside quotes belongs to the value. A quote that is not closed runs to the
        // end of the line, which then counts as unparsed and is kept whole by the caller.
        while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
            if (line[i] == '"')
                quoted = !quoted;
            ++i;
        }
        if (i >= line.size())
            return false; // no value part
        const std::string_view param = std::string_view(line).substr(start, i - start);
        if (param.empty())
            continue;
        const std::size_t eq = param.find('=');
        VCardParam p;
        if (eq == std::string_view::npos) {
            // A 2.1 bare parameter: an encoding or a type.
            const std::string bare = upper(trimmed(param));
            // TEL;HOME:1 is read as TYPE=HOME. The match ignores case, while the stored value
            // keeps the case it was written in.
            p.name = (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT") ? "ENCODING"
                                                                                                          : "TYPE";
            p.values = {std::string(trimmed(param))};
        } else {
            p.name = upper(trimmed(param.substr(0, eq)));
            p.values = paramList(param.substr(eq + 1), caret);
        }
        out.params.push_back(std::move(p));
    }
    if (i >= line.size() || line[i] != ':')
        return false;
    out.value = line.substr(i + 1);
    // While line is set, writeVCard ignores the other members, so code that changes them must
    // clear it.
    out.line = line;
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string quotedPrintableDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two hex digits must follow: =41 gives 4 * 16 + 1 = 65, the letter A. Other uses of '='
        // stay as written.
        if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at sep where no backslash escapes it.
std::vector<std::string_view> splitEscaped(std::string_view value, char sep)
{
    // The parts are views into value, so its text must outlive them. They keep their backslashes
    // for unescapeVCardText: a\;b;c split at ';' gives a\;b and c. Empty input gives one empty
    // part.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == sep) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

std::string base64Encoded(const std::vector<std::uint8_t>& data)
{
    if (data.empty())
        return {};
    return CBase64::Encode(data.data(), int(data.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact += c;
    }
    std::vector<unsigned char> bytes;
    // Text longer than INT32_MAX characters is not handed to the decoder and fails in the same way
    // as malformed base64.
    if (compact.size() > std::size_t(INT32_MAX) || !CBase64::Decode(compact, bytes))
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool needsQuotes(std::string_view value)
{
    // These are the characters that parseProperty and paramList would otherwise take as the end of
    // the value.
    return value.find_first_of(";:,") != std::string_view::npos;
}

// A parameter value that cannot break the line: no quotes (3.0 has no
// escape for them) and no control characters.
std::string cleanParamValue(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        if (c == '"' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
            continue;
        out += c;
    }
    return out;
}

std::string cleanName(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
            out += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Builds one logical line, not yet folded, for a property that has no source line. Group, names
// and parameter values are reduced to characters that cannot end them early; the value must
// already be escaped, as only its line breaks are dealt with here.
std::string serialised(const VCardProperty& p)
{
    std::string line;
    std::string group;
    for (const char c : p.group) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-')
            group += c;
    }
    if (!group.empty()) {
        line += group;
        line += '.';
    }
    line += cleanName(p.name);
    for (const auto& param : p.params) {
        const std::string name = cleanName(param.name);
        if (name.empty())
            continue;
        line += ';';
        line += name;
        line += '=';
        bool first = true;
        for (const auto& raw : param.values) {
            const std::string value = cleanParamValue(raw);
            if (!first)
                line += ',';
            first = false;
            if (needsQuotes(value)) {
                line += '"';
                line += value;
                line += '"';
            } else {
                line += value;
            }
        }
    }
    line += ':';
    // A value never breaks its line, whoever built it.
    for (std::size_t i = 0; i < p.value.size(); ++i) {
        const char c = p.value[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < p.value.size() && p.value[i + 1] == '\n')
                ++i;
            line += "\\n";
        } else {
            line += c;
        }
    }
    return line;
}

void appendFolded(std::string& out, std::string_view line)
{
    constexpr std::size_t kFirst = 75;
    constexpr std::size_t kNext = 74; // after the leading space
    std::size_t limit = kFirst;
    bool first = true;
    // A line of 200 ASCII bytes goes out as 75, 74 and 51 bytes, the last two behind a space, so
    // no physical line exceeds 75 bytes before its CRLF. A line of exactly 75 is not folded.
    while (line.size() > limit) {
        // line[cut] is the first byte of the next piece; a UTF-8 continuation byte there means the
        // cut would split a character, so it moves back. Stopping at 1 keeps the loop advancing
        // even on bytes that are not UTF-8.
        std::size_t cut = limit;
        // Never inside a UTF-8 sequence.
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (!first)
            out += ' ';
        out.append(line.substr(0, cut));
        out += "\r\n";
        line.remove_prefix(cut);
        limit = kNext;
        first = false;
    }
    if (!first)
        out += ' ';
    out.append(line);
    out += "\r\n";
}

} // namespace

// A parameter may occur several times; the values of all occurrences are gathered in order, so
// TYPE=home;TYPE=cell and TYPE="home,cell" read the same.
std::vector<std::string> VCardProperty::paramValues(std::string_view param) const
{
    std::vector<std::string> values;
    for (const auto& p : params) {
        if (!equalsNoCase(p.name, param))
            continue;
        for (const auto& v : p.values) {
            // Some writers put a list in one quoted value.
            for (const auto part : splitEscaped(v, ','))
                values.emplace_back(trimmed(part));
        }
    }
    return values;
}

bool VCardProperty::hasType(std::string_view type) const
{
    for (const auto& v : paramValues("TYPE")) {
        if (equalsNoCase(v, type))
            return true;
    }
    return false;
}

// Quoted-printable is the outer layer, so it comes off before the backslash escapes: =5Cn first
// becomes \n and then a line break.
std::string VCardProperty::text() const
{
    for (const auto& e : paramValues("ENCODING")) {
        if (equalsNoCase(e, "QUOTED-PRINTABLE"))
            return unescapeVCardText(quotedPrintableDecoded(value));
    }
    return unescapeVCardText(value);
}

std::vector<std::string> VCardProperty::components() const
{
    std::string source = value;
    for (const auto& e : paramValues("ENCODING")) {
        if (equalsNoCase(e, "QUOTED-PRINTABLE"))
            source = quotedPrintableDecoded(value);
    }
    std::vector<std::string> out;
    // Splitting comes before unescaping, or an escaped ';' inside a component would look like a
    // separator. Empty components are kept, because their position gives the others their meaning.
    for (const auto part : splitEscaped(source, ';'))
        out.push_back(unescapeVCardText(part));
    return out;
}

std::vector<std::string> VCardProperty::listItems() const
{
    std::vector<std::string> out;
    for (const auto part : splitEscaped(value, ','))
        out.push_back(unescapeVCardText(part));
    return out;
}

// Handles both the ENCODING parameter and inline data: URIs. An empty result means either that the
// value is not inline base64, as with a plain web address, or that it did not decode.
std::optional<std::vector<std::uint8_t>> VCardProperty::binary() const
{
    for (const auto& e : paramValues("ENCODING")) {
        if (equalsNoCase(e, "b") || equalsNoCase(e, "BASE64"))
            return base64Decoded(value);
    }
    const std::string_view v = trimmed(value);
    if (v.size() > 5 && equalsNoCase(v.substr(0, 5), "data:")) {
        const std::size_t comma = v.find(',');
        if (comma == std::string_view::npos)
            return std::nullopt;
        const std::string_view header = v.substr(5, comma - 5);
        // ;base64 is 7 characters long and must end the header, so image/jpeg;base64 passes.
        if (header.size() < 7 || !equalsNoCase(header.substr(header.size() - 7), ";base64"))
            return std::nullopt;
        return base64Decoded(v.substr(comma + 1));
    }
    return std::nullopt;
}

// Returns the first match in card order. name must be upper case because the comparison is exact,
// and the pointer holds only until properties is changed.
const VCardProperty* VCard::find(std::string_view name) const
{
    for (const auto& p : properties) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// Lines kept whole because they did not parse have an empty name, so removing a property by its
// name leaves them in the card.
int VCard::removeAll(std::string_view name)
{
    const auto before = properties.size();
    std::erase_if(properties, [&](const VCardProperty& p) { return p.name == name; });
    return int(before - properties.size());
}

VCardParseResult parseVCards(std::string_view text)
{
    VCardParseResult result;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::optional<VCard> card;
    for (const std::string& line : unfold(text)) {
        if (trimmed(line).empty())
            continue;
        VCardProperty property;
        // Caret escapes are decoded only once the current card has given its VERSION as 4.0, so
        // properties before that line keep their carets.
        const bool parsed = parseProperty(line, card && card->version == "4.0", property);
        const bool isCardMark = parsed && property.group.empty() && equalsNoCase(trimmed(property.value), "VCARD");
        if (isCardMark && property.name == "BEGIN") {
            if (card) {
                // Cards finished before the error stay in result.cards, and the open one is
                // dropped, so callers must look at error and not only at the list.
                result.error = "a card begins inside another one";
                return result;
            }
            card.emplace();
            continue;
        }
        if (!card)
            continue; // text between cards
        if (isCardMark && property.name == "END") {
            result.cards.push_back(std::move(*card));
            card.reset();
            continue;
        }
        if (parsed && property.name == "VERSION" && property.group.empty()) {
            // Held apart from the properties because writeVCard puts out its own VERSION line,
            // always 3.0.
            card->version = std::string(trimmed(property.value));
            continue;
        }
        if (!parsed) {
            // Kept whole, so writing the card back loses nothing.
            property = VCardProperty();
            // The name stays empty, so find does not return this line even when parsing broke off
            // after a valid name.
            property.line = line;
        }
        card->properties.push_back(std::move(property));
    }
    if (card)
        result.error = "a card is not ended (END:VCARD missing)";
    return result;
}

std::string writeVCard(const VCard& card)
{
    std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const auto& p : card.properties) {
        if (!p.line.empty()) {
            appendFolded(out, p.line);
            continue;
        }
        // Built properties with these names are left out, since they would open or close a card
        // among the properties or repeat the version.
        if (p.name.empty() || p.name == "BEGIN" || p.name == "END" || p.name == "VERSION")
            continue;
        appendFolded(out, serialised(p));
    }
    out += "END:VCARD\r\n";
    return out;
}

// unescapeVCardText reverses this, except that CR and CRLF come back as LF and dropped control
// characters stay lost. Since a;b becomes a\;b, the result can be joined with bare ';' or ','
// separators.
std::string escapeVCardText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ',':
            out += "\\,";
            break;
        case ';':
            out += "\\;";
            break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\\n";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            // Other control characters have no place in a vCard.
            if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string unescapeVCardText(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Takes the pair in one step, so \\n gives a backslash and the letter n, not a line break.
        const char next = value[++i];
        switch (next) {
        case 'n':
        case 'N':
            out += '\n';
            break;
        case '\\':
        case ',':
        case ';':
        case ':':
            out += next;
            break;
        default:
            // Not an escape of the format: kept as written.
            out += '\\';
            out += next;
        }
    }
    return out;
}

VCardProperty vcardText(std::string_view name, std::string_view text)
{
    VCardProperty p;
    p.name = std::string(name);
    p.value = escapeVCardText(text);
    return p;
}

VCardProperty vcardStructured(std::string_view name, const std::vector<std::string>& components)
{
    VCardProperty p;
    p.name = std::string(name);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i)
            p.value += ';';
        // Only the text inside a component is escaped and the separators stay bare, so a;b and c
        // give a\;b;c. Empty components still get their separator, which keeps later ones in
        // place.
        p.value += escapeVCardText(components[i]);
    }
    return p;
}

VCardProperty vcardList(std::string_view name, const std::vector<std::string>& items)
{
    VCardProperty p;
    p.name = std::string(name);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            p.value += ',';
        // Same scheme with bare commas: the items a,b and c give a\,b,c, which listItems splits
        // back into two.
        p.value += escapeVCardText(items[i]);
    }
    return p;
}

VCardProperty vcardBinary(std::string_view name, std::string_view type, const std::vector<std::uint8_t>& data)
{
    VCardProperty p;
    p.name = std::string(name);
    addVCardParam(p, "ENCODING", "b");
    if (!type.empty())
        addVCardParam(p, "TYPE", type);
    // No escaping is needed, as the base64 alphabet holds no backslash, comma or semicolon.
    p.value = base64Encoded(data);
    return p;
}

void addVCardParam(VCardProperty& property, std::string_view name, std::string_view value)
{
    // Without this, writeVCard would put out the old source line and the new parameter would be
    // lost.
    property.line.clear();
    for (auto& p : property.params) {
        // A further value for the same name joins the earlier ones, so TYPE home and then cell
        // give TYPE=home,cell.
        if (equalsNoCase(p.name, name)) {
            p.values.emplace_back(value);
            return;
        }
    }
    property.params.push_back(VCardParam{upper(name), {std::string(value)}});
}

} // namespace compat::pim
