#include "modules/Wareshelf/apk/ApkReader.h"

#include "modules/Zipkit/ZipReader.h"

#include <array>
#include <optional>

namespace wareshelf {

namespace {

// "package" from the high byte of its length on, its terminator, then the
// entry "manifest" of length 8: the little-endian pool seen one byte late.
constexpr std::array<unsigned char, 34> kPattern{0x00, 0x70, 0x00, 0x61, 0x00, 0x63, 0x00, 0x6B, 0x00, 0x61, 0x00, 0x67,
    0x00, 0x65, 0x00, 0x00, 0x00, 0x08, 0x00, 0x6D, 0x00, 0x61, 0x00, 0x6E, 0x00, 0x69, 0x00, 0x66, 0x00, 0x65, 0x00,
    0x73, 0x00, 0x74};

constexpr const char* kIconNames[] = {"res/drawable/icon.png", "res/drawable-mdpi/icon.png", "res/drawable/*icon*.png",
    "res/drawable/*logo*.png", "res/drawable-mdpi/*icon*.png"};

unsigned byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

// One pool string in the shifted view at pos; pos moves past it. nullopt
// for a zero length, or one that runs past the data or the maximum.
std::optional<std::u16string> takeString(std::string_view bytes, std::size_t& pos, bool& ended)
{
    ended = false;
    if (pos > bytes.size() || bytes.size() - pos < 4) {
        ended = true;
        return std::nullopt;
    }
    const std::uint32_t count = (byteAt(bytes, pos) << 24) | (byteAt(bytes, pos + 1) << 16)
        | (byteAt(bytes, pos + 2) << 8) | byteAt(bytes, pos + 3);
    if (count == 0)
        return std::nullopt;
    if (count > kMaxManifestString || (bytes.size() - pos - 4) / 2 < count) {
        ended = true;
        return std::nullopt;
    }
    std::u16string text;
    text.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        auto unit = static_cast<char16_t>(byteAt(bytes, pos + 4 + 2 * k) * 256 + byteAt(bytes, pos + 5 + 2 * k));
        // Half a surrogate pair says nothing: it becomes a replacement.
        if (unit >= 0xD800 && unit < 0xE000)
            unit = u'?';
        text += unit;
    }
    pos += 4 + 2 * std::size_t(count);
    return text;
}

bool allDigits(std::u16string_view part)
{
    for (char16_t c : part) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The whole entry, up to max bytes; nullopt when it cannot be read whole.
std::optional<std::string> readEntry(zipkit::CZipReader& zip, int index, std::size_t max)
{
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const std::uint32_t result = zip.Extract(index, chunk, sizeof chunk, zipkit::kZipMemory);
        if (result == zipkit::kZipOk)
            return bytes;
        if (result != zipkit::kZipMoreData || bytes.size() + zip.LastChunkSize() > max)
            return std::nullopt;
        bytes.append(chunk, zip.LastChunkSize());
    }
}

// The first entry of the icon names, in their order; -1 when none is there.
int findIcon(zipkit::CZipReader& zip)
{
    for (const char* pattern : kIconNames) {
        const std::string_view wanted(pattern);
        if (wanted.find('*') == std::string_view::npos) {
            int index = -1;
            if (zip.FindItem(std::u16string(wanted.begin(), wanted.end()), true, &index, nullptr) == zipkit::kZipOk)
                return index;
            continue;
        }
        for (int i = 0; i < zip.ItemCount(); ++i) {
            zipkit::ZIP_ITEM_INFO info;
            const std::uint32_t got = zip.GetItem(i, &info);
            // The directory ends here whatever count the archive claims.
            if (got == zipkit::kZipReadWriteFailed)
                break;
            if (got == zipkit::kZipOk && MatchEntryName(wanted, info.name))
                return i;
        }
    }
    return -1;
}

} // namespace

bool MatchEntryName(std::string_view pattern, std::string_view name)
{
    // Backtracking on the last '*' only: linear for every pattern here.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool IsDottedNumber(std::u16string_view text)
{
    bool someDigits = false;
    std::size_t start = 0;
    for (std::size_t dot = text.find(u'.'); dot != std::u16string_view::npos; dot = text.find(u'.', start)) {
        const std::u16string_view part = text.substr(start, dot - start);
        if (!allDigits(part))
            return false;
        someDigits = someDigits || !part.empty();
        start = dot + 1;
    }
    return someDigits;
}

bool IsPackageNameText(std::u16string_view text)
{
    for (char16_t c : text) {
        const char16_t lower = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
        if (!((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9') || lower == u'.'))
            return false;
    }
    return true;
}

bool ParseManifestStrings(std::string_view bytes, CAppRecord& record)
{
    const std::string_view pattern(reinterpret_cast<const char*>(kPattern.data()), kPattern.size());
    const std::size_t found = bytes.find(pattern);
    if (found == std::string_view::npos)
        return false;
    std::size_t pos = found + kPattern.size();
    bool ended = false;
    const auto package = takeString(bytes, pos, ended);
    if (!package)
        return false;
    record.m_strPackage = *package;

    std::u16string first;
    bool dotted = false;
    for (int i = 0; i < 3 && !dotted; ++i) {
        const auto text = takeString(bytes, pos, ended);
        if (!text)
            return false;
        record.m_strVersionName = *text;
        dotted = IsDottedNumber(*text);
        if (i == 0)
            first = *text;
    }
    if (!dotted)
        record.m_strVersionName = first;

    // A version that reads like a package name was taken the wrong way round.
    const std::u16string_view version(record.m_strVersionName);
    std::size_t start = 0;
    for (std::size_t dot = version.find(u'.'); dot != std::u16string_view::npos; dot = version.find(u'.', start)) {
        if (!allDigits(version.substr(start, dot - start))) {
            if (IsPackageNameText(version))
                std::swap(record.m_strPackage, record.m_strVersionName);
            break;
        }
        start = dot + 1;
    }
    return true;
}

ApkReadResult ReadApkInfo(const std::u16string& apkPath, CAppRecord& record)
{
    if (apkPath.empty())
        return ApkReadResult::NotFound;
    zipkit::CZipReader zip;
    if (zip.Open(apkPath.c_str(), 0, zipkit::kZipFileName) != zipkit::kZipOk)
        return ApkReadResult::NotFound;
    int index = -1;
    if (zip.FindItem(u"AndroidManifest.xml", true, &index, nullptr) != zipkit::kZipOk)
        return ApkReadResult::NoManifest;
    const auto manifest = readEntry(zip, index, kMaxManifestBytes);
    if (!manifest)
        return ApkReadResult::NoManifest;
    if (!ParseManifestStrings(*manifest, record))
        return ApkReadResult::BadManifest;

    const int icon = findIcon(zip);
    if (icon < 0)
        return ApkReadResult::Read;
    // No second candidate: the first icon found is the icon or there is none.
    if (auto bytes = readEntry(zip, icon, kMaxIconBytes); bytes && bytes->size() >= kMinIconBytes)
        record.SetIcon(std::vector<unsigned char>(bytes->begin(), bytes->end()));
    return ApkReadResult::Read;
}

} // namespace wareshelf
