// Over-the-air settings documents: XML text checked with expat and carried on
// the air as WBXML (libwbxml for the OTA Settings, PROV 1.0 and DRM rights
// languages; the bookmark and the Service Indication written by hand).
// One thread at a time per document.
#pragma once

#include "briefpost_export.h"
#include "gsm/Buffer.h"
#include "sdk/CxString.h"
#include "sdk/CxStringList.h"

#include <string>

namespace Briefpost {

class COtaXmlDoc;

// The state of one parse: the expat parser, the document, the text read
// since the last element boundary and the open elements, innermost last.
class BRIEFPOST_EXPORT CParseState
{
public:
    explicit CParseState(COtaXmlDoc* document);
    CParseState(const CParseState&) = delete;
    CParseState& operator=(const CParseState&) = delete;
    virtual ~CParseState();

    void* GetParser() const { return m_parser; }
    COtaXmlDoc* GetDocument() const { return m_document; }
    const CxString& GetText() const { return m_text; }
    const CxStringList& GetOpenElements() const { return m_open; }

protected:
    static void _ElementStart(void* state, const char* name, const char** attributes);
    static void _ElementEnd(void* state, const char* name);
    static void _ElementData(void* state, const char* text, int length);

private:
    // Hands the text collected since the last element boundary to the
    // document, unless it is only white space.
    void flushText();

    void* m_parser = nullptr;
    COtaXmlDoc* m_document;
    CxString m_text;
    CxStringList m_open;
    std::string m_collected;
};

enum EWbxmlLanguage : int {
    LangOtaSettings = 1901, // libwbxml's WBXML_LANG_OTA_SETTINGS
    LangProv10 = 1601, // WBXML_LANG_PROV10
    LangSi10 = 1301, // WBXML_LANG_SI10
    LangDrmRel10 = 1801, // WBXML_LANG_DRMREL10
    LangSyncML11 = 2101, // WBXML_LANG_SYNCML_SYNCML11
};

class BRIEFPOST_EXPORT COtaXmlDoc
{
public:
    COtaXmlDoc();
    COtaXmlDoc(const COtaXmlDoc& other);
    COtaXmlDoc& operator=(const COtaXmlDoc& other);
    virtual ~COtaXmlDoc();
    static COtaXmlDoc* New(const COtaXmlDoc* from);

    virtual void Reset();
    virtual int EncodeXml(CxString* out);
    virtual int DecodeXml(const CxString& text);
    virtual int EncodeWbxml(CBuffer* out);
    virtual int DecodeWbxml(const CBuffer& wbxml);
    virtual int Convert2UTF8();
    virtual int Convert2MBCS();

    bool IsModified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }
    const CxString& GetSettingDocument() const { return m_text; }
    bool IsUTF8Content() const { return m_utf8; }
    void SetAsUTF8Content(bool on) { m_utf8 = on; }
    int GetDecodeLanguage() const { return m_language; }
    int GetWbxmlVersion() const { return m_version; }
    void SetWbxmlVersion(int version) { m_version = version; }

protected:
    friend class CParseState;
    virtual CParseState* _ConstructParserStateInfo();
    virtual void _DestructParserStateInfo(CParseState*& state);
    virtual void _XmlStartElementHandler(CParseState*, const char*, const char**) { }
    virtual void _XmlEndElementHandler(CParseState*, const char*) { }
    virtual void _XmlElementDataHandler(CParseState*, const char*, const char*) { }

    CxString m_text;
    bool m_modified = false;
    bool m_utf8 = false;
    int m_language = LangOtaSettings;
    int m_version = 1;
};

class BRIEFPOST_EXPORT CWapSetting : public COtaXmlDoc
{ };

class BRIEFPOST_EXPORT CWapProvisioning : public COtaXmlDoc
{
public:
    CWapProvisioning();
};

class BRIEFPOST_EXPORT CBrowserBookmark : public COtaXmlDoc
{
public:
    void Reset() override;
    // Longer texts are kept cut (255 and 50 characters) with 0xE030001B.
    int SetUri(const char* url);
    int SetDescription(const char* name);
    const CxString& GetUri() const { return m_url; }
    const CxString& GetDescription() const { return m_name; }
    int EncodeWbxml(CBuffer* out) override;
    int DecodeWbxml(const CBuffer&) override;

private:
    CxString m_url;
    CxString m_name;
};

class BRIEFPOST_EXPORT CWapPushSi : public COtaXmlDoc
{
public:
    struct AttrToken
    {
        const char* text;
        unsigned char token;
    };

    void Reset() override;
    int SetUri(const char* url);
    int SetDescription(const char* text);
    const CxString& GetUri() const { return m_url; }
    const CxString& GetDescription() const { return m_text; }
    int EncodeWbxml(CBuffer* out) override;
    int DecodeWbxml(const CBuffer&) override;

protected:
    static const unsigned char* _FindAttributeValue(const unsigned char* text, const AttrToken*& row);

private:
    CxString m_url;
    CxString m_text;
};

// An inline string as WBXML: the token octet (none for 0xFFFF; the low octet
// of an attribute token above 255; an element token with 0x40 set), 0x03,
// the text, 0x00 and 0x01. Returns the octets written.
BRIEFPOST_EXPORT int wbxmlAppendInlineString(CBuffer& out, unsigned short token, const char* text, bool convert);
BRIEFPOST_EXPORT int wbxmlAppendInlineString(CBuffer& out, unsigned short token, int value);

} // namespace Briefpost
