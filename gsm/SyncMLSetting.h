// The SyncML account pushed to a phone over the air: server, up to seven
// remote databases, credentials per level and the connection it uses. Read
// from an XML settings file, written on the air as hand-made WBXML.
#pragma once

#include "briefpost_export.h"
#include "gsm/AppService.h"
#include "gsm/OtaDocument.h"

#include <string>

namespace Briefpost {

// One set of credentials. It is used both for the account, one per level, and inside a CRemoteDB.
// The text setters cut to a fixed number of bytes, and EncodeWbxml writes the record as one
// element.
class BRIEFPOST_EXPORT CAuth
{
public:
    enum ELevel : int { LevelNone = 0, Level1 = 1, Level2 = 2, Level3 = 3 };
    enum EScheme : int { SchemeBasic = 1 };

    CAuth() { Reset(); }
    virtual ~CAuth() = default;
    CAuth(const CAuth&) = default;
    CAuth& operator=(const CAuth&) = default;

    // Either a user name or a password is enough to be written; level and scheme do not count.
    bool IsEmpty() const { return m_user.empty() && m_password.empty(); }
    void Reset();
    ELevel GetLevel() const { return m_level; }
    void SetLevel(int level);
    EScheme GetScheme() const { return m_scheme; }
    // Any number is stored unchecked and later written as it is. The enum's fixed int type lets it
    // hold values that have no enumerator.
    void SetScheme(int scheme) { m_scheme = static_cast<EScheme>(scheme); }
    const char* GetUserName() const { return m_user.c_str(); }
    void SetUserName(const char* name);
    const char* GetPassword() const { return m_password.c_str(); }
    void SetPassword(const char* password);
    void Set(const char* user, const char* password, int level, int scheme);
    int EncodeWbxml(CBuffer* out) const;
    int DecodeWbxml(const CBuffer&);

private:
    // Stays within 0 to 3, as it serves as an index into CSyncMLSetting::m_auths.
    ELevel m_level = LevelNone;
    EScheme m_scheme = SchemeBasic;
    std::string m_user;
    std::string m_password;
};

// One database on the server with its own credentials. An empty object also marks a free slot in
// CSyncMLSetting, so there is no separate flag for slots in use.
class BRIEFPOST_EXPORT CRemoteDB
{
public:
    CRemoteDB() { Reset(); }
    virtual ~CRemoteDB() = default;
    CRemoteDB(const CRemoteDB&) = default;
    CRemoteDB& operator=(const CRemoteDB&) = default;

    // One missing field is enough: a database with a content type but no URI is empty, is not
    // written, and its slot may be given away.
    bool IsEmpty() const { return m_contentType.empty() || m_uri.empty(); }
    void Reset();
    const char* GetContentType() const { return m_contentType.c_str(); }
    void SetContentType(const char* type);
    const char* GetVersion() const { return m_version.c_str(); }
    void SetVersion(const char* version);
    const char* GetURI() const { return m_uri.c_str(); }
    void SetURI(const char* uri);
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name);
    CAuth& Auth() { return m_auth; }
    const CAuth& Auth() const { return m_auth; }
    int EncodeWbxml(CBuffer* out) const;
    int DecodeWbxml(const CBuffer&);

private:
    std::string m_contentType;
    std::string m_version;
    std::string m_uri;
    std::string m_name;
    CAuth m_auth;
};

// How the phone connects, in one of two exclusive forms: bearer with address, or a reference by
// name. Setting one form clears the text of the other, and a connection type is needed besides.
class BRIEFPOST_EXPORT CConRef
{
public:
    // Only zero is named in these enums; other numbers pass through the casts in the setters and
    // are written out unchanged.
    enum EConType : int { ConNone = 0 };
    enum EBearer : int { BearerNone = 0 };
    enum EAddrType : int { AddrNone = 0 };

    CConRef() { Reset(); }
    virtual ~CConRef() = default;
    CConRef(const CConRef&) = default;
    CConRef& operator=(const CConRef&) = default;

    // Needs both a nonzero type and a chosen form. After SetReferenceId alone the record is still
    // empty and is not encoded.
    bool IsEmpty() const { return m_type == ConNone || m_form == -1; }
    void Reset();
    EConType GetConnectType() const { return m_type; }
    void SetConnectType(int type) { m_type = static_cast<EConType>(type); }
    bool IsBearerInfoExist() const { return m_form == 0; }
    // address: room for 151 bytes.
    bool GetBearInfo(char* address, EBearer* bearer, EAddrType* addressType) const;
    void SetBearInfo(const char* address, int bearer, int addressType);
    // reference: room for 21 bytes.
    bool GetReferenceId(char* reference) const;
    void SetReferenceId(const char* reference);
    int EncodeWbxml(CBuffer* out) const;
    int DecodeWbxml(const CBuffer&);

private:
    EConType m_type = ConNone;
    // -1 none, 0 bearer and address, 1 reference; selects which fields EncodeWbxml writes.
    int m_form = -1;
    std::string m_reference;
    EBearer m_bearer = BearerNone;
    EAddrType m_addressType = AddrNone;
    std::string m_address;
};

// The account document. The inherited XML parser drives the three protected handlers, which fill
// the same members as the public setters. Databases and credentials live in fixed arrays inside
// the object, so pointers and references to them last as long as the object, though their contents
// may be replaced.
class BRIEFPOST_EXPORT CSyncMLSetting : public COtaXmlDoc
{
public:
    static constexpr int kRemoteDBSlots = 7;

    CSyncMLSetting();
    CSyncMLSetting(const CSyncMLSetting&) = default;
    // Memberwise copying is enough, as the members declared here are values and hold no pointers
    // to one another.
    CSyncMLSetting& operator=(const CSyncMLSetting&) = default;

    void Reset() override;
    int EncodeXml(CxString* out) override;
    int EncodeWbxml(CBuffer* out) override;
    int DecodeWbxml(const CBuffer&) override;

    const char* GetVersion() const { return "1.0"; }
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name);
    const char* GetSyncServerAddress() const { return m_address.c_str(); }
    void SetSyncServerAddress(const char* address);
    int GetSyncServerPort() const { return m_port; }
    void SetSyncServerPort(int port);
    int GetRemoteDBCount() const;
    CRemoteDB* RemoteDB(int index);
    const CRemoteDB* RemoteDB(int index) const;
    // Returns kErrNoMemory when no slot is empty; index is set only on success.
    int AddRemoteDB(const CRemoteDB& db, int& index);
    int DelRemoteDB(int index);
    CAuth& Auth(CAuth::ELevel level);
    const CAuth& Auth(CAuth::ELevel level) const;
    const CConRef& GetConnectRef() const { return m_conRef; }
    int SetConnectRef(const CConRef& conRef);

protected:
    class CParseSyncState;
    CParseState* _ConstructParserStateInfo() override;
    void _XmlStartElementHandler(CParseState* state, const char* name, const char** attributes) override;
    void _XmlEndElementHandler(CParseState* state, const char* name) override;
    void _XmlElementDataHandler(CParseState* state, const char* element, const char* text) override;

private:
    std::string m_address;
    int m_port = 80;
    std::string m_name;
    // Indexed by level. Slot 0 holds credentials without a valid level, which EncodeWbxml skips.
    CAuth m_auths[4];
    // A slot is free when its IsEmpty is true, and free slots may lie between filled ones.
    CRemoteDB m_dbs[kRemoteDBSlots];
    CConRef m_conRef;
};

// Joins the account document with a message service, so that it can be sent as application data.
// The document base supplies the WBXML and the service base the buffer that EncodeAppData fills.
class BRIEFPOST_EXPORT CSmOtaSyncMLSetting : public CSmAppService, public CSyncMLSetting
{
public:
    CSmOtaSyncMLSetting();
    CSmOtaSyncMLSetting(const CSmOtaSyncMLSetting& other) = default;
    CSmOtaSyncMLSetting& operator=(const CSmOtaSyncMLSetting& other) = default;
    // Takes over a plain document, for instance one parsed from XML, without touching the message
    // part.
    CSmOtaSyncMLSetting& operator=(const CSyncMLSetting& document);
    void Reset() override;
    // The caller receives a new object. Plain new throws when memory runs out, so this does not
    // return null.
    CSmMedia* Clone() const override { return new CSmOtaSyncMLSetting(*this); }
    // No stored record for this kind.
    bool Load(void*) override { return false; }
    bool Save(void*) const override { return false; }
    // Rebuilds the data from the current settings on each call; returns false if a buffer cannot
    // grow or the encoding fails.
    bool EncodeAppData() override;
};

} // namespace Briefpost
