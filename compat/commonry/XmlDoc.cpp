/*
 * Reads XML into a tree of elements through expat's callbacks, and searches and frees that tree.
 * LoadFile() reads the bytes and passes them to LoadBuffer(), which gives the handlers one shared
 * XmlBuild. The start handler opens an element, the text handler collects its characters, and the
 * end handler converts them and closes it. A handler that refuses the document sets an error and
 * stops the parser; LoadBuffer() then frees the partial tree and keeps the message.
 */
#include "compat/commonry/XmlDoc.h"

#include "compat/win/TextCodec.h"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// The state the handlers share during one parse. open and texts grow and shrink together,
// innermost element last. The pointers in open are borrowed: the tree under roots owns the
// elements.
struct XmlBuild
{
    XML_Parser parser = nullptr;
    std::vector<std::unique_ptr<_xml_element>>* roots = nullptr;
    std::vector<_xml_element*> open;
    std::vector<std::string> texts; // UTF-8 text of each open element
    std::string error;
    const CXMLDoc::ElementEnd* ended = nullptr;
};

void xmlStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* build = static_cast<XmlBuild*>(user);
    // With 256 elements open, the start of a 257th stops the parse.
    if (static_cast<int>(build->open.size()) >= CXMLDoc::kMaxDepth) {
        build->error = "elements nested deeper than " + std::to_string(CXMLDoc::kMaxDepth);
        XML_StopParser(build->parser, XML_FALSE);
        return;
    }
    auto element = std::make_unique<_xml_element>();
    element->tag = compat::utf8ToUtf16(name);
    // Expat passes names and values alternately, ended by a null pointer.
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
        element->attributes.emplace_back(compat::utf8ToUtf16(a[0]), compat::utf8ToUtf16(a[1]));
    _xml_element* raw = element.get();
    if (build->open.empty())
        build->roots->push_back(std::move(element));
    else
        build->open.back()->children.push_back(std::move(element));
    build->open.push_back(raw);
    build->texts.emplace_back();
}

void xmlEnd(void* user, const XML_Char*)
{
    auto* build = static_cast<XmlBuild*>(user);
    if (build->open.empty())
        return;
    _xml_element* element = build->open.back();
    // An empty-element tag is reported with no bytes of its own.
    if (XML_GetCurrentByteCount(build->parser) == 0)
        element->tag.push_back(u'/');
    element->text = compat::utf8ToUtf16(build->texts.back());
    std::size_t drop = 0;
    // The top element is not offered to the callback, so whenever drop is above zero there is a
    // parent left to erase from. The callback sees the element with its final tag and text.
    if (build->ended && *build->ended && build->open.size() > 1)
        drop = (*build->ended)(build->open);
    build->open.pop_back();
    build->texts.pop_back();
    // After the pop, the last open element is the parent. The count is capped at the children it
    // has: a drop of 5 with 3 children removes 3. Those are all closed by now, so no pointer in
    // open is left dangling.
    if (drop > 0) {
        auto& siblings = build->open.back()->children;
        siblings.erase(siblings.end() - static_cast<std::ptrdiff_t>(std::min(drop, siblings.size())), siblings.end());
    }
}

// Expat may deliver one run of text in several calls, so the pieces are joined here and converted
// when the element ends. Text on both sides of a child is joined too, while the child's own text
// goes to its own slot.
void xmlText(void* user, const XML_Char* text, int length)
{
    auto* build = static_cast<XmlBuild*>(user);
    if (!build->texts.empty() && length > 0)
        build->texts.back().append(text, static_cast<std::size_t>(length));
}

// Entities declared in a DTD are a way to blow a small file up; plist files
// never need them.
void xmlEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
    const XML_Char*, const XML_Char*)
{
    auto* build = static_cast<XmlBuild*>(user);
    build->error = "entity declarations are not read";
    XML_StopParser(build->parser, XML_FALSE);
}

// An entity the document names but never declares (the reader loads no DTD).
void xmlSkippedEntity(void* user, const XML_Char* name, int)
{
    auto* build = static_cast<XmlBuild*>(user);
    build->error = std::string("unknown entity &") + name + ";";
    XML_StopParser(build->parser, XML_FALSE);
}

// Destroys a tree without recursion, whatever its depth.
void freeTree(std::vector<std::unique_ptr<_xml_element>>& nodes)
{
    std::vector<std::unique_ptr<_xml_element>> pending;
    pending.swap(nodes);
    while (!pending.empty()) {
        std::unique_ptr<_xml_element> element = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before their parent is destroyed, so its destructor finds an
        // empty list and does not recurse.
        for (auto& child : element->children)
            pending.push_back(std::move(child));
        element->children.clear();
    }
}

} // namespace

_xml_element::~_xml_element()
{
    freeTree(children);
}

// Tags are compared whole, so a self-closed element is found only by its name with the slash, such
// as "true/".
const _xml_element* _xml_element::FindChild(std::u16string_view name) const
{
    std::vector<const _xml_element*> stack{this};
    while (!stack.empty()) {
        const _xml_element* element = stack.back();
        stack.pop_back();
        if (element->tag == name)
            return element;
        // Pushed in reverse so that the first child is popped first, which gives document order.
        for (auto it = element->children.rbegin(); it != element->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

const std::u16string* _xml_element::FindAttrValue(std::u16string_view name) const
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

CXMLDoc::CXMLDoc() = default;

CXMLDoc::~CXMLDoc()
{
    freeTree(m_nodes);
}

// The old tree goes first, so a load that fails early leaves an empty document and not the
// previous one.
bool CXMLDoc::LoadFile(const std::filesystem::path& path, const ElementEnd& ended)
{
    freeTree(m_nodes);
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        m_error = "cannot read " + path.string();
        return false;
    }
    if (size > kMaxFileBytes) {
        m_error = path.string() + " is too large";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        m_error = "cannot read " + path.string();
        return false;
    }
    return LoadBuffer(bytes, ended);
}

bool CXMLDoc::LoadBuffer(std::string_view bytes, const ElementEnd& ended)
{
    freeTree(m_nodes);
    m_error.clear();
    if (bytes.size() > kMaxFileBytes) {
        m_error = "document too large";
        return false;
    }
    XmlBuild build;
    build.roots = &m_nodes;
    // Borrowed for the duration of this call; an empty function is allowed and tested for in
    // xmlEnd().
    build.ended = &ended;
    // The encoding given here takes precedence over one named in the document's declaration.
    build.parser = XML_ParserCreate("UTF-8");
    if (!build.parser) {
        m_error = "out of memory";
        return false;
    }
    XML_SetUserData(build.parser, &build);
    XML_SetElementHandler(build.parser, xmlStart, xmlEnd);
    XML_SetCharacterDataHandler(build.parser, xmlText);
    XML_SetEntityDeclHandler(build.parser, xmlEntityDecl);
    XML_SetSkippedEntityHandler(build.parser, xmlSkippedEntity);
    XML_SetParamEntityParsing(build.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // Fed in pieces: expat takes an int length.
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    bool ok = true;
    std::size_t at = 0;
    // The body runs at least once, so an empty buffer still reaches expat and is reported as an
    // error. A document of 40 MiB goes in as 16, 16 and 8 MiB, and the last flag makes expat check
    // that it is complete.
    do {
        const std::size_t piece = std::min(kPiece, bytes.size() - at);
        const bool last = at + piece == bytes.size();
        if (XML_Parse(build.parser, bytes.data() + at, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE)
            != XML_STATUS_OK) {
            ok = false;
            break;
        }
        at += piece;
    } while (at < bytes.size());
    if (!ok) {
        // A handler's own message wins, since expat would merely say that parsing was aborted. The
        // line number must be asked for before the parser is freed.
        if (build.error.empty()) {
            char where[64];
            std::snprintf(where, sizeof where, " at line %lu",
                static_cast<unsigned long>(XML_GetCurrentLineNumber(build.parser)));
            build.error = std::string(XML_ErrorString(XML_GetErrorCode(build.parser))) + where;
        }
        m_error = build.error;
        freeTree(m_nodes);
    }
    XML_ParserFree(build.parser);
    return ok;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: "&<"
// becomes "&amp;&lt;".
std::u16string CXMLDoc::EscapeEncode(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}
