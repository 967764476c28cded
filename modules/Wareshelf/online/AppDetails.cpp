/*
 * Turns a library record into a detail query, reads the answer back into plain values, and decides
 * which addresses and links may be followed. The ContentService that AppContentService reads from
 * the settings is the common input: its two addresses are the yardstick for both IsServiceAddress
 * and CheckAppLink. Screenshot bytes go through StoreScreenshot to a path that NextPreviewPath
 * picks. The functions keep no state between calls, so callers pass in the service, the time and
 * the folder.
 */
#include "modules/Wareshelf/online/AppDetails.h"

#include "compat/commonry/XmlDoc.h"
#include "compat/win/AtomicFile.h"
#include "compat/win/TextCodec.h"
#include "modules/Wareshelf/dialogs/AskUser.h"
#include "modules/Wareshelf/online/ContentClient.h"
#include "modules/Wareshelf/store/AppRecords.h"

#include <QBuffer>
#include <QImage>
#include <QString>
#include <QUrl>

#include <charconv>
#include <span>

namespace wareshelf {

namespace {

constexpr int kShotWidth = 320;
constexpr int kShotHeight = 480;
constexpr std::u16string_view kAppScheme = u"vxvd-app:";
// The empty entry admits a name without an extension; ApkFileName gives such a name its ".apk"
// afterwards.
constexpr std::u16string_view kAppLinkExtensions[] = {u"apk", u""};

const _xml_element* findTag(const _xml_element& from, std::u16string_view tag)
{
    // A self-closed element's tag ends in "/".
    const _xml_element* found = from.FindChild(tag);
    return found ? found : from.FindChild(std::u16string(tag) + u"/");
}

bool isTag(const _xml_element& element, std::u16string_view tag)
{
    return element.tag == tag || element.tag == std::u16string(tag) + u"/";
}

std::u16string trimmed(const std::u16string& text)
{
    return QString::fromStdU16String(text).trimmed().toStdU16String();
}

std::string escaped(const std::u16string& text)
{
    return compat::utf16ToUtf8(CXMLDoc::EscapeEncode(text));
}

// "host|port" of an https address; empty for anything else.
std::string httpsOrigin(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // User info is refused because text before an '@' can look like the service's host while the
    // real host follows it.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    // A port left out counts as 443, so an address that spells out 443 and one that omits it
    // compare equal.
    return url.host().toLower().toStdString() + "|" + std::to_string(url.port(443));
}

} // namespace

ContentService AppContentService()
{
    CxRegSDK settings = AppMgrSettings();
    // A missing setting becomes an empty string, which httpsOrigin later turns into an origin that
    // matches nothing.
    const auto read = [&settings](const char16_t* name) {
        return std::u16string(static_cast<const char16_t*>(settings.GetProfileStringW(u"", name, u"")));
    };
    return {compat::utf16ToUtf8(read(u"OnlineStartPage")), compat::utf16ToUtf8(read(u"OnlineQueryUrl")),
        read(u"OnlineProvider")};
}

std::u16string PlatformText(std::uint32_t level)
{
    // Level 0 falls in this first group too; every level above 7 ends at the last return.
    if (level < 5)
        return u"1.6";
    if (level == 6)
        return u"2.01";
    if (level == 7)
        return u"2.1";
    return u"2.2";
}

std::string BuildDetailQuery(
    const CAppRecord& record, const std::u16string& provider, const std::u16string& platform, std::int64_t now)
{
    // The id is the low 32 bits of the time read as a signed number: 1700000000 stays as it is,
    // while 2147483648 becomes -2147483648.
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(now & 0xFFFFFFFF));
    return "<iq to=\"" + escaped(provider) + "\" id=\"" + std::to_string(id)
        + "\" type=\"get\"><query xmlns=\"cp:provider\"><method name=\"get:detail\"><application package=\""
        + escaped(record.m_strPackage) + "\" version=\"" + std::to_string(record.m_nVersionCode)
        + "\"><platform name=\"android\" version=\"" + escaped(platform) + "\"/></application></method></query></iq>";
}

std::optional<DetailAnswer> ReadDetailAnswer(std::string_view body)
{
    // The size is checked before parsing, so an oversized body costs no parsing work.
    if (body.size() > kMaxDetailAnswer)
        return std::nullopt;
    CXMLDoc doc;
    if (!doc.LoadBuffer(body) || doc.Nodes().size() != 1)
        return std::nullopt;
    const _xml_element& top = *doc.Nodes()[0];
    const _xml_element* iq = findTag(top, u"iq");
    const std::u16string* type = iq ? iq->FindAttrValue(u"type") : nullptr;
    if (!type || *type != u"result")
        return std::nullopt;
    const _xml_element* method = findTag(top, u"method");
    const std::u16string* name = method ? method->FindAttrValue(u"name") : nullptr;
    if (!name || *name != u"get:detail")
        return std::nullopt;
    const _xml_element* application = findTag(*method, u"application");
    const std::u16string* package = application ? application->FindAttrValue(u"package") : nullptr;
    if (!package || package->empty())
        return std::nullopt;
    DetailAnswer answer;
    // The package is mandatory because the view finds the row to update by it; the fields below
    // are optional, and an absent one stays unset.
    answer.package = *package;
    // An empty description element still sets the value, to an empty text, which differs from an
    // answer without the element.
    if (const _xml_element* description = findTag(*application, u"description"))
        answer.description = description->text;
    if (const _xml_element* shots = findTag(*application, u"screenshot")) {
        for (const auto& child : shots->children) {
            // Addresses are stored trimmed, and one of nothing but white space is dropped.
            if (isTag(*child, u"url") && !trimmed(child->text).empty())
                answer.screenshots.push_back(trimmed(child->text));
        }
    }
    if (const _xml_element* update = findTag(*application, u"update")) {
        if (const std::u16string* version = update->FindAttrValue(u"version")) {
            const std::string digits = compat::utf16ToUtf8(trimmed(*version));
            std::int32_t value = 0;
            // The whole text must be a number that fits 32 bits: " 12 " gives 12 after trimming,
            // while "12a" stops at the 'a' and "2147483648" overflows, and both leave
            // onlineVersion unset.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && end == digits.data() + digits.size())
                answer.onlineVersion = value;
        }
        if (const std::u16string* url = update->FindAttrValue(u"url"))
            answer.updateAddress = *url;
    }
    return answer;
}

bool IsServiceAddress(std::u16string_view address, const ContentService& service)
{
    const std::string origin = httpsOrigin(QString::fromStdU16String(std::u16string(address)));
    if (origin.empty())
        return false;
    // An unset or non-https own address yields an empty origin, which cannot equal the non-empty
    // one checked above.
    for (const std::string& own : {service.siteUrl, service.queryUrl}) {
        if (origin == httpsOrigin(QString::fromStdString(own)))
            return true;
    }
    return false;
}

std::filesystem::path NextPreviewPath(const std::filesystem::path& folder)
{
    std::error_code error;
    for (int n = 0;; ++n) {
        std::filesystem::path candidate = folder / ("preview_" + std::to_string(n) + ".jpg");
        // The link itself is examined, not its target, so a dangling link counts as taken. Gaps
        // are filled: with preview_0 and preview_2 present the result is preview_1.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
    }
}

bool StoreScreenshot(std::string_view bytes, const std::filesystem::path& target)
{
    QByteArray stored(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QImage picture;
    // Either side over its limit triggers the scaling, and the aspect ratio is kept: 640 x 480
    // becomes 320 x 240, and 320 x 960 becomes 160 x 480. Bytes that do not decode as a picture
    // skip this block.
    if (picture.loadFromData(stored) && (picture.width() > kShotWidth || picture.height() > kShotHeight)) {
        const QImage shrunk = picture.scaled(kShotWidth, kShotHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // One that cannot be shrunk is kept as it came.
        if (shrunk.save(&buffer, "JPEG", 95))
            stored = jpeg;
    }
    compat::AtomicFile file;
    // The commit comes last and only after a complete write; a failure at any step makes the
    // function return false.
    return file.open(target)
        && file.write(std::span(
            reinterpret_cast<const std::uint8_t*>(stored.constData()), static_cast<std::size_t>(stored.size())))
        && file.commit();
}

bool IsAppLink(std::u16string_view handOver)
{
    return mediashelf::HasLinkScheme(handOver, kAppScheme);
}

std::optional<mediashelf::ProviderLink> CheckAppLink(
    std::u16string_view handOver, const ContentService& service, std::string* why)
{
    std::vector<mediashelf::ContentProvider> hosts;
    // Empty settings add no host, so with both unset the link is checked against an empty list.
    for (const std::string& own : {service.siteUrl, service.queryUrl}) {
        if (!own.empty())
            hosts.push_back({u"", u"", compat::utf8ToUtf16(own), true, true});
    }
    const mediashelf::LinkKind kind{kAppScheme, kAppLinkExtensions};
    return mediashelf::CheckProviderLink(handOver, kind, hosts, why);
}

std::u16string ApkFileName(const std::u16string& name)
{
    // The length test must come first, since size() - 4 would wrap for a shorter name and substr
    // would throw. "Game.APK" is kept, "game" becomes "game.apk" and "apk" becomes "apk.apk".
    const bool apk = name.size() >= 4 && QString::fromStdU16String(name.substr(name.size() - 4)).toLower() == u".apk";
    return apk ? name : name + u".apk";
}

} // namespace wareshelf
