/*
 * Translates between locale names, numeric language identifiers, three-letter abbreviations and
 * English language names. GetUserLocale takes a name from the environment, LocaleFromName turns it
 * into an identifier, and GetLocaleInfoText describes that identifier. In the other direction
 * LanguageIdFromCode finds the identifier of an abbreviation, and GetLanguageName goes on from
 * there to the English name. Both tables are constant and no result is kept, so the environment is
 * read again whenever the user's locale is asked for.
 */
#include "setup/cdinstall/shared/SetupHelpers.h"

#include "compat/win/Locale.h"

#include <cstdio>
#include <cstdlib>

namespace setup {

namespace {

// Pairs an abbreviation with a Windows language identifier. The low ten bits of the identifier are
// the primary language and the upper six the region: ENG is 0x0809, language 0x09 with region 2.
struct AbbreviationRow
{
    const char* code;
    WORD id;
};

// Searched in this order; the first match counts (BGR and others appear twice).
constexpr AbbreviationRow kAbbreviations[] = {{"IVL", 0x007F}, {"AFK", 0x0436}, {"SQI", 0x041C}, {"ARA", 0x0401},
    {"ARI", 0x0801}, {"ARE", 0x0C01}, {"ARL", 0x1001}, {"ARG", 0x1401}, {"ARM", 0x1801}, {"ART", 0x1C01},
    {"ARO", 0x2001}, {"ARY", 0x2401}, {"ARS", 0x2801}, {"ARJ", 0x2C01}, {"ARB", 0x3001}, {"ARK", 0x3401},
    {"ARU", 0x3801}, {"ARH", 0x3C01}, {"ARQ", 0x4001}, {"HYE", 0x042B}, {"AZE", 0x042C}, {"AZE", 0x082C},
    {"EUQ", 0x042D}, {"BEL", 0x0423}, {"BGR", 0x0402}, {"BGR", 0x0455}, {"CAT", 0x0403}, {"CHT", 0x0404},
    {"CHS", 0x0804}, {"ZHH", 0x0C04}, {"ZHI", 0x1004}, {"ZHM", 0x1404}, {"HRV", 0x041A}, {"CSY", 0x0405},
    {"DAN", 0x0406}, {"DIV", 0x0465}, {"NLD", 0x0413}, {"NLB", 0x0813}, {"ENU", 0x0409}, {"ENG", 0x0809},
    {"ENA", 0x0C09}, {"ENC", 0x1009}, {"ENZ", 0x1409}, {"ENI", 0x1809}, {"ENS", 0x1C09}, {"ENJ", 0x2009},
    {"ENB", 0x2409}, {"ENL", 0x2809}, {"ENT", 0x2C09}, {"ENW", 0x3009}, {"ENP", 0x3409}, {"ETI", 0x0425},
    {"FOS", 0x0438}, {"FAR", 0x0429}, {"FIN", 0x040B}, {"FRA", 0x040C}, {"FRB", 0x080C}, {"FRC", 0x0C0C},
    {"FRS", 0x100C}, {"FRL", 0x140C}, {"FRM", 0x180C}, {"GLC", 0x0456}, {"KAT", 0x0437}, {"DEU", 0x0407},
    {"DES", 0x0807}, {"DEA", 0x0C07}, {"DEL", 0x1007}, {"DEC", 0x1407}, {"ELL", 0x0408}, {"GUJ", 0x0447},
    {"HEB", 0x040D}, {"HIN", 0x0439}, {"HUN", 0x040E}, {"ISL", 0x040F}, {"IND", 0x0421}, {"ITA", 0x0410},
    {"ITS", 0x0810}, {"JPN", 0x0411}, {"KAN", 0x044B}, {"KNK", 0x0457}, {"KOR", 0x0412}, {"KOR", 0x0812},
    {"KYR", 0x0440}, {"LVI", 0x0426}, {"LTH", 0x0427}, {"LTH", 0x0827}, {"MKI", 0x042F}, {"MSL", 0x043E},
    {"MSB", 0x083E}, {"MAR", 0x044E}, {"MON", 0x0450}, {"NOR", 0x0414}, {"NON", 0x0814}, {"PLK", 0x0415},
    {"PTB", 0x0416}, {"PTG", 0x0816}, {"PAN", 0x0446}, {"ROM", 0x0418}, {"RUS", 0x0419}, {"SAN", 0x044F},
    {"SRB", 0x0C1A}, {"SRL", 0x081A}, {"SKY", 0x041B}, {"SLV", 0x0424}, {"ESP", 0x040A}, {"ESM", 0x080A},
    {"ESN", 0x0C0A}, {"ESG", 0x100A}, {"ESC", 0x140A}, {"ESA", 0x180A}, {"ESD", 0x1C0A}, {"ESV", 0x200A},
    {"ESO", 0x240A}, {"ESR", 0x280A}, {"ESS", 0x2C0A}, {"ESF", 0x300A}, {"ESL", 0x340A}, {"ESY", 0x380A},
    {"ESZ", 0x3C0A}, {"ESB", 0x400A}, {"ESE", 0x440A}, {"ESH", 0x480A}, {"ESI", 0x4C0A}, {"ESU", 0x500A},
    {"ESU", 0x0430}, {"SWK", 0x0441}, {"SVE", 0x041D}, {"SVF", 0x081D}, {"SYR", 0x045A}, {"TAM", 0x0449},
    {"TTT", 0x0444}, {"TEL", 0x044A}, {"THA", 0x041E}, {"TRK", 0x041F}, {"UKR", 0x0422}, {"URD", 0x0420},
    {"URD", 0x0820}, {"UZB", 0x0443}, {"UZB", 0x0843}, {"VIT", 0x042A}};

// Describes a language without its region, so all the regional rows of the abbreviation table that
// share a primary language lead to one row here.
struct PrimaryLanguage
{
    WORD primary;
    // Empty for the invariant language. LocaleFromName returns before its search when the language
    // is empty, so that row is never matched by name.
    const char* iso;
    const char* english;
};

// The primary languages of the table above: their ISO 639 code (how a Linux
// locale names them) and English name.
constexpr PrimaryLanguage kPrimaries[]
    = {{0x7F, "", "Invariant Language"}, {0x36, "af", "Afrikaans"}, {0x1C, "sq", "Albanian"}, {0x01, "ar", "Arabic"},
        {0x2B, "hy", "Armenian"}, {0x2C, "az", "Azeri"}, {0x2D, "eu", "Basque"}, {0x23, "be", "Belarusian"},
        {0x02, "bg", "Bulgarian"}, {0x55, "my", "Burmese"}, {0x03, "ca", "Catalan"}, {0x04, "zh", "Chinese"},
        {0x1A, "hr", "Croatian"}, {0x05, "cs", "Czech"}, {0x06, "da", "Danish"}, {0x65, "dv", "Divehi"},
        {0x13, "nl", "Dutch"}, {0x09, "en", "English"}, {0x25, "et", "Estonian"}, {0x38, "fo", "Faroese"},
        {0x29, "fa", "Farsi"}, {0x0B, "fi", "Finnish"}, {0x0C, "fr", "French"}, {0x56, "gl", "Galician"},
        {0x37, "ka", "Georgian"}, {0x07, "de", "German"}, {0x08, "el", "Greek"}, {0x47, "gu", "Gujarati"},
        {0x0D, "he", "Hebrew"}, {0x39, "hi", "Hindi"}, {0x0E, "hu", "Hungarian"}, {0x0F, "is", "Icelandic"},
        {0x21, "id", "Indonesian"}, {0x10, "it", "Italian"}, {0x11, "ja", "Japanese"}, {0x4B, "kn", "Kannada"},
        {0x57, "kok", "Konkani"}, {0x12, "ko", "Korean"}, {0x40, "ky", "Kyrgyz"}, {0x26, "lv", "Latvian"},
        {0x27, "lt", "Lithuanian"}, {0x2F, "mk", "Macedonian"}, {0x3E, "ms", "Malay"}, {0x4E, "mr", "Marathi"},
        {0x50, "mn", "Mongolian"}, {0x14, "nb", "Norwegian"}, {0x15, "pl", "Polish"}, {0x16, "pt", "Portuguese"},
        {0x46, "pa", "Punjabi"}, {0x18, "ro", "Romanian"}, {0x19, "ru", "Russian"}, {0x4F, "sa", "Sanskrit"},
        {0x1B, "sk", "Slovak"}, {0x24, "sl", "Slovenian"}, {0x0A, "es", "Spanish"}, {0x30, "st", "Sutu"},
        {0x41, "sw", "Swahili"}, {0x1D, "sv", "Swedish"}, {0x5A, "syr", "Syriac"}, {0x49, "ta", "Tamil"},
        {0x44, "tt", "Tatar"}, {0x4A, "te", "Telugu"}, {0x1E, "th", "Thai"}, {0x1F, "tr", "Turkish"},
        {0x22, "uk", "Ukrainian"}, {0x20, "ur", "Urdu"}, {0x43, "uz", "Uzbek"}, {0x2A, "vi", "Vietnamese"}};

// The mask strips the region: 0x0C07, Austrian German, becomes 0x07 and finds the German row. The
// result is null for a language without a row, and callers have to test for it.
const PrimaryLanguage* primaryOf(WORD id)
{
    for (const auto& row : kPrimaries) {
        if (row.primary == (id & 0x3FF))
            return &row;
    }
    return nullptr;
}

std::string environmentLocaleName()
{
    // The usual POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable
    // set to an empty text counts as unset and the next one is tried.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    // LocaleFromName maps this name to US English.
    return "C";
}

} // namespace

LCID LocaleFromName(std::string_view localeName)
{
    // Encoding and modifier go first, then the region: "de_AT.UTF-8@euro" leaves "de_AT" as base
    // and "de" as language.
    const std::string_view base = localeName.substr(0, localeName.find_first_of(".@"));
    const std::string_view language = base.substr(0, base.find('_'));
    // As the encoding is already gone, "C.UTF-8" ends up here too.
    if (language.empty() || language == "C" || language == "POSIX")
        return 0x0409;
    // The suite's own table knows the regions; a language it lacks takes the
    // default region of its primary language.
    const WORD known = compat::languageIdFromLocaleName(base);
    // The identifier is turned back into a name to see that it really belongs to the language
    // asked for. Without this test an identifier of some other language would be taken and the
    // search below never reached.
    if (compat::localeNameFromLanguageId(known).substr(0, language.size()) == language)
        return known;
    for (const auto& row : kPrimaries) {
        // Region 1 is the default one, so a "sw" that gets this far becomes 0x0400 | 0x41, which
        // is 0x0441.
        if (language == row.iso)
            return LCID(0x0400 | row.primary);
    }
    // A language that neither table knows is treated as US English, so callers always get a usable
    // identifier.
    return 0x0409;
}

LCID GetUserLocale()
{
    return LocaleFromName(environmentLocaleName());
}

std::string GetLocaleInfoText(LCID locale, DWORD type)
{
    // The bits above the low 16 carry the sort order of an LCID and would spoil the comparisons
    // with the tables.
    const WORD id = WORD(locale & 0xFFFF);
    switch (type) {
    case kLocaleLanguageId: {
        char text[8];
        // Padded to four digits, so 0x0407 reads "0407". A WORD never needs more than four, which
        // fits the buffer with its terminating 0.
        std::snprintf(text, sizeof text, "%04X", unsigned(id));
        return text;
    }
    case kLocaleAbbreviation:
        for (const auto& row : kAbbreviations) {
            // Only an exact match of language and region counts. An identifier without a row gives
            // an empty text, not the abbreviation of a related region.
            if (row.id == id)
                return row.code;
        }
        return {};
    // The region decides: 0x041A >> 10 is 1 and stays Croatian, while 0x081A and 0x0C1A give 2 and
    // 3 and are Serbian. This has to come before the table search, which sees only the primary
    // language and would call them all Croatian.
    case kLocaleEnglishLanguage:
        // Croatian and Serbian share a primary language.
        if ((id & 0x3FF) == 0x1A && (id >> 10) > 1)
            return "Serbian";
        if (const PrimaryLanguage* row = primaryOf(id))
            return row->english;
        return {};
    default:
        return {};
    }
}

std::string GetLocaleText(DWORD type)
{
    return GetLocaleInfoText(GetUserLocale(), type);
}

std::string GetLanguageAbbreviation(LCID locale)
{
    return GetLocaleInfoText(locale, kLocaleAbbreviation);
}

// Ignores case. For an abbreviation listed twice the earlier row wins, so URD gives 0x0420 and
// never 0x0820; changing the order of the table changes such answers. No row has the identifier 0,
// which leaves it free to mean unknown.
WORD LanguageIdFromCode(const std::string& abbreviation)
{
    for (const auto& row : kAbbreviations) {
        if (EqualNoCase(abbreviation, row.code))
            return row.id;
    }
    return 0;
}

std::string GetLanguageName(const std::string& abbreviation)
{
    // Both Chinese abbreviations share primary language 0x04 and would come out of the table as
    // plain "Chinese", so the two scripts are named before the search.
    if (abbreviation == "CHT")
        return "Chinese (Traditional)";
    if (abbreviation == "CHS")
        return "Chinese (Simplified)";
    const WORD id = LanguageIdFromCode(abbreviation);
    // DEA leads to 0x0C07 and then to "German": the region is lost on the way. An unknown
    // abbreviation gives an empty text.
    return id ? GetLocaleInfoText(id, kLocaleEnglishLanguage) : std::string();
}

} // namespace setup
