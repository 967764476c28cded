#include "tools/vxrc/TableWriter.h"

#include "compat/mfc/ReadyBitmap.h"
#include "compat/win/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace vxrc {

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string joinWords(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Menus flattened in document order: depth 0 items are the menu's own.
void flattenMenu(const std::vector<compat::MenuItem>& items, int depth, compat::ResourceId menuId, std::string& out)
{
    for (const compat::MenuItem& item : items) {
        out += "    {" + std::to_string(menuId) + ", " + std::to_string(depth) + ", "
            + std::to_string(static_cast<int>(item.kind)) + ", " + std::to_string(item.id) + ", "
            + utf16Literal(item.text) + ", " + quoted(joinWords(item.styles)) + "},\n";
        flattenMenu(item.children, depth + 1, menuId, out);
    }
}

constexpr const char* kPrologue = R"(
#include "compat/mfc/ResourceSet.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace {

struct StringRow
{
    unsigned id;
    const char16_t* text;
};

struct MenuRow
{
    unsigned menu;
    int depth;
    int kind;
    unsigned id;
    const char16_t* text;
    const char* styles;
};

struct DialogRow
{
    unsigned id;
    const char16_t* caption;
    int width, height, fontPoints;
    const char16_t* fontName;
    const char* styles;
    std::size_t firstControl, controlCount;
};

struct ControlRow
{
    int kind;
    int id;
    const char16_t* text;
    int x, y, width, height;
    const char* styles;
};

struct ImageRow
{
    unsigned id;
    const char* name;
    int type;
    const char* path;
    int width, height, hotspotX, hotspotY;
};

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        out.emplace_back(text.substr(0, space));
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    return out;
}

)";

constexpr const char* kRegisterBody = R"(
    for (const StringRow& s : kStrings) {
        if (!set.addString(s.id, s.text))
            return false;
    }
    compat::MenuTemplate* menu = nullptr;
    std::vector<compat::MenuTemplate> menus;
    for (const MenuRow& r : kMenus) {
        if (menus.empty() || menus.back().id != r.menu)
            menus.push_back(compat::MenuTemplate{r.menu, {}});
        menu = &menus.back();
        std::vector<compat::MenuItem>* items = &menu->items;
        for (int d = 0; d < r.depth; ++d)
            items = &items->back().children;
        items->push_back(compat::MenuItem{static_cast<compat::MenuItem::Kind>(r.kind), r.id, r.text, words(r.styles), {}});
    }
    for (compat::MenuTemplate& m : menus) {
        if (!set.addMenu(std::move(m)))
            return false;
    }
    for (const DialogRow& d : kDialogs) {
        compat::DialogTemplate dialog;
        dialog.id = d.id;
        dialog.caption = d.caption;
        dialog.width = d.width;
        dialog.height = d.height;
        dialog.fontPoints = d.fontPoints;
        dialog.fontName = d.fontName;
        dialog.styles = words(d.styles);
        for (std::size_t i = d.firstControl; i < d.firstControl + d.controlCount; ++i) {
            const ControlRow& c = kControls[i];
            dialog.controls.push_back(compat::DialogControl{static_cast<compat::ControlKind>(c.kind), c.id, c.text, c.x,
                c.y, c.width, c.height, words(c.styles)});
        }
        if (!set.addDialog(std::move(dialog)))
            return false;
    }
    for (const ImageRow& i : kImages) {
        if (!set.addImage(compat::ImageEntry{i.id, i.name, static_cast<compat::ImageType>(i.type), i.path, i.width,
                i.height, i.hotspotX, i.hotspotY}))
            return false;
    }
)";

} // namespace

std::string registerFunctionName(const std::string& library)
{
    return "vxRegisterResources_" + library;
}

std::string imageDataName(const std::string& library)
{
    return "vxImageData_" + library;
}

std::string utf16Literal(const std::u16string& text)
{
    // The source is UTF-8, so the compiler makes the UTF-16 units; only
    // characters that break a literal are escaped. Octal escapes are used
    // because they end after three digits, unlike \x.
    std::string out = "u\"";
    for (char c : compat::utf16ToUtf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string tableSource(const SourceReader& sources, const bool withImageData)
{
    const compat::ResourceSet& set = sources.set();
    const std::string library = set.library();
    std::string out = "// Made by vxrc from the resources of " + library + "; do not edit.\n";
    out += kPrologue;

    // Empty arrays are not allowed, so every table starts with an unused row
    // and the loops skip it.
    out += "const StringRow kStringRows[] = {\n    {0, nullptr},\n";
    for (const auto& [id, text] : set.strings())
        out += "    {" + std::to_string(id) + ", " + utf16Literal(text) + "},\n";
    out += "};\n\n";

    out += "const MenuRow kMenuRows[] = {\n    {0, 0, 0, 0, nullptr, nullptr},\n";
    for (const auto& [id, menu] : set.menus())
        flattenMenu(menu.items, 0, id, out);
    out += "};\n\n";

    std::string controls = "const ControlRow kControlRows[] = {\n    {0, 0, nullptr, 0, 0, 0, 0, nullptr},\n";
    out += "const DialogRow kDialogRows[] = {\n    {0, nullptr, 0, 0, 0, nullptr, nullptr, 0, 0},\n";
    std::size_t first = 1;
    for (const auto& [id, d] : set.dialogs()) {
        out += "    {" + std::to_string(id) + ", " + utf16Literal(d.caption) + ", " + std::to_string(d.width) + ", "
            + std::to_string(d.height) + ", " + std::to_string(d.fontPoints) + ", " + utf16Literal(d.fontName) + ", "
            + quoted(joinWords(d.styles)) + ", " + std::to_string(first) + ", " + std::to_string(d.controls.size())
            + "},\n";
        for (const compat::DialogControl& c : d.controls) {
            controls += "    {" + std::to_string(static_cast<int>(c.kind)) + ", " + std::to_string(c.id) + ", "
                + utf16Literal(c.text) + ", " + std::to_string(c.x) + ", " + std::to_string(c.y) + ", "
                + std::to_string(c.width) + ", " + std::to_string(c.height) + ", " + quoted(joinWords(c.styles))
                + "},\n";
        }
        first += d.controls.size();
    }
    out += "};\n\n" + controls + "};\n\n";

    out += "const ImageRow kImageRows[] = {\n    {0, nullptr, 0, nullptr, 0, 0, 0, 0},\n";
    for (const auto& [name, i] : set.images()) {
        out += "    {" + std::to_string(i.id) + ", " + quoted(i.name) + ", " + std::to_string(static_cast<int>(i.type))
            + ", " + quoted(i.path) + ", " + std::to_string(i.width) + ", " + std::to_string(i.height) + ", "
            + std::to_string(i.hotspotX) + ", " + std::to_string(i.hotspotY) + "},\n";
    }
    out += "};\n\n";

    out += "template <typename Row, std::size_t N>\n"
           "std::span<const Row> rows(const Row (&table)[N])\n"
           "{\n    return {table + 1, N - 1};\n}\n\n";
    out += "} // namespace\n\n";

    if (withImageData) {
        out += "extern const unsigned char " + imageDataName(library) + "[];\n";
        out += "extern const std::size_t " + imageDataName(library) + "Size;\n\n";
    }
    out += "bool " + registerFunctionName(library) + "(compat::ResourceSet& set);\n\n";
    out += "bool " + registerFunctionName(library) + "(compat::ResourceSet& set)\n{\n";
    out += "    const auto kStrings = rows(kStringRows);\n    const auto kMenus = rows(kMenuRows);\n";
    out += "    const auto kDialogs = rows(kDialogRows);\n    const auto kImages = rows(kImageRows);\n";
    out += "    const ControlRow* kControls = kControlRows;\n";
    out += kRegisterBody;
    if (withImageData)
        out += "    set.setImageData(" + imageDataName(library) + ", " + imageDataName(library) + "Size);\n";
    out += "    return true;\n}\n";
    return out;
}

std::string qrcSource(const std::string& library, const std::vector<ImageSource>& images)
{
    std::string out = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/vx/" + xmlEscaped(library) + "\">\n";
    std::set<std::string> aliases;
    for (const ImageSource& image : images) {
        if (!aliases.insert(image.alias).second)
            continue;
        // A picture this large is stored as it is: reading a compressed one
        // first unpacks all of it into new memory, at every start that shows
        // it; stored plainly it is read from the mapped library.
        std::error_code error;
        const auto size = std::filesystem::file_size(image.file, error);
        const char* plain = !error && size > kPlainPictureBytes ? " compression-algorithm=\"none\"" : "";
        out += "    <file alias=\"" + xmlEscaped(image.alias) + "\"" + plain + ">"
            + xmlEscaped(std::filesystem::absolute(image.file).lexically_normal().string()) + "</file>\n";
    }
    return out + "</qresource>\n</RCC>\n";
}

std::string idsHeader(const std::string& library, const std::vector<NamedId>& names)
{
    std::string space;
    for (char c : library)
        space += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string out = "// Made by vxrc from the resources of " + library
        + "; do not edit.\n"
          "#pragma once\n\nnamespace "
        + space + "::ids {\n\n";
    std::set<std::string> written;
    for (const NamedId& named : names) {
        if (!written.insert(named.name).second)
            continue;
        const bool control = named.scope.rfind("control", 0) == 0;
        out += std::string("inline constexpr ") + (control ? "int " : "unsigned int ") + named.name + " = "
            + std::to_string(named.id) + ";\n";
    }
    return out + "\n} // namespace " + space + "::ids\n";
}

std::string depfile(const std::string& output, const std::vector<std::filesystem::path>& inputs)
{
    const auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    std::string out = escape(output) + ":";
    for (const auto& input : inputs)
        out += " \\\n  " + escape(std::filesystem::absolute(input).lexically_normal().string());
    return out + "\n";
}

namespace {

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putLittle32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One file of the compiled tree: [at, at + size) holds its bytes. True when
// its rows now start on a 4-byte boundary.
bool alignReadyBitmap(std::string& rcc, std::size_t at, std::size_t size)
{
    const auto shape = compat::readyBitmapShape(reinterpret_cast<const unsigned char*>(rcc.data() + at), size);
    if (!shape)
        return false;
    const std::size_t kHeader = compat::kBitmapHeaderBytes;
    const std::size_t rows = shape->rowsBytes;
    const std::size_t offset = shape->rowsOffset;
    // The first offset at or past the header that lands on the boundary.
    std::size_t wanted = kHeader;
    while ((at + wanted) % 4 != 0)
        ++wanted;
    if (wanted == offset)
        return true;
    if (wanted > size || size - wanted < rows)
        return false;
    std::string moved(rcc, at + offset, rows);
    std::fill(rcc.begin() + static_cast<std::ptrdiff_t>(at + kHeader),
        rcc.begin() + static_cast<std::ptrdiff_t>(at + size), '\0');
    rcc.replace(at + wanted, rows, moved);
    putLittle32(rcc, at + 10, static_cast<std::uint32_t>(wanted));
    return true;
}

} // namespace

int alignReadyBitmaps(std::string& rcc)
{
    // rcc's binary layout: "qres", version, then the offsets of the tree, the
    // data and the names; tree nodes of 14 bytes (22 from version 2 on, with
    // a time), a file's data a 4-byte length and its bytes.
    if (rcc.size() < 20 || rcc.compare(0, 4, "qres") != 0)
        return 0;
    const std::uint32_t version = bigEndian32(rcc, 4);
    const std::size_t tree = bigEndian32(rcc, 8);
    const std::size_t data = bigEndian32(rcc, 12);
    const std::size_t node = version >= 2 ? 22 : 14;
    if (version < 1 || version > 3 || tree >= rcc.size() || data >= rcc.size())
        return 0;
    constexpr std::uint16_t kCompressed = 0x01;
    constexpr std::uint16_t kDirectory = 0x02;
    constexpr std::uint16_t kZstd = 0x04;
    const std::size_t nodes = (rcc.size() - tree) / node;
    int aligned = 0;
    std::vector<std::size_t> pending{0};
    std::vector<bool> seen(nodes, false);
    while (!pending.empty()) {
        const std::size_t index = pending.back();
        pending.pop_back();
        if (index >= nodes || seen[index])
            continue;
        seen[index] = true;
        const std::size_t at = tree + index * node;
        const auto flags = static_cast<std::uint16_t>(
            (static_cast<unsigned char>(rcc[at + 4]) << 8) | static_cast<unsigned char>(rcc[at + 5]));
        if (flags & kDirectory) {
            const std::size_t count = bigEndian32(rcc, at + 6);
            const std::size_t first = bigEndian32(rcc, at + 10);
            for (std::size_t i = 0; i < count && first + i < nodes; ++i)
                pending.push_back(first + i);
            continue;
        }
        if (flags & (kCompressed | kZstd))
            continue;
        const std::size_t blob = data + bigEndian32(rcc, at + 10);
        if (blob > rcc.size() || rcc.size() - blob < 4)
            continue;
        const std::size_t size = bigEndian32(rcc, blob);
        if (rcc.size() - blob - 4 < size)
            continue;
        if (alignReadyBitmap(rcc, blob + 4, size))
            ++aligned;
    }
    return aligned;
}

std::string embedSource(const std::string& library, const std::string& bytes)
{
    std::string out = "// Made by vxrc: the compiled pictures of " + library + "; do not edit.\n#include <cstddef>\n\n";
    // Qt reads the resource tree in place, so keep it aligned.
    out += "extern const unsigned char " + imageDataName(library) + "[];\n";
    out += "extern const std::size_t " + imageDataName(library) + "Size;\n\n";
    out += "alignas(16) const unsigned char " + imageDataName(library) + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i % 20 == 0) ? "\n    " : " ";
        out += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
    }
    out += "\n};\nconst std::size_t " + imageDataName(library) + "Size = " + std::to_string(bytes.size()) + ";\n";
    return out;
}

} // namespace vxrc
