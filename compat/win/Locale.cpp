/*
 * Turns the user's POSIX locale into Windows-style date and time pictures, language ids and text
 * comparisons. A strftime format taken from the locale is rewritten as a picture, which formatDate
 * or formatTime can then fill in; both walk it with formatPicture and supply their own letters.
 * The locale name comes from the environment, and each formatting or collating call opens a
 * locale_t of its own, so the process's global locale is not changed. Case folding uses one shared
 * C.UTF-8 locale instead, and language ids come from a fixed table searched in both directions.
 */
#include "compat/win/Locale.h"

#include "compat/win/TextCodec.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

namespace compat {

namespace {

// The order of the table matters: a language without a listed region takes its first entry, so
// "zh" gives zh_TW's 0x0404 and "en" gives en_US's 0x0409.
struct LanguageEntry
{
    const char* name;
    WORD id;
};

// Names with a region first, so the reverse lookup finds the usual form.
constexpr LanguageEntry kLanguages[] = {
    {"en_US", 0x0409},
    {"en_GB", 0x0809},
    {"zh_TW", 0x0404},
    {"zh_CN", 0x0804},
    {"zh_HK", 0x0C04},
    {"zh_SG", 0x1004},
    {"zh_MO", 0x1404},
    {"en_AU", 0x0C09},
    {"en_CA", 0x1009},
    {"de_DE", 0x0407},
    {"fr_FR", 0x040C},
    {"es_ES", 0x0C0A},
    {"it_IT", 0x0410},
    {"ja_JP", 0x0411},
    {"ko_KR", 0x0412},
    {"nl_NL", 0x0413},
    {"pl_PL", 0x0415},
    {"pt_BR", 0x0416},
    {"pt_PT", 0x0816},
    {"ru_RU", 0x0419},
    {"sv_SE", 0x041D},
    {"th_TH", 0x041E},
    {"tr_TR", 0x041F},
    {"ar_SA", 0x0401},
    {"he_IL", 0x040D},
    {"cs_CZ", 0x0405},
    {"da_DK", 0x0406},
    {"el_GR", 0x0408},
    {"fi_FI", 0x040B},
    {"hu_HU", 0x040E},
    {"nb_NO", 0x0414},
    {"vi_VN", 0x042A},
    {"id_ID", 0x0421},
    {"ms_MY", 0x043E},
    {"uk_UA", 0x0422},
    {"fa_IR", 0x0429},
    {"hi_IN", 0x0439},
    {"ro_RO", 0x0418},
};

std::string environmentLocale(const char* category)
{
    // An empty variable counts as unset. With LC_ALL empty and LC_TIME set to de_DE.UTF-8 the
    // answer is de_DE.UTF-8, whatever LANG holds.
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

// A locale_t for the user's settings, falling back to C when not installed.
class UserLocale
{
public:
    explicit UserLocale(int mask, const char* category)
    {
        // With a null base, the categories outside the mask come from the C locale.
        m_locale = newlocale(mask, environmentLocale(category).c_str(), nullptr);
        if (!m_locale)
            m_locale = newlocale(mask, "C.UTF-8", nullptr);
        if (!m_locale)
            m_locale = newlocale(mask, "C", nullptr);
    }
    ~UserLocale()
    {
        if (m_locale)
            freelocale(m_locale);
    }
    // A copy would free the same locale_t twice.
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    // Null when all three attempts failed, so the users below test it or go through langText,
    // which does.
    locale_t get() const { return m_locale; }

private:
    locale_t m_locale = nullptr;
};

std::u32string toCodePoints(std::u16string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its
            // partner is kept as its own value.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

std::u16string langText(locale_t locale, nl_item item)
{
    return utf8ToUtf16(locale ? nl_langinfo_l(item, locale) : "");
}

// The width is a minimum: 7 at width 2 gives "07", 12 at width 1 stays "12". The sign is dropped.
std::u16string number(int value, std::size_t width)
{
    std::u16string digits;
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    // The body runs once even for 0, which must give "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v);
    while (digits.size() < width)
        digits.insert(digits.begin(), u'0');
    return digits;
}

// Walks a Win32 picture: runs of one letter go to field(letter, count).
template<typename Field>
std::u16string formatPicture(std::u16string_view picture, Field field)
{
    std::u16string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        // Quoted text is copied without its quotes, and two quotes in a row where no quoted run is
        // open give one. Without a closing quote the rest of the picture is literal: end stops at
        // the size, and the step past it ends the loop.
        if (c == u'\'') {
            if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            std::size_t end = i + 1;
            while (end < picture.size() && picture[end] != u'\'')
                ++end;
            out.append(picture.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t count = 1;
        while (i + count < picture.size() && picture[i + count] == c)
            ++count;
        // What field refuses is copied as it stands, which is how the separators in "dd/MM/yyyy"
        // get through.
        if (!field(out, c, count))
            out.append(count, c);
        i += count;
    }
    return out;
}

} // namespace

std::u16string pictureFromStrftime(std::string_view format)
{
    std::u16string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            const char c = format[i];
            // A bare letter would be read as a field by formatPicture, so each one is quoted: "%d
            // de %B" becomes dd 'd''e' MMMM, and formatPicture reads the two quoted runs back as
            // "de". A lone % at the end of the format is copied too.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                out += u'\'' + std::u16string(1, static_cast<char16_t>(c)) + u'\'';
            else
                out += static_cast<char16_t>(static_cast<unsigned char>(c));
            continue;
        }
        char conversion = format[++i];
        // The modifier is dropped and the letter behind it decides: %Ey becomes yy and %Od becomes
        // dd.
        if ((conversion == 'E' || conversion == 'O' || conversion == '-' || conversion == '_' || conversion == '0')
            && i + 1 < format.size())
            conversion = format[++i];
        switch (conversion) {
        case 'd':
            out += u"dd";
            break;
        case 'e':
            out += u"d";
            break;
        case 'm':
            out += u"MM";
            break;
        case 'b':
        case 'h':
            out += u"MMM";
            break;
        case 'B':
            out += u"MMMM";
            break;
        case 'a':
            out += u"ddd";
            break;
        case 'A':
            out += u"dddd";
            break;
        case 'y':
            out += u"yy";
            break;
        case 'Y':
            out += u"yyyy";
            break;
        case 'H':
            out += u"HH";
            break;
        case 'k':
            out += u"H";
            break;
        case 'I':
            out += u"hh";
            break;
        case 'l':
            out += u"h";
            break;
        case 'M':
            out += u"mm";
            break;
        case 'S':
            out += u"ss";
            break;
        case 'p':
        case 'P':
            out += u"tt";
            break;
        case 'D':
            out += u"MM/dd/yy";
            break;
        case 'F':
            out += u"yyyy-MM-dd";
            break;
        case 'T':
            out += u"HH:mm:ss";
            break;
        case 'R':
            out += u"HH:mm";
            break;
        case 'r':
            out += u"hh:mm:ss tt";
            break;
        case '%':
            out += u"%";
            break;
        case 'Z':
        case 'z':
            break; // pictures carry no zone
        default:
            break;
        }
    }
    return out;
}

std::u16string userShortDatePicture()
{
    UserLocale locale(LC_TIME_MASK, "LC_TIME");
    // The format points into the locale's own data, so it must be rewritten before the locale is
    // freed on return.
    const char* format = locale.get() ? nl_langinfo_l(D_FMT, locale.get()) : "%m/%d/%y";
    return pictureFromStrftime(format);
}

std::u16string userTimePicture()
{
    UserLocale locale(LC_TIME_MASK, "LC_TIME");
    const char* format = locale.get() ? nl_langinfo_l(T_FMT, locale.get()) : "%H:%M:%S";
    return pictureFromStrftime(format);
}

std::u16string formatDate(std::u16string_view picture, int year, int month, int day, int weekday)
{
    UserLocale locale(LC_TIME_MASK, "LC_TIME");
    return formatPicture(picture, [&](std::u16string& out, char16_t c, std::size_t count) {
        if (c == u'd') {
            // One or two letters give the number, three the short name, more the full name.
            // Weekday 0 is Sunday, as ABDAY_1 and DAY_1 are, so 3 gives Wednesday. A weekday out
            // of range writes nothing, yet counts as handled so that the letters do not show.
            if (count <= 2)
                out += number(day, count);
            else if (weekday >= 0 && weekday < 7)
                out += langText(locale.get(), static_cast<nl_item>((count == 3 ? ABDAY_1 : DAY_1) + weekday));
            return true;
        }
        if (c == u'M') {
            // Months count from 1, hence the - 1: month 12 gives MON_1 + 11, December.
            if (count <= 2)
                out += number(month, count);
            else if (month >= 1 && month <= 12)
                out += langText(locale.get(), static_cast<nl_item>((count == 3 ? ABMON_1 : MON_1) + month - 1));
            return true;
        }
        if (c == u'y') {
            // 2005 gives "5" for y, "05" for yy and "2005" for longer runs.
            out += count <= 2 ? number(year % 100, count) : number(year, 4);
            return true;
        }
        return false;
    });
}

std::u16string formatTime(std::u16string_view picture, int hour, int minute, int second)
{
    UserLocale locale(LC_TIME_MASK, "LC_TIME");
    return formatPicture(picture, [&](std::u16string& out, char16_t c, std::size_t count) {
        // Longer runs print like two letters: minute 5 is "05" for both mm and mmm.
        const std::size_t width = std::min<std::size_t>(count, 2);
        switch (c) {
        case u'h':
            // The 12-hour clock has no 0: hours 0 and 12 both give 12, and 13 gives 1.
            out += number(hour % 12 == 0 ? 12 : hour % 12, width);
            return true;
        case u'H':
            out += number(hour, width);
            return true;
        case u'm':
            out += number(minute, width);
            return true;
        case u's':
            out += number(second, width);
            return true;
        case u't': {
            std::u16string marker = langText(locale.get(), hour < 12 ? AM_STR : PM_STR);
            // Locales that use the 24-hour clock may define no markers.
            if (marker.empty())
                marker = hour < 12 ? u"AM" : u"PM";
            out += count == 1 ? marker.substr(0, 1) : marker;
            return true;
        }
        default:
            return false;
        }
    });
}

std::u32string foldNoCase(std::u16string_view text)
{
    // C.UTF-8 lower-cases all of Unicode, whatever the user's locale is.
    static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    // Surrogate pairs are joined first because towlower_l takes one whole character. Folding maps
    // one code point to one, so "ß" does not match "ss".
    std::u32string folded = toCodePoints(text);
    for (char32_t& c : folded)
        c = static_cast<char32_t>(
            ctype ? towlower_l(static_cast<wint_t>(c), ctype) : std::towlower(static_cast<wint_t>(c)));
    return folded;
}

int compareNoCase(std::u16string_view a, std::u16string_view b)
{
    // Folded code points are compared by value, so the order does not depend on the user's
    // language: "z" comes before "ä". compareCollated is the one that follows the locale.
    const int order = foldNoCase(a).compare(foldNoCase(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareCollated(std::u16string_view a, std::u16string_view b, bool ignoreCase)
{
    // LC_CTYPE is opened along with the collation because towlower_l needs it.
    UserLocale locale(LC_COLLATE_MASK | LC_CTYPE_MASK, "LC_COLLATE");
    auto wide = [&](std::u16string_view text) {
        std::wstring w;
        for (char32_t c : toCodePoints(text))
            w.push_back(static_cast<wchar_t>(
                ignoreCase && locale.get() ? towlower_l(static_cast<wint_t>(c), locale.get()) : c));
        return w;
    };
    const std::wstring x = wide(a);
    const std::wstring y = wide(b);
    const int r = locale.get() ? wcscoll_l(x.c_str(), y.c_str(), locale.get()) : x.compare(y);
    // wcscoll_l promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

WORD languageIdFromLocaleName(std::string_view name)
{
    // "de_DE.UTF-8@euro" -> "de_DE"; "de" alone takes the first "de_*" entry.
    const std::string_view base = name.substr(0, name.find_first_of(".@"));
    // The exact pass comes first; otherwise en_GB would get the first English entry's 0x0409
    // instead of its own 0x0809.
    for (const auto& entry : kLanguages) {
        if (base == entry.name)
            return entry.id;
    }
    // An unlisted region falls back to its language: de_AT is cut to "de" and gives 0x0407. "C"
    // matches nothing and ends as US English.
    const std::string_view language = base.substr(0, base.find('_'));
    for (const auto& entry : kLanguages) {
        if (std::string_view(entry.name).substr(0, 2) == language && language.size() == 2)
            return entry.id;
    }
    return 0x0409;
}

std::string localeNameFromLanguageId(WORD id)
{
    for (const auto& entry : kLanguages) {
        if (entry.id == id)
            return entry.name;
    }
    // Unlike the lookup by name, an unknown id has no default; the caller gets an empty text.
    return {};
}

WORD userLanguageId()
{
    // This follows the language of messages, which can differ from the LC_TIME one used for dates.
    return languageIdFromLocaleName(environmentLocale("LC_MESSAGES"));
}

} // namespace compat
