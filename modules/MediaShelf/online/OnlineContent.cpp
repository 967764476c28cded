/*
 * Prepares the provider query, applies the service's reply to the provider list and checks
 * download links against that list. BuildProviderQuery completes the addresses in place,
 * ReadProviderReply matches the reply's keys against them and sets the flags, and
 * CheckProviderLink then accepts only hosts of providers marked allowed. The functions keep no
 * state; what passes between them lives in the caller's ContentProvider entries.
 */
#include "modules/MediaShelf/online/OnlineContent.h"

#include "compat/commonry/XmlDoc.h"
#include "compat/glyphcode/UrlCodec.h"
#include "compat/win/TextCodec.h"

#include <QString>

namespace mediashelf {

namespace {

std::u16string lowerText(const std::u16string& text)
{
    return QString::fromStdU16String(text).toLower().toStdU16String();
}

// prefix must be in lower case already; only text is lowered here.
bool startsNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && lowerText(std::u16string(text.substr(0, prefix.size()))) == prefix;
}

// One plain file or folder name: no separators, no "." or "..", nothing
// unprintable.
bool isPlainName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u".." || name.size() > 200)
        return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == u'/' || c == u'\\' || c == 0x7F)
            return false;
    }
    return true;
}

std::string hostOf(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string_view::npos)
        return {}; // user names in the address are not taken
    rest = rest.substr(0, rest.find(':'));
    std::string host(rest);
    for (char& c : host)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return host;
}

void failWith(std::string* why, const char* text)
{
    if (why)
        *why = text;
}

} // namespace

std::u16string ProviderAddress(const std::u16string& url)
{
    if (url.empty() || url.find(u"://") != std::u16string::npos)
        return url;
    return u"https://" + url;
}

std::string BuildProviderQuery(std::span<ContentProvider> providers, std::string_view media, std::string_view from,
    std::string_view to, std::int64_t now)
{
    std::u16string items;
    // The limit of four counts entries, not items: an entry without an address uses up a place as
    // well.
    for (std::size_t i = 0; i < providers.size() && i < 4; ++i) {
        ContentProvider& provider = providers[i];
        if (provider.url.empty())
            continue;
        // Stored back, not just sent, because ReadProviderReply compares the reply's keys with
        // this completed form.
        provider.url = ProviderAddress(provider.url);
        items += u"<item key=\"" + CXMLDoc::EscapeEncode(provider.url) + u"\"/>";
    }
    if (items.empty())
        return {};
    // from and to are escaped as attribute values; media becomes a tag name as it stands, so it
    // must be a valid one.
    const auto escaped
        = [](std::string_view text) { return compat::utf16ToUtf8(CXMLDoc::EscapeEncode(compat::utf8ToUtf16(text))); };
    return "<iq from=\"" + escaped(from) + "\" to=\"" + escaped(to) + "\" id=\"" + std::to_string(now)
        + "\" type=\"get\"><query xmlns=\"cp:provider\"><method name=\"get:mainlist\"><" + std::string(media)
        + " version=\"0.1\" region=\"cn\" language=\"zh-cn\">" + compat::utf16ToUtf8(items) + "</" + std::string(media)
        + "></method></query></iq>";
}

bool ReadProviderReply(std::string_view reply, std::string_view media, std::span<ContentProvider> providers)
{
    CXMLDoc doc;
    if (!doc.LoadBuffer(reply) || doc.Nodes().size() != 1)
        return false;
    const _xml_element& top = *doc.Nodes()[0];
    // Looks a tag up as given, then with a slash appended to its name.
    const auto find = [&top](std::u16string_view tag) {
        const _xml_element* found = top.FindChild(tag);
        if (!found)
            found = top.FindChild(std::u16string(tag) + u"/");
        return found;
    };
    const _xml_element* iq = find(u"iq");
    const std::u16string* type = iq ? iq->FindAttrValue(u"type") : nullptr;
    if (!type || *type != u"result")
        return false;
    const _xml_element* method = find(u"method");
    const std::u16string* name = method ? method->FindAttrValue(u"name") : nullptr;
    if (!name || *name != u"get:mainlist")
        return false;
    const _xml_element* list = method->FindChild(compat::utf8ToUtf16(media));
    if (!list)
        return false;
    // Every refusal lies above this loop, so a reply that is turned down leaves the flags
    // untouched. Providers that an accepted reply does not name also keep the flags they had.
    for (const auto& item : list->children) {
        const std::u16string* key = item->FindAttrValue(u"key");
        if (!key)
            continue;
        const std::u16string* kind = item->FindAttrValue(u"type");
        for (ContentProvider& provider : providers) {
            // Whole addresses are compared apart from letter case, so a key with an extra final
            // slash does not match.
            if (!provider.url.empty() && lowerText(provider.url) == lowerText(*key)) {
                provider.answered = true;
                // A missing type attribute counts as allowed; only "blacklist", in any letter
                // case, blocks.
                provider.allowed = !(kind && lowerText(*kind) == u"blacklist");
                break;
            }
        }
    }
    return true;
}

std::string MakeDenyPage(const std::u16string& text)
{
    return "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><title>Deny page"
           "</title></head><body>"
        + compat::utf16ToUtf8(CXMLDoc::EscapeEncode(text)) + "</body></html>\n";
}

bool HasLinkScheme(std::u16string_view handOver, std::u16string_view scheme)
{
    return startsNoCase(handOver, lowerText(std::u16string(scheme)));
}

std::optional<ProviderLink> CheckProviderLink(
    std::u16string_view handOver, const LinkKind& kind, std::span<const ContentProvider> providers, std::string* why)
{
    // The checks run from the outside in: scheme, https, characters, host, file name, extension.
    // The first that fails gives the reason, and later steps rely on the earlier ones having
    // passed.
    if (!HasLinkScheme(handOver, kind.scheme)) {
        failWith(why, "not a link of this scheme");
        return std::nullopt;
    }
    const std::string url = compat::utf16ToUtf8(handOver.substr(kind.scheme.size()));
    if (url.rfind("https://", 0) != 0) {
        failWith(why, "downloads are only taken over https");
        return std::nullopt;
    }
    for (char c : url) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            failWith(why, "the address holds blanks or control characters");
            return std::nullopt;
        }
    }
    const std::string host = hostOf(url);
    bool allowed = false;
    for (const ContentProvider& provider : providers) {
        // The empty host is excluded, or a link without a host would match a provider without an
        // address.
        if (provider.allowed && !host.empty() && hostOf(compat::utf16ToUtf8(ProviderAddress(provider.url))) == host)
            allowed = true;
    }
    if (!allowed) {
        failWith(why, "the address is not one of the allowed providers'");
        return std::nullopt;
    }
    std::string path = url.substr(url.find('/', 8) == std::string::npos ? url.size() : url.find('/', 8));
    path = path.substr(0, path.find_first_of("?#"));
    const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // Decoding does not lengthen the text, so its size and one more for the terminator are enough.
    std::string plain(last.size() + 1, '\0');
    const int length = url_decode(last.c_str(), plain.data(), static_cast<int>(plain.size()));
    if (length <= 0) {
        failWith(why, "the address names no file");
        return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(length));
    const std::u16string name = compat::utf8ToUtf16(plain);
    // Checked after decoding, so that a separator written as "%2F" is seen as one.
    if (!isPlainName(name)) {
        failWith(why, "the file name is not one plain name");
        return std::nullopt;
    }
    // Only the part after the last dot counts: "a.b.MP3" gives "mp3". A name without a dot gives
    // an empty extension.
    const std::size_t dot = name.rfind(u'.');
    const std::u16string extension = dot == std::u16string::npos ? u"" : lowerText(name.substr(dot + 1));
    bool known = false;
    for (std::u16string_view taken : kind.extensions)
        known = known || extension == taken;
    if (!known) {
        failWith(why, "the file is not of a kind this link takes");
        return std::nullopt;
    }
    // The address goes out as it was handed over, with its query and escapes; only the name is
    // decoded.
    return ProviderLink{url, name};
}

std::filesystem::path ProviderFolder(const std::filesystem::path& base, const std::u16string& uid)
{
    // The uid becomes a path component, so ".." or a separator in it would lead out of base.
    if (!isPlainName(uid))
        return {};
    return base / std::filesystem::path(uid);
}

} // namespace mediashelf
