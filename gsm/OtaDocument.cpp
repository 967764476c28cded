/*
 * Converts settings documents between XML and WBXML and writes two small WBXML messages octet by
 * octet. Incoming WBXML passes an entity check, becomes XML in libwbxml and then goes through
 * DecodeXml, where a CParseState turns expat's events into calls of the document's virtual
 * handlers; m_text takes the XML only after the parse has succeeded. The way out starts from that
 * m_text, so there must be a decoded text, not marked modified, before COtaXmlDoc can encode.
 * CBrowserBookmark and CWapPushSi go round this path: their setters fill members of their own, and
 * their EncodeWbxml reserves the room first and then appends tokens and strings.
 */
#include "gsm/OtaDocument.h"

#include "gsm/Results.h"

#include <expat.h>
#include <wbxml/wbxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Briefpost {

namespace {

bool onlyWhiteSpace(const char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

// libwbxml 0.11 stops the process with an assertion on an ENTITY whose code
// does not fit 31 bits; such bytes are refused before it sees them. A 0x02
// inside a string is checked too, which can only refuse, never let through.
bool entitiesFit(const CBuffer& wbxml)
{
    const unsigned size = wbxml.GetSize();
    for (unsigned i = 0; i < size; ++i) {
        if (wbxml[static_cast<int>(i)] != 0x02) {
            continue;
        }
        // The code comes seven bits to an octet, highest first, with 0x80 set on all octets but
        // the last: 87 FF FF FF 7F gives 0x7FFFFFFF and passes, 88 80 80 80 00 gives 0x80000000
        // and is refused. Five octets make 35 bits, hence the 64-bit type.
        unsigned long long code = 0;
        unsigned j = i + 1;
        for (; j < size; ++j) {
            const unsigned char b = wbxml[static_cast<int>(j)];
            code = (code << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                break;
            }
            // A fifth octet that still announces another one is refused, whatever value the code
            // would have.
            if (j - i >= 5) {
                return false;
            }
        }
        // When the data ends inside a code, the octets read so far are judged.
        if (code >= 0x80000000ull) {
            return false;
        }
    }
    return true;
}

// 8-bit text is UTF-8 already: "converting" it only bounds its length.
std::string asUtf8(const char* text, std::size_t limit)
{
    std::string out = text ? text : "";
    if (out.size() > limit) {
        // The cut steps back over continuation octets so that no character is split: "aé" is three
        // octets, and a limit of 2 falls inside the é and leaves "a".
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.resize(cut);
    }
    return out;
}

// The first n characters (not bytes) of a UTF-8 text; true when it was cut.
bool cutCharacters(const char* text, int n, CxString* out)
{
    const std::string whole = text ? text : "";
    int characters = 0;
    std::size_t at = 0;
    while (at < whole.size() && characters < n) {
        ++at;
        // The lead octet is already taken; its continuation octets follow it, so that at always
        // stands on a character boundary.
        while (at < whole.size() && (static_cast<unsigned char>(whole[at]) & 0xC0) == 0x80) {
            ++at;
        }
        ++characters;
    }
    *out = whole.substr(0, at).c_str();
    return at < whole.size();
}

} // namespace

// -- CParseState

CParseState::CParseState(COtaXmlDoc* document)
    : m_document(document)
{
    // A failed creation leaves m_parser null, and DecodeXml tests for that before it parses.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser) {
        // expat hands this pointer back as the first argument of each handler, which is how the
        // static functions find their state.
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, _ElementStart, _ElementEnd);
        XML_SetCharacterDataHandler(parser, _ElementData);
        m_parser = parser;
    }
}

CParseState::~CParseState()
{
    if (m_parser) {
        XML_ParserFree(static_cast<XML_Parser>(m_parser));
    }
}

void CParseState::flushText()
{
    // White space between elements, such as the indentation DecodeWbxml asks for, never reaches
    // the document. A text with anything else in it is passed on untrimmed.
    if (!m_collected.empty() && !onlyWhiteSpace(m_collected.data(), static_cast<int>(m_collected.size()))) {
        m_text = CxString(m_collected.data(), static_cast<int>(m_collected.size()));
        // The tail is the element the text stands in, so this has to run before _ElementStart adds
        // a name and before _ElementEnd removes one. The list is not empty here, because
        // _ElementData drops text outside elements.
        const CxString element = m_open.GetTail();
        m_document->_XmlElementDataHandler(this, element, m_text);
    }
    m_collected.clear();
    m_text.Empty();
}

void CParseState::_ElementStart(void* data, const char* name, const char** attributes)
{
    auto* state = static_cast<CParseState*>(data);
    // Text collected up to here belongs to the parent: in <a>x<b> the "x" is reported for a,
    // before b is opened.
    state->flushText();
    state->m_open.AddTail(name);
    state->m_text.Empty();
    state->m_document->_XmlStartElementHandler(state, name, attributes);
}

void CParseState::_ElementEnd(void* data, const char* name)
{
    auto* state = static_cast<CParseState*>(data);
    state->flushText();
    state->m_document->_XmlEndElementHandler(state, name);
    // The name goes only after the end handler has run, so the handler still finds its own element
    // last in GetOpenElements.
    state->m_open.RemoveTail();
    state->m_text.Empty();
}

void CParseState::_ElementData(void* data, const char* text, int length)
{
    auto* state = static_cast<CParseState*>(data);
    if (state->m_open.GetCount() == 0 || length <= 0) {
        return;
    }
    // expat hands one text over in pieces, cut at references and line
    // ends; the document gets it whole at the next element boundary.
    state->m_collected.append(text, static_cast<std::size_t>(length));
}

// -- COtaXmlDoc

COtaXmlDoc::COtaXmlDoc() = default;

// The modified mark is not copied; the new document starts with it false, as assignment also
// leaves it.
COtaXmlDoc::COtaXmlDoc(const COtaXmlDoc& other)
    : m_text(other.m_text)
    , m_utf8(other.m_utf8)
    , m_language(other.m_language)
    , m_version(other.m_version)
{ }

COtaXmlDoc& COtaXmlDoc::operator=(const COtaXmlDoc& other)
{
    if (this != &other) {
        m_language = other.m_language;
        m_version = other.m_version;
        m_text = other.m_text;
        m_utf8 = other.m_utf8;
        m_modified = false;
    }
    return *this;
}

COtaXmlDoc::~COtaXmlDoc() = default;

// Makes a plain COtaXmlDoc even when from is of a derived class. The caller owns the result, which
// is null when there is no memory for the object.
COtaXmlDoc* COtaXmlDoc::New(const COtaXmlDoc* from)
{
    return from ? new (std::nothrow) COtaXmlDoc(*from) : new (std::nothrow) COtaXmlDoc();
}

// The language and the WBXML version stay, since they belong to the kind of document and not to
// its content.
void COtaXmlDoc::Reset()
{
    m_text.Empty();
    m_modified = false;
    m_utf8 = false;
}

int COtaXmlDoc::EncodeXml(CxString* out)
{
    // A text marked modified is stale, and this class has nothing to rebuild it from. It is
    // dropped and the call fails with kErrBadXml; out, if given, then receives the empty text.
    if (m_modified) {
        m_text.Empty();
    }
    if (out) {
        *out = m_text;
    }
    return m_text.IsEmpty() ? kErrBadXml : kOk;
}

CParseState* COtaXmlDoc::_ConstructParserStateInfo()
{
    return new (std::nothrow) CParseState(this);
}

// Takes the pointer by reference to null it, and accepts a null state, so DecodeXml can call it on
// its failure path too.
void COtaXmlDoc::_DestructParserStateInfo(CParseState*& state)
{
    delete state;
    state = nullptr;
}

int COtaXmlDoc::DecodeXml(const CxString& text)
{
    // The old content goes first, so a failed parse leaves the document empty. For the same reason
    // text must not be a reference to this document's own m_text.
    Reset();
    CParseState* state = _ConstructParserStateInfo();
    if (!state || !state->GetParser()) {
        _DestructParserStateInfo(state);
        return kErrNoMemory;
    }
    // The final 1 tells expat that this is the whole document, so an element left open or an empty
    // text is an error. The virtual handlers run inside this call, while m_text is still empty.
    const bool parsed
        = XML_Parse(static_cast<XML_Parser>(state->GetParser()), static_cast<const char*>(text), text.GetLength(), 1)
        == XML_STATUS_OK;
    _DestructParserStateInfo(state);
    if (!parsed) {
        return kErrBadXml;
    }
    m_text = text;
    m_modified = false;
    return kOk;
}

int COtaXmlDoc::EncodeWbxml(CBuffer* out)
{
    if (!out) {
        return kErrBadArgument;
    }
    // Cleared before anything can fail, so no error leaves older octets in out.
    out->Clear();
    // Called without a target, EncodeXml only tells whether m_text is usable. Being virtual, it
    // also lets a derived class refresh m_text first.
    if (EncodeXml(nullptr) != kOk) {
        return kErrBadXml;
    }
    WBXMLConvXML2WBXML* conv = nullptr;
    if (wbxml_conv_xml2wbxml_create(&conv) != WBXML_OK || !conv) {
        return kErrWbxml;
    }
    wbxml_conv_xml2wbxml_set_version(conv, static_cast<WBXMLVersion>(m_version));
    wbxml_conv_xml2wbxml_disable_string_table(conv);
    WB_UTINY* wbxml = nullptr;
    WB_ULONG length = 0;
    // The converter takes a non-const pointer, so it works on a copy and not on m_text itself.
    std::string xml(static_cast<const char*>(m_text), static_cast<std::size_t>(m_text.GetLength()));
    const WBXMLError error = wbxml_conv_xml2wbxml_run(
        conv, reinterpret_cast<WB_UTINY*>(xml.data()), static_cast<WB_ULONG>(xml.size()), &wbxml, &length);
    wbxml_conv_xml2wbxml_destroy(conv);
    if (error != WBXML_OK || !wbxml) {
        // The output block is libwbxml's allocation and the caller's to free, on this path as
        // well; free accepts null.
        std::free(wbxml);
        return kErrWbxml;
    }
    const bool copied = out->Copy(wbxml, static_cast<unsigned>(length));
    std::free(wbxml);
    return copied ? kOk : kErrNoMemory;
}

// The checks and the conversion leave the document as it was when they fail; only the DecodeXml at
// the end replaces its content.
int COtaXmlDoc::DecodeWbxml(const CBuffer& wbxml)
{
    if (wbxml.GetSize() == 0) {
        return kErrNoAnswer;
    }
    if (!entitiesFit(wbxml)) {
        return kErrWbxml;
    }
    WBXMLConvWBXML2XML* conv = nullptr;
    if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK || !conv) {
        return kErrWbxml;
    }
    wbxml_conv_wbxml2xml_set_gen_type(conv, WBXML_GEN_XML_INDENT);
    // The language is set from the document's kind rather than left to be found from the public
    // identifier in the data.
    wbxml_conv_wbxml2xml_set_language(conv, static_cast<WBXMLLanguage>(m_language));
    wbxml_conv_wbxml2xml_set_indent(conv, 4);
    // libwbxml reads its input in place: it gets a copy of its own.
    CBuffer copy(wbxml);
    WB_UTINY* xml = nullptr;
    WB_ULONG length = 0;
    const WBXMLError error
        = wbxml_conv_wbxml2xml_run(conv, copy.GetData(), static_cast<WB_ULONG>(copy.GetSize()), &xml, &length);
    wbxml_conv_wbxml2xml_destroy(conv);
    if (error != WBXML_OK || !xml) {
        std::free(xml);
        return kErrWbxml;
    }
    const CxString text(reinterpret_cast<const char*>(xml), static_cast<int>(length));
    std::free(xml);
    // The generated XML is parsed like any other, so the handlers run and m_text is set in one
    // place only.
    return DecodeXml(text);
}

int COtaXmlDoc::Convert2UTF8()
{
    return kErrNotSupported;
}

int COtaXmlDoc::Convert2MBCS()
{
    return kErrNotSupported;
}

CWapProvisioning::CWapProvisioning()
{
    m_language = LangProv10;
    m_version = 2;
}

// -- CBrowserBookmark

void CBrowserBookmark::Reset()
{
    COtaXmlDoc::Reset();
    m_url.Empty();
    m_name.Empty();
}

int CBrowserBookmark::SetUri(const char* url)
{
    return cutCharacters(url, 255, &m_url) ? kErrTruncated : kOk;
}

int CBrowserBookmark::SetDescription(const char* name)
{
    return cutCharacters(name, 50, &m_name) ? kErrTruncated : kOk;
}

int CBrowserBookmark::EncodeWbxml(CBuffer* out)
{
    if (!out) {
        return kErrBadArgument;
    }
    // Both texts together take at most twice the longer one, and the fixed octets come to 22: 10
    // and 2 and 2 here, and 4 around each string. The 4 * longer + 32 reserved covers that, so the
    // results of the appends are not looked at.
    const int longer = m_url.GetLength() > m_name.GetLength() ? m_url.GetLength() : m_name.GetLength();
    if (!out->EnsureCapacity(static_cast<unsigned>(4 * longer + 32))) {
        return kErrNoMemory;
    }
    out->Clear();
    const unsigned char head[] = {0x01, 0x01, 0x6A, 0x00, 0x45, 0xC6, 0x7F, 0x01, 0x87, 0x17};
    out->Append(head, sizeof head);
    // A token above 255 is written as its low octet without 0x40 added, so 0xFF11 puts 0x11 before
    // the text.
    wbxmlAppendInlineString(*out, 0xFF11, m_url, !IsUTF8Content());
    const unsigned char name[] = {0x87, 0x15};
    out->Append(name, sizeof name);
    wbxmlAppendInlineString(*out, 0xFF11, m_name, !IsUTF8Content());
    const unsigned char tail[] = {0x01, 0x01};
    out->Append(tail, sizeof tail);
    return kOk;
}

int CBrowserBookmark::DecodeWbxml(const CBuffer&)
{
    return kErrNotSupported;
}

// -- CWapPushSi

namespace {

const CWapPushSi::AttrToken kPrefixes[]
    = {{"https://www.", 0x0F}, {"https://", 0x0E}, {"http://www.", 0x0D}, {"http://", 0x0C}, {"", 0}};
const CWapPushSi::AttrToken kSuffixes[] = {{".com/", 0x85}, {".edu/", 0x86}, {".net/", 0x87}, {".org/", 0x88}, {"", 0}};

} // namespace

void CWapPushSi::Reset()
{
    // This m_text is the class's own member and hides the one in COtaXmlDoc.
    m_url.Empty();
    m_text.Empty();
}

int CWapPushSi::SetUri(const char* url)
{
    m_url = url ? url : "";
    return kOk;
}

int CWapPushSi::SetDescription(const char* text)
{
    m_text = text ? text : "";
    return kOk;
}

// Looks for the table's texts one after another and returns where the first one found starts. row
// is left on the matching entry, from which the caller reads the token and the length; without a
// match it stands on the end row.
const unsigned char* CWapPushSi::_FindAttributeValue(const unsigned char* text, const AttrToken*& row)
{
    if (!text || !row) {
        return nullptr;
    }
    // Table order decides, not the place in the text: in "a.org/b.com/" the match is ".com/".
    for (; row->text[0]; ++row) {
        if (const char* at = std::strstr(reinterpret_cast<const char*>(text), row->text)) {
            return reinterpret_cast<const unsigned char*>(at);
        }
    }
    return nullptr;
}

int CWapPushSi::EncodeWbxml(CBuffer* out)
{
    if (!out) {
        return kErrBadArgument;
    }
    const int longer = m_url.GetLength() > m_text.GetLength() ? m_url.GetLength() : m_text.GetLength();
    if (!out->EnsureCapacity(static_cast<unsigned>(4 * longer + 32))) {
        return kErrNoMemory;
    }
    out->Clear();
    const unsigned char head[] = {0x02, 0x05, 0x6A, 0x00, 0x45, 0xC6};
    out->Append(head, sizeof head);
    // The limit lies above the length of either text, so nothing is cut here.
    const std::string url = asUtf8(m_url, 4u * static_cast<unsigned>(longer) + 4);
    const auto* rest = reinterpret_cast<const unsigned char*>(url.c_str());
    // A prefix counts only at the start of the URL.
    const AttrToken* row = kPrefixes;
    bool prefixed = false;
    for (; row->text[0]; ++row) {
        if (url.rfind(row->text, 0) == 0) {
            const unsigned char token = row->token;
            out->Append(&token, 1);
            rest += std::strlen(row->text);
            prefixed = true;
            break;
        }
    }
    if (!prefixed) {
        // Without a known prefix the general href token is written and the whole URL follows as
        // one literal string.
        const unsigned char href = 0x0B;
        out->Append(&href, 1);
    }
    const unsigned char inlineString = 0x03;
    const unsigned char zero = 0x00;
    out->Append(&inlineString, 1);
    if (prefixed) {
        const AttrToken* suffix = kSuffixes;
        if (const unsigned char* at = _FindAttributeValue(rest, suffix)) {
            out->Append(rest, static_cast<unsigned>(at - rest));
            out->Append(&zero, 1);
            out->Append(&suffix->token, 1);
            out->Append(&inlineString, 1);
            rest = at + std::strlen(suffix->text);
        }
    }
    // The + 1 writes the terminating zero as well. When the URL stops right after the ending, an
    // empty string is still written, because its 0x03 is already out.
    out->Append(rest, static_cast<unsigned>(std::strlen(reinterpret_cast<const char*>(rest)) + 1));
    const unsigned char end = 0x01;
    out->Append(&end, 1);
    // The text is content, so it comes after the 0x01 that ends the attributes and before the two
    // that close the elements. An empty one is left out together with its 0x03.
    if (!m_text.IsEmpty()) {
        const std::string text = asUtf8(m_text, 4u * static_cast<unsigned>(longer) + 4);
        out->Append(&inlineString, 1);
        out->Append(reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<unsigned>(text.size() + 1));
    }
    out->Append(&end, 1);
    out->Append(&end, 1);
    return kOk;
}

int CWapPushSi::DecodeWbxml(const CBuffer&)
{
    return kErrNotSupported;
}

int wbxmlAppendInlineString(CBuffer& out, unsigned short token, const char* text, bool convert)
{
    const unsigned before = out.GetSize();
    if (!text) {
        // Without a text the octet loses its 0x40 bit: token 0x45 gives 05 01.
        const unsigned char bytes[2] = {static_cast<unsigned char>(token & ~0x40 & 0xFF), 0x01};
        out.Append(bytes, 2);
        return 2;
    }
    if (token != 0xFFFF) {
        const unsigned char octet
            = token > 255 ? static_cast<unsigned char>(token & 0xFF) : static_cast<unsigned char>(token | 0x40);
        out.Append(&octet, 1);
    }
    const unsigned char inlineString = 0x03;
    out.Append(&inlineString, 1);
    // Converted text is cut to at most 4096 octets on a character boundary; other text goes out
    // whole.
    const std::string bytes = convert ? asUtf8(text, 4096) : std::string(text);
    out.Append(reinterpret_cast<const unsigned char*>(bytes.c_str()), static_cast<unsigned>(bytes.size()));
    const unsigned char end[2] = {0x00, 0x01};
    out.Append(end, 2);
    return static_cast<int>(out.GetSize() - before);
}

int wbxmlAppendInlineString(CBuffer& out, unsigned short token, int value)
{
    // The longest value, "-2147483648", needs 12 octets with its zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return wbxmlAppendInlineString(out, token, text, false);
}

} // namespace Briefpost
