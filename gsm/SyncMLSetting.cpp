/*
 * Fills a SyncML account from setters or from XML parse events, and writes it out as nested WBXML
 * elements. While parsing, a CParseSyncState remembers the database slot being filled and collects
 * credentials until their element ends. When encoding, CSyncMLSetting appends its own fields and
 * lets the nested records append theirs; an empty record appends nothing and its error code is
 * ignored. CSmOtaSyncMLSetting then puts a fixed header in front of the result to form the
 * application data of a message.
 */
#include "gsm/SyncMLSetting.h"

#include "gsm/Results.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Briefpost {

namespace {

// At most limit bytes of the text, cut at a character boundary.
std::string cut(const char* text, std::size_t limit)
{
    // Constructing a std::string from null is undefined, so null is turned into an empty text here
    // for the setters that use this function.
    std::string out = text ? text : "";
    if (out.size() > limit) {
        // out[at] is the first byte to be dropped; while it is a continuation byte, the cut would
        // split a character. With limit 5, "abcdé" (6 bytes) starts at 5, steps back to 4 and
        // leaves "abcd".
        std::size_t at = limit;
        while (at > 0 && (static_cast<unsigned char>(out[at]) & 0xC0) == 0x80) {
            --at;
        }
        out.resize(at);
    }
    return out;
}

void element(CBuffer& out, unsigned short token, const std::string& text)
{
    // Passing c_str() means the written text ends at the first zero byte.
    wbxmlAppendInlineString(out, token, text.c_str(), false);
}

} // namespace

// -- CAuth

void CAuth::Reset()
{
    m_level = LevelNone;
    m_scheme = SchemeBasic;
    m_user.clear();
    m_password.clear();
}

void CAuth::SetLevel(int level)
{
    // A level outside 1 to 3 leaves the old one in place, so LevelNone comes back only through
    // Reset. This keeps m_level between 0 and 3, which _XmlEndElementHandler needs when it uses
    // the level as an index.
    if (level >= 1 && level <= 3) {
        m_level = static_cast<ELevel>(level);
    }
}

void CAuth::SetUserName(const char* name)
{
    m_user = cut(name, 80);
}

void CAuth::SetPassword(const char* password)
{
    m_password = cut(password, 60);
}

void CAuth::Set(const char* user, const char* password, int level, int scheme)
{
    SetUserName(user);
    SetPassword(password);
    SetLevel(level);
    SetScheme(scheme);
}

int CAuth::EncodeWbxml(CBuffer* out) const
{
    // Nothing has been appended at this point, so a caller may ignore the error and the element is
    // simply absent.
    if (!out || IsEmpty()) {
        return kErrEmptyRecord;
    }
    // In WBXML, bit 0x40 of a tag says that content follows, so this is tag 0x07 with content. It
    // must be balanced by the END token 0x01 below.
    const unsigned char open = 0x47;
    out->Append(&open, 1);
    if (m_level != LevelNone) {
        wbxmlAppendInlineString(*out, 0x08, static_cast<int>(m_level));
    }
    wbxmlAppendInlineString(*out, 0x09, static_cast<int>(m_scheme));
    if (!m_user.empty()) {
        element(*out, 0x17, m_user);
    }
    if (!m_password.empty()) {
        // The password goes out as Base64. The string is built from the buffer's size, so the
        // encoded bytes need no terminating zero.
        CBuffer encoded(0);
        EncodeBase64(
            reinterpret_cast<const unsigned char*>(m_password.data()), static_cast<int>(m_password.size()), &encoded);
        element(*out, 0x0D, std::string(static_cast<const char*>(encoded), encoded.GetSize()));
    }
    const unsigned char end = 0x01;
    out->Append(&end, 1);
    return kOk;
}

int CAuth::DecodeWbxml(const CBuffer&)
{
    return kErrNotSupported;
}

// -- CRemoteDB

void CRemoteDB::Reset()
{
    m_contentType.clear();
    m_version = "1.0";
    m_uri.clear();
    m_name.clear();
    m_auth.Reset();
    // Must follow the Reset above, which sets LevelNone: a fresh database starts with credentials
    // at level 1.
    m_auth.SetLevel(1);
    m_auth.SetScheme(1);
}

void CRemoteDB::SetContentType(const char* type)
{
    m_contentType = cut(type, 60);
}

void CRemoteDB::SetVersion(const char* version)
{
    m_version = version && *version ? cut(version, 5) : std::string("1.0");
}

void CRemoteDB::SetURI(const char* uri)
{
    m_uri = cut(uri, 100);
}

void CRemoteDB::SetName(const char* name)
{
    m_name = cut(name, 50);
}

int CRemoteDB::EncodeWbxml(CBuffer* out) const
{
    // Content type and URI are both required, which is why they are written below without a test
    // while version and name are optional.
    if (!out || IsEmpty()) {
        return kErrEmptyRecord;
    }
    const unsigned char open = 0x54;
    out->Append(&open, 1);
    element(*out, 0x0E, m_contentType);
    if (!m_version.empty()) {
        element(*out, 0x0F, m_version);
    }
    element(*out, 0x16, m_uri);
    if (!m_name.empty()) {
        element(*out, 0x11, m_name);
    }
    // The result is ignored on purpose: a database without user name and password has no
    // credentials element.
    m_auth.EncodeWbxml(out);
    const unsigned char end = 0x01;
    out->Append(&end, 1);
    return kOk;
}

int CRemoteDB::DecodeWbxml(const CBuffer&)
{
    return kErrNotSupported;
}

// -- CConRef

void CConRef::Reset()
{
    m_type = ConNone;
    // -1 means that neither form has been set, 0 bearer and address, 1 a reference.
    m_form = -1;
    m_reference.clear();
    m_bearer = BearerNone;
    m_addressType = AddrNone;
    m_address.clear();
}

bool CConRef::GetBearInfo(char* address, EBearer* bearer, EAddrType* addressType) const
{
    if (m_form != 0) {
        return false;
    }
    // Copies the terminating zero too. SetBearInfo cuts the address to 150 bytes, hence the 151
    // the caller must provide.
    if (address) {
        std::memcpy(address, m_address.c_str(), m_address.size() + 1);
    }
    if (bearer) {
        *bearer = m_bearer;
    }
    if (addressType) {
        *addressType = m_addressType;
    }
    return true;
}

void CConRef::SetBearInfo(const char* address, int bearer, int addressType)
{
    // Choosing this form discards the reference. The connection type is not touched, so the record
    // stays empty until SetConnectType gives it a nonzero type.
    m_form = 0;
    m_reference.clear();
    m_address = cut(address, 150);
    m_bearer = static_cast<EBearer>(bearer);
    m_addressType = static_cast<EAddrType>(addressType);
}

bool CConRef::GetReferenceId(char* reference) const
{
    // Refuses form 0 alone: a record with no form set returns true and an empty string.
    if (m_form == 0) {
        return false;
    }
    if (reference) {
        std::memcpy(reference, m_reference.c_str(), m_reference.size() + 1);
    }
    return true;
}

void CConRef::SetReferenceId(const char* reference)
{
    // Bearer and address type keep their old values, but EncodeWbxml does not write them in form
    // 1.
    m_form = 1;
    m_address.clear();
    m_reference = cut(reference, 20);
}

int CConRef::EncodeWbxml(CBuffer* out) const
{
    if (!out || IsEmpty()) {
        return kErrEmptyRecord;
    }
    const unsigned char open = 0x4B;
    out->Append(&open, 1);
    wbxmlAppendInlineString(*out, 0x0C, static_cast<int>(m_type));
    // IsEmpty has ruled out -1, so the other branch handles form 0.
    if (m_form == 1) {
        element(*out, 0x13, m_reference);
    } else {
        if (m_bearer != BearerNone) {
            wbxmlAppendInlineString(*out, 0x0A, static_cast<int>(m_bearer));
        }
        wbxmlAppendInlineString(*out, 0x06, static_cast<int>(m_addressType));
        element(*out, 0x05, m_address);
    }
    const unsigned char end = 0x01;
    out->Append(&end, 1);
    return kOk;
}

int CConRef::DecodeWbxml(const CBuffer&)
{
    return kErrNotSupported;
}

// -- CSyncMLSetting

class CSyncMLSetting::CParseSyncState : public CParseState
{
public:
    explicit CParseSyncState(COtaXmlDoc* document)
        : CParseState(document)
    { }

    // Points into m_dbs at the slot being filled; null outside a RemoteDB element and when no slot
    // was free. The setting owns the slot.
    CRemoteDB* current = nullptr;
    // Collects the fields of an Auth element, because its place is decided only when the element
    // ends.
    CAuth auth;

    // The name of the element around the innermost one; empty at the root.
    CxString enclosing() const
    {
        // The last entry is the innermost open element, so the one before it is the parent. With
        // RemoteDB and Auth open, in that order, this returns "RemoteDB". The end handler needs
        // the closing element to be still on the list.
        const CxStringList& open = GetOpenElements();
        return open.GetCount() >= 2 ? open[open.GetCount() - 2] : CxString();
    }
};

CSyncMLSetting::CSyncMLSetting()
{
    // In a constructor this virtual call runs this class's own Reset, not that of a derived class.
    Reset();
}

void CSyncMLSetting::Reset()
{
    COtaXmlDoc::Reset();
    m_port = 80;
    m_address.clear();
    m_name.clear();
    for (CAuth& auth : m_auths) {
        auth.Reset();
    }
    for (CRemoteDB& db : m_dbs) {
        db.Reset();
    }
    m_conRef.Reset();
}

int CSyncMLSetting::EncodeXml(CxString*)
{
    // XML is an input format here; the setting is written with EncodeWbxml.
    return kErrNotSupported;
}

int CSyncMLSetting::DecodeWbxml(const CBuffer&)
{
    return kErrNotSupported;
}

void CSyncMLSetting::SetName(const char* name)
{
    m_name = cut(name, 50);
    SetModified(true);
}

void CSyncMLSetting::SetSyncServerAddress(const char* address)
{
    m_address = cut(address, 150);
    SetModified(true);
}

void CSyncMLSetting::SetSyncServerPort(int port)
{
    m_port = port;
    SetModified(true);
}

int CSyncMLSetting::GetRemoteDBCount() const
{
    // Counts filled slots, which need not be adjacent. After slot 1 of three is deleted this
    // returns 2, yet the last database is still at index 2, so loop up to kRemoteDBSlots to visit
    // them all.
    int count = 0;
    for (const CRemoteDB& db : m_dbs) {
        count += db.IsEmpty() ? 0 : 1;
    }
    return count;
}

CRemoteDB* CSyncMLSetting::RemoteDB(int index)
{
    if (index < 0 || index >= kRemoteDBSlots) {
        return nullptr;
    }
    // The caller can change the slot through the pointer unnoticed, so handing it out already
    // counts as a change. The const overload leaves the flag alone.
    SetModified(true);
    return &m_dbs[index];
}

const CRemoteDB* CSyncMLSetting::RemoteDB(int index) const
{
    return index < 0 || index >= kRemoteDBSlots ? nullptr : &m_dbs[index];
}

int CSyncMLSetting::AddRemoteDB(const CRemoteDB& db, int& index)
{
    for (int i = 0; i < kRemoteDBSlots; ++i) {
        // Takes the lowest empty slot, so one freed by DelRemoteDB is used again. When all are
        // filled, index stays unchanged.
        if (m_dbs[i].IsEmpty()) {
            m_dbs[i] = db;
            index = i;
            SetModified(true);
            return kOk;
        }
    }
    return kErrNoMemory;
}

int CSyncMLSetting::DelRemoteDB(int index)
{
    if (index < 0 || index >= kRemoteDBSlots) {
        return kErrBadArgument;
    }
    // The slot is emptied in place and later databases do not move, so their indexes stay valid.
    m_dbs[index].Reset();
    SetModified(true);
    return kOk;
}

CAuth& CSyncMLSetting::Auth(CAuth::ELevel level)
{
    SetModified(true);
    // Slot 0 takes LevelNone and any level out of range, which keeps the index inside the array.
    return m_auths[level >= 0 && level <= 3 ? level : 0];
}

const CAuth& CSyncMLSetting::Auth(CAuth::ELevel level) const
{
    return m_auths[level >= 0 && level <= 3 ? level : 0];
}

int CSyncMLSetting::SetConnectRef(const CConRef& conRef)
{
    m_conRef = conRef;
    SetModified(true);
    return kOk;
}

int CSyncMLSetting::EncodeWbxml(CBuffer* out)
{
    if (!out || !out->EnsureCapacity(10240)) {
        return kErrNoMemory;
    }
    // Anything the caller already had in the buffer is lost; EncodeAppData has to allow for this.
    out->Clear();
    const unsigned char head[] = {0x01, 0x01, 0x6A, 0x00, 0x55};
    out->Append(head, sizeof head);
    element(*out, 0x18, "1.0");
    element(*out, 0x10, m_address);
    wbxmlAppendInlineString(*out, 0x12, m_port);
    // All seven slots are tried; empty ones append nothing, so gaps do not show in the output.
    for (const CRemoteDB& db : m_dbs) {
        db.EncodeWbxml(out);
    }
    if (!m_name.empty()) {
        element(*out, 0x11, m_name);
    }
    // Slot 0 is left out: credentials without a level of 1 to 3 are not sent at account level.
    for (int level = 1; level <= 3; ++level) {
        m_auths[level].EncodeWbxml(out);
    }
    m_conRef.EncodeWbxml(out);
    // Closes the root element, which the head bytes leave open.
    const unsigned char end = 0x01;
    out->Append(&end, 1);
    return kOk;
}

CParseState* CSyncMLSetting::_ConstructParserStateInfo()
{
    // The handlers cast their state back to this type without a check, so no other type may be
    // returned here.
    return new (std::nothrow) CParseSyncState(this);
}

void CSyncMLSetting::_XmlStartElementHandler(CParseState* base, const char* name, const char**)
{
    auto* state = static_cast<CParseSyncState*>(base);
    if (std::strcmp(name, "RemoteDB") == 0 && !state->current) {
        CRemoteDB temporary;
        // A record needs both content type and URI to count as filled. This placeholder lets a
        // database with a URI but no CTType be kept.
        temporary.SetContentType("text/????");
        int index = -1;
        // Without a URI the slot still counts as empty: a database the file
        // leaves without one is overwritten by the next.
        if (AddRemoteDB(temporary, index) == kOk) {
            // AddRemoteDB copied the temporary, so the pointer must go to the slot itself.
            state->current = &m_dbs[index];
        }
    }
}

void CSyncMLSetting::_XmlEndElementHandler(CParseState* base, const char* name)
{
    auto* state = static_cast<CParseSyncState*>(base);
    if (std::strcmp(name, "RemoteDB") == 0) {
        state->current = nullptr;
    } else if (std::strcmp(name, "Auth") == 0) {
        if (state->current && state->enclosing() == "RemoteDB") {
            state->current->Auth() = state->auth;
        } else {
            // The level is 0 when the element gave none or an invalid one, and 1 to 3 otherwise,
            // so it fits the array. A later Auth of the same level replaces the earlier one.
            m_auths[state->auth.GetLevel()] = state->auth;
        }
        // Otherwise the next Auth element would inherit the fields it leaves out.
        state->auth.Reset();
    }
}

void CSyncMLSetting::_XmlElementDataHandler(CParseState* base, const char* element, const char* text)
{
    auto* state = static_cast<CParseSyncState*>(base);
    // The parent element decides where a value goes, since Name occurs both inside RemoteDB and
    // outside it.
    const CxString around = state->enclosing();
    const std::string name = element ? element : "";
    if (around == "RemoteDB") {
        if (!state->current) {
            return; // an eighth database
        }
        if (name == "CTType") {
            state->current->SetContentType(text);
        } else if (name == "CTVer") {
            state->current->SetVersion(text);
        } else if (name == "URI") {
            state->current->SetURI(text);
        } else if (name == "Name") {
            state->current->SetName(text);
        }
    } else if (around == "Auth") {
        if (name == "AuthLevel") {
            // atoi gives 0 for text that is not a number, and SetLevel ignores 0. SetScheme below
            // has no such filter and would store it.
            state->auth.SetLevel(std::atoi(text));
        } else if (name == "AuthScheme") {
            state->auth.SetScheme(std::atoi(text));
        } else if (name == "Username") {
            state->auth.SetUserName(text);
        } else if (name == "Cred") {
            state->auth.SetPassword(text);
        }
    } else if (around == "ConRef") {
        if (name == "ConType") {
            m_conRef.SetConnectType(std::atoi(text));
        } else if (name == "RefID") {
            m_conRef.SetReferenceId(text);
        }
    } else if (name == "HostAddr") {
        // Sets the member directly, so unlike SetSyncServerAddress it does not call SetModified.
        m_address = cut(text, 150);
    } else if (name == "Port") {
        m_port = std::atoi(text);
    } else if (name == "Name") {
        m_name = cut(text, 50);
    }
}

// -- CSmOtaSyncMLSetting

CSmOtaSyncMLSetting::CSmOtaSyncMLSetting()
    : CSmAppService(49154, 49996)
{
    m_type = static_cast<ESmObjType>(261);
}

CSmOtaSyncMLSetting& CSmOtaSyncMLSetting::operator=(const CSyncMLSetting& document)
{
    // Replaces just the document part. Ports and application data belong to the other base and
    // stay as they were, so EncodeAppData must run again to bring the data up to date.
    CSyncMLSetting::operator=(document);
    return *this;
}

void CSmOtaSyncMLSetting::Reset()
{
    // Both bases have a Reset, and each clears only its own part, so both must be called.
    CSmAppService::Reset();
    CSyncMLSetting::Reset();
}

bool CSmOtaSyncMLSetting::EncodeAppData()
{
    if (!m_appData.EnsureCapacity(15360)) {
        return false;
    }
    m_appData.Clear();
    const unsigned char header[] = {0x01, 0x06, 0x06, 0x05, 0x02, 0x02, 0x0B, 0x81, 0xEA};
    m_appData.Append(header, sizeof header);
    // A separate buffer is needed because EncodeWbxml clears its output, which would wipe the
    // header just written. If encoding fails, m_appData is left with the header alone.
    CBuffer wbxml(0);
    if (EncodeWbxml(&wbxml) != kOk) {
        return false;
    }
    return m_appData.Append(wbxml);
}

} // namespace Briefpost
