/*
 * Reads one iCalendar event into an OL_CAL_ITEM and writes an item back into the same libical
 * tree, replacing little beyond what differs so that other programs' data stays. parse checks the
 * text before an IcsDocument owns the tree, and create starts one with a bare event. write first
 * calls read to learn what the event says now, then compares field by field, with dates before
 * reminder and recurrence because those look at the start. Texts the plain property cannot carry
 * get an X- copy, believed while it agrees with that property. Rules become a Pattern in patternOf
 * and return through ruleOf.
 */
#include "compat/pim/calendar/IcsEvent.h"

#include "compat/pim/calendar/IcalTime.h"

#include "compat/win/TextCodec.h"

#include <libical/ical.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace compat::pim {

namespace {

constexpr const char* kEolParameter = "X-VERDIGO-EOL";
constexpr const char* kCategoriesText = "X-VERDIGO-CATEGORIES";
constexpr const char* kPhoneAttr = "X-VERDIGO-PHONE-ATTR";
constexpr const char* kBusyStatus = "X-MICROSOFT-CDO-BUSYSTATUS";
// Iterations allowed when a COUNT rule's last occurrence is looked for.
constexpr int kMaxCountWalk = 100000;

icalcomponent* asComponent(void* p)
{
    return static_cast<icalcomponent*>(p);
}

// Finds the event that stands for the whole series: the first VEVENT without RECURRENCE-ID, or
// null when there are only overridden occurrences. libical keeps one component cursor per parent,
// so calling this inside another loop over the calendar's components would disturb that loop.
icalcomponent* masterEvent(icalcomponent* calendar)
{
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr)
            return c;
    }
    return nullptr;
}

// ---- texts: libical writes a line end as \n, so texts whose line ends are
// all CR LF say so in a parameter and get them back.

bool allCrLf(const std::string& text)
{
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // A lone CR, like a lone LF below, makes the text mixed: "a\r\nb\nc" is false. A text
            // without line ends is false too, as it needs no marker.
            if (i + 1 >= text.size() || text[i + 1] != '\n')
                return false;
            any = true;
            ++i;
        } else if (text[i] == '\n') {
            return false;
        }
    }
    return any;
}

std::string withoutCr(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r')
            out += c;
    }
    return out;
}

// What a text property keeps through libical's writer and reader: no CR, no
// other control character but tab and line feed, no white space at either end.
std::string normalised(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 || c == '\t' || c == '\n')
            out += c;
    }
    // Spaces and tabs are trimmed, but a line feed at either end stays. A text of nothing but
    // blanks becomes empty.
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = out.find_last_not_of(" \t");
    return out.substr(first, last - first + 1);
}

// Expects text without CR; an existing CR LF would come out as CR CR LF.
std::string withCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The copy of a text that the plain property cannot carry exactly is kept in
// an X- property, escaped so that libical keeps the value as written: no
// separator, no control character, no white space at the ends.
std::string escapeX(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // A space needs escaping only at the ends, where it would be trimmed. The text " a,b"
        // becomes "\x20a\,b", while a space between words stays as it is.
        const bool edge = i == 0 || i + 1 == text.size();
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F || (edge && c == ' ')) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Nothing when the value is not in the form escapeX writes.
std::optional<std::string> unescapeX(const std::string& raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (i + 1 >= raw.size())
            return std::nullopt;
        const char next = raw[++i];
        if (next == 'n') {
            out += '\n';
        } else if (next == 'x') {
            // Both digits are checked first, so std::stoi cannot throw on them.
            if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
                return std::nullopt;
            out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += next;
        }
    }
    // The round trip rejects values that decode but were not written in this form. A raw "a,b"
    // decodes to itself, yet escapeX gives "a\,b", so it is not taken as an exact copy.
    if (escapeX(out) != raw)
        return std::nullopt;
    return out;
}

std::string exactCopyName(icalproperty_kind kind)
{
    return std::string("X-VERDIGO-") + icalproperty_kind_to_string(kind);
}

// The copy named name that a read takes: the first whose exact text the
// check accepts; null when none does.
template<class Accepts>
icalproperty* usedCopy(icalcomponent* c, const std::string& name, Accepts accepts, std::string* text = nullptr)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        const char* xname = icalproperty_get_x_name(p);
        const char* raw = icalproperty_get_x(p);
        if (xname == nullptr || raw == nullptr || name != xname)
            continue;
        // A copy that does not decode or does not fit is passed over, and the search goes on to
        // the next one of that name.
        auto kept = unescapeX(raw);
        if (kept && accepts(*kept)) {
            if (text)
                *text = std::move(*kept);
            return p;
        }
    }
    return nullptr;
}

// A copy that a read passes over is stale (another program changed the plain
// property alone). Left in the file it could count again once written out,
// as the writer drops what it cannot write, and change what the event says.
void dropStaleCopies(icalcomponent* c, const std::string& name, icalproperty* used)
{
    // Collected first and removed afterwards, because removing a property during the walk would
    // move libical's property cursor. With used null, every copy of that name goes.
    std::vector<icalproperty*> stale;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        const char* xname = icalproperty_get_x_name(p);
        if (p != used && xname != nullptr && name == xname)
            stale.push_back(p);
    }
    for (icalproperty* p : stale) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// Whether a copy still says what the plain property says.
auto sameAsPlain(const std::string& plain)
{
    // The predicate owns its text, as callers pass temporaries that would be gone when it runs.
    // CRs are dropped from both sides because plainOf may have put them back on one of them.
    return [plain = withoutCr(plain)](const std::string& kept) { return normalised(withoutCr(kept)) == plain; };
}

// The exact text kept beside a property, when it still says what the plain
// property says (another program may have changed the plain one alone).
std::optional<std::string> exactCopy(icalcomponent* c, const std::string& name, const std::string& plain)
{
    std::string text;
    if (usedCopy(c, name, sameAsPlain(plain), &text))
        return text;
    return std::nullopt;
}

// Adds without looking for an earlier copy, so the callers remove the old ones first. The
// component owns the property once it is added.
void writeExactCopy(icalcomponent* c, const std::string& name, const std::string& text)
{
    icalproperty* copy = icalproperty_new_x(escapeX(text).c_str());
    icalproperty_set_x_name(copy, name.c_str());
    icalcomponent_add_property(c, copy);
}

icalparameter* findX(icalproperty* p, const char* name)
{
    for (icalparameter* q = icalproperty_get_first_parameter(p, ICAL_X_PARAMETER); q != nullptr;
         q = icalproperty_get_next_parameter(p, ICAL_X_PARAMETER)) {
        const char* xname = icalparameter_get_xname(q);
        if (xname != nullptr && std::strcmp(xname, name) == 0)
            return q;
    }
    return nullptr;
}

icalproperty* findXProperty(icalcomponent* c, const char* name)
{
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        const char* xname = icalproperty_get_x_name(p);
        if (xname != nullptr && std::strcmp(xname, name) == 0)
            return p;
    }
    return nullptr;
}

void removeAll(icalcomponent* c, icalproperty_kind kind)
{
    // Asks for the first one again after each removal, so no cursor is carried across a property
    // that has been freed. Removing only detaches it; the free is needed as well.
    while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void removeX(icalcomponent* c, const char* name)
{
    while (icalproperty* p = findXProperty(c, name)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// The plain text as the next read sees it.
std::string plainOf(icalproperty* p)
{
    if (p == nullptr)
        return {};
    const char* value = icalvalue_get_text(icalproperty_get_value(p));
    if (value == nullptr)
        return {};
    // Normalising drops CRs, so the line ends have to be restored after it and not before.
    std::string text = normalised(value);
    if (icalparameter* eol = findX(p, kEolParameter)) {
        const char* v = icalparameter_get_xvalue(eol);
        if (v != nullptr && std::strcmp(v, "CRLF") == 0)
            text = withCrLf(text);
    }
    return text;
}

std::u16string readText(icalcomponent* c, icalproperty_kind kind)
{
    const std::string plain = plainOf(icalcomponent_get_first_property(c, kind));
    // The copy wins over the plain text while the two agree; once another program has changed the
    // plain property, the copy is ignored.
    if (const auto kept = exactCopy(c, exactCopyName(kind), plain))
        return compat::utf8ToUtf16(*kept);
    return compat::utf8ToUtf16(plain);
}

void writeText(icalcomponent* c, icalproperty_kind kind, const std::u16string& value)
{
    // The old property and its copy go together, since a copy left behind could be matched against
    // the new text. An empty value then writes nothing and reads back as empty.
    removeAll(c, kind);
    const std::string name = exactCopyName(kind);
    removeX(c, name.c_str());
    if (value.empty())
        return;
    const std::string text = compat::utf16ToUtf8(value);
    icalproperty* p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_text(withoutCr(text).c_str()));
    if (allCrLf(text)) {
        icalparameter* eol = icalparameter_new_x("CRLF");
        icalparameter_set_xname(eol, kEolParameter);
        icalproperty_add_parameter(p, eol);
    }
    icalcomponent_add_property(c, p);
    // Reading the new property back shows what the next read would give. "a\r\nb" survives through
    // its marker and needs no copy; " a" comes back as "a", so the exact text is stored beside it.
    if (plainOf(p) != text)
        writeExactCopy(c, name, text);
}

// CATEGORIES is a list; the item's text joins it with ", ". A text that the
// list does not give back exactly is kept whole beside it.
std::vector<std::string> splitCategories(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes text.size() so that the part after a last comma is visited as well; it is
    // empty and dropped. "Work, ,Home" gives "Work" and "Home".
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = normalised(text.substr(start, end - start));
        if (!part.empty())
            out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

std::string joinCategories(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += ", ";
        out += part;
    }
    return out;
}

std::vector<std::string> listedCategories(icalcomponent* c)
{
    std::vector<std::string> parts;
    // An event may carry several CATEGORIES properties; their parts are joined into one list in
    // file order.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
        const char* v = icalproperty_get_categories(p);
        if (v != nullptr) {
            for (auto& part : splitCategories(v))
                parts.push_back(std::move(part));
        }
    }
    return parts;
}

auto sameCategories(const std::string& joined)
{
    // Holds joined by reference, so the string must outlive the predicate. Both callers keep it in
    // a local variable for that reason.
    return [&joined](const std::string& kept) { return joinCategories(splitCategories(kept)) == joined; };
}

std::u16string readCategories(icalcomponent* c)
{
    const std::string joined = joinCategories(listedCategories(c));
    std::string kept;
    // "Work,Home" is listed as "Work, Home". Its copy splits and joins to the same list, so the
    // text without the space is what the item gets.
    if (usedCopy(c, kCategoriesText, sameCategories(joined), &kept))
        return compat::utf8ToUtf16(kept);
    return compat::utf8ToUtf16(joined);
}

void dropStaleCopies(icalcomponent* c)
{
    // Uses the same predicates as the read functions, so the copy a read would take is the one
    // that stays.
    for (icalproperty_kind kind : {ICAL_SUMMARY_PROPERTY, ICAL_LOCATION_PROPERTY, ICAL_DESCRIPTION_PROPERTY}) {
        const std::string name = exactCopyName(kind);
        dropStaleCopies(c, name, usedCopy(c, name, sameAsPlain(plainOf(icalcomponent_get_first_property(c, kind)))));
    }
    const std::string joined = joinCategories(listedCategories(c));
    dropStaleCopies(c, kCategoriesText, usedCopy(c, kCategoriesText, sameCategories(joined)));
}

void writeCategories(icalcomponent* c, const std::u16string& value)
{
    removeAll(c, ICAL_CATEGORIES_PROPERTY);
    removeX(c, kCategoriesText);
    const std::string text = compat::utf16ToUtf8(value);
    const auto parts = splitCategories(text);
    if (!parts.empty()) {
        icalproperty* p = icalproperty_new(ICAL_CATEGORIES_PROPERTY);
        icalproperty_set_value(p, icalvalue_new_text(joinCategories(parts).c_str()));
        icalcomponent_add_property(c, p);
    }
    // This also covers a text with no usable part, such as ",": no CATEGORIES property is written,
    // but the copy preserves the text.
    if (joinCategories(parts) != text)
        writeExactCopy(c, kCategoriesText, text);
}

// ---- dates

double oleOf(const icaltimetype& t)
{
    // A DATE carries no clock time, so its time fields are not used and the result is a whole day.
    return oleFromCivil(
        CivilTime{t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute, t.is_date ? 0 : t.second});
}

// A DATE-TIME of the file in the user's zone; floating times stay as they are.
icaltimetype localOf(icaltimetype t, const CalZone& zone)
{
    if (t.is_date)
        return t;
    if (icaltime_is_utc(t) || t.zone != nullptr) {
        // CalZone holds null for UTC, so libical's own UTC zone has to be named as the target.
        icaltimezone* target
            = zone.isUtc() ? icaltimezone_get_utc_timezone() : static_cast<icaltimezone*>(zone.icalZone());
        t = icaltime_convert_to_zone(t, target);
    }
    return t;
}

// Years past 2999 do not survive libical's writer; the phone stops there too.
bool validTime(const icaltimetype& t)
{
    return !icaltime_is_null_time(t) && t.year <= 2999
        && isValidCivil(CivilTime{
            t.year, t.month, t.day, t.is_date ? 0 : t.hour, t.is_date ? 0 : t.minute, t.is_date ? 0 : t.second});
}

icaltimetype icalDate(const CivilTime& t)
{
    icaltimetype v = icaltime_null_date();
    v.year = t.year;
    v.month = t.month;
    v.day = t.day;
    v.is_date = 1;
    return v;
}

// The event's time property in the user's zone (TZID) or, for UTC, with Z.
icalproperty* timeProperty(icalproperty_kind kind, const CivilTime& local, bool allDay, const CalZone& zone)
{
    icalproperty* p = icalproperty_new(kind);
    // An all-day value is a DATE and gets no zone; a conversion could move it to a neighbouring
    // day.
    if (allDay) {
        icalproperty_set_value(p, icalvalue_new_date(icalDate(local)));
        return p;
    }
    icaltimetype v = icalDateTimeOf(local);
    if (zone.isUtc())
        v = icaltime_set_timezone(&v, icaltimezone_get_utc_timezone());
    // For a named zone the value holds plain local clock time, and the TZID parameter added next
    // says which zone that is.
    icalproperty_set_value(p, icalvalue_new_datetime(v));
    if (!zone.isUtc())
        icalproperty_add_parameter(p, icalparameter_new_tzid(zone.name().c_str()));
    return p;
}

void ensureZone(icalcomponent* calendar, const CalZone& zone)
{
    if (zone.isUtc())
        return;
    // A definition with the same TZID is kept as it is, so repeated saves do not pile up copies.
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        icalproperty* tzid = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
        if (tzid != nullptr && zone.name() == icalproperty_get_tzid(tzid))
            return;
    }
    // The definition belongs to libical's zone table while the calendar frees its children, hence
    // the clone.
    icalcomponent* definition = icaltimezone_get_component(static_cast<icaltimezone*>(zone.icalZone()));
    if (definition != nullptr)
        icalcomponent_add_component(calendar, icalcomponent_new_clone(definition));
}

CivilTime civilOf(double date)
{
    CivilTime t;
    civilFromOle(date, t);
    return t;
}

// ---- the fields

int importanceFromPriority(int priority)
{
    // Priority 0 (undefined) and 5 both mean normal. write puts 1 for importance 2 and 9 for
    // importance 0, which this maps back to the same values.
    if (priority >= 1 && priority <= 4)
        return 2;
    if (priority >= 6 && priority <= 9)
        return 0;
    return 1;
}

int sensitivityFromClass(icalproperty* p)
{
    if (p == nullptr)
        return 0;
    switch (icalproperty_get_class(p)) {
    case ICAL_CLASS_PRIVATE:
        return 2;
    case ICAL_CLASS_CONFIDENTIAL:
        return 3;
    // libical has no constant for this value, so its text is compared. Other X- classes count as
    // 0, as does an event without CLASS.
    case ICAL_CLASS_X: {
        const char* text = icalproperty_get_value_as_string(p);
        return text != nullptr && std::strcmp(text, "X-PERSONAL") == 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Gives -1 for a missing or unknown text, which tells read to fall back to TRANSP. The comparison
// is case-sensitive.
int busyFromText(const char* text)
{
    if (text == nullptr)
        return -1;
    if (std::strcmp(text, "FREE") == 0)
        return 0;
    if (std::strcmp(text, "TENTATIVE") == 0)
        return 1;
    if (std::strcmp(text, "BUSY") == 0)
        return 2;
    if (std::strcmp(text, "OOF") == 0)
        return 3;
    return -1;
}

// Seconds before the start of the first alarm, when it has a trigger.
bool alarmLead(icalcomponent* event, const icaltimetype& start, const CalZone& zone, std::int64_t& seconds)
{
    // Looks at the first alarm alone; further ones do not influence the item's reminder.
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    if (alarm == nullptr)
        return false;
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (trigger == nullptr)
        return false;
    const icaltriggertype t = icalproperty_get_trigger(trigger);
    // An absolute trigger is brought into the user's zone before the subtraction, because start is
    // already expected in local time.
    if (!icaltime_is_null_time(t.time)) {
        const icaltimetype local = localOf(t.time, zone);
        seconds = std::llround((oleOf(start) - oleOf(local)) * 86400.0);
        return true;
    }
    // A trigger of -PT15M is -900 seconds and becomes a lead of 900; one after the start gives a
    // negative lead. seconds is set even when the result is false, so callers must look at the
    // result first.
    seconds = -static_cast<std::int64_t>(icaldurationtype_as_int(t.duration));
    icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    if (related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END)
        return false; // relative to the end: not a lead before the start
    return true;
}

int weekdayBit(icalrecurrencetype_weekday day)
{
    // ICAL_SUNDAY_WEEKDAY is 1.
    const int index = static_cast<int>(day) - 1;
    // Sunday is bit 0 (1), Monday 2 and Saturday 64. A value that is no weekday gives 0 and so
    // adds nothing to a mask.
    return index >= 0 && index < 7 ? 1 << index : 0;
}

// The inverse of weekdayBit's index: bit 0 is Sunday again.
icalrecurrencetype_weekday weekdayOfBit(int index)
{
    return static_cast<icalrecurrencetype_weekday>(index + 1);
}

int countEntries(const short* array, int size)
{
    int n = 0;
    // The list ends at libical's marker; the size bound covers an array filled to the end without
    // one.
    while (n < size && array[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

// A recurrence rule in the item's own units, so that it can be compared with an item and copied
// into one. Yearly intervals are in months, mask has Sunday as bit 0, and endDate is a local day
// number, with 0 meaning that no last day is known.
struct Pattern
{
    int recurring = 0;
    int type = 0;
    int interval = 1;
    int mask = 0;
    int dayOfMonth = 0;
    int monthOfYear = 0;
    int instance = 1;
    int noEnd = 1;
    int occurrences = 0;
    double endDate = 0.0;
};

// The weekdays of a rule's BYDAY that share one position (1 to 4, or -1
// for the last): the item's mask and instance (5 for the last).
bool nthWeekdays(const icalrecurrencetype& r, int days, Pattern& p)
{
    // Needs at least one entry, so callers come here only with days above 0. BYDAY=2TU gives mask
    // 4 and instance 2, -1FR gives 32 and 5, and 1MO,1WE gives 10 and 1. A plain MO has position 0
    // and is refused, as is 1MO,3MO with its two positions.
    const int position = icalrecurrencetype_day_position(r.by_day[0]);
    if (position == 0 || position < -1 || position > 4)
        return false;
    for (int i = 0; i < days; ++i) {
        if (icalrecurrencetype_day_position(r.by_day[i]) != position)
            return false;
        p.mask |= weekdayBit(icalrecurrencetype_day_day_of_week(r.by_day[i]));
    }
    p.instance = position == -1 ? 5 : position;
    return true;
}

// The item's pattern from the rule; type 4 for a rule the item cannot hold.
Pattern patternOf(const icalrecurrencetype& r, const icaltimetype& start, const CalZone& zone, icalcomponent* event)
{
    Pattern p;
    p.recurring = 1;
    const int days = countEntries(r.by_day, ICAL_BY_DAY_SIZE);
    const int monthDays = countEntries(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const int months = countEntries(r.by_month, ICAL_BY_MONTH_SIZE);
    // The item has no field for any of these parts, nor for more than one month. Ignoring them
    // would turn the rule into a different series.
    const bool extra = countEntries(r.by_second, ICAL_BY_SECOND_SIZE) > 0
        || countEntries(r.by_minute, ICAL_BY_MINUTE_SIZE) > 0 || countEntries(r.by_hour, ICAL_BY_HOUR_SIZE) > 0
        || countEntries(r.by_year_day, ICAL_BY_YEARDAY_SIZE) > 0 || countEntries(r.by_week_no, ICAL_BY_WEEKNO_SIZE) > 0
        || countEntries(r.by_set_pos, ICAL_BY_SETPOS_SIZE) > 0 || months > 1;
    const int interval = r.interval > 0 ? r.interval : 1;
    p.interval = interval;
    const int startWeekdayBit = 1 << (icaltime_day_of_week(start) - 1);
    // write does not count type 4 among the types it can express, so the file's rule stays as it
    // is when such an item comes back. The end fields keep their defaults, because this leaves
    // before they are filled.
    auto unsupported = [&] {
        p.type = 4;
        return p;
    };
    if (extra)
        return unsupported();
    switch (r.freq) {
    case ICAL_DAILY_RECURRENCE:
        // A daily rule limited to certain days or months would look like a plain daily one in the
        // item.
        if (days > 0 || monthDays > 0 || months > 0)
            return unsupported();
        p.type = OL_CAL_ITEM::kDaily;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        if (monthDays > 0 || months > 0)
            return unsupported();
        p.type = OL_CAL_ITEM::kWeekly;
        for (int i = 0; i < days; ++i) {
            if (icalrecurrencetype_day_position(r.by_day[i]) != 0)
                return unsupported();
            p.mask |= weekdayBit(icalrecurrencetype_day_day_of_week(r.by_day[i]));
        }
        // Without BYDAY a weekly rule repeats on the weekday of its start; a Wednesday start gives
        // 8.
        if (p.mask == 0)
            p.mask = startWeekdayBit;
        break;
    case ICAL_MONTHLY_RECURRENCE:
        // A rule such as Friday the 13th has both a month day and a weekday; the item can hold one
        // or the other.
        if (months > 0 || monthDays > 1 || (monthDays == 1 && days > 0))
            return unsupported();
        if (days == 0) {
            p.type = OL_CAL_ITEM::kMonthly;
            p.dayOfMonth = monthDays == 1 ? r.by_month_day[0] : start.day;
            // Days counted from the month's end, such as BYMONTHDAY=-1, have no counterpart in
            // DayOfMonth.
            if (p.dayOfMonth < 1)
                return unsupported();
        } else {
            if (!nthWeekdays(r, days, p))
                return unsupported();
            p.type = OL_CAL_ITEM::kMonthNth;
        }
        break;
    case ICAL_YEARLY_RECURRENCE:
        if (monthDays > 1 || (monthDays == 1 && days > 0))
            return unsupported();
        p.monthOfYear = months == 1 ? r.by_month[0] : start.month;
        if (days == 0) {
            p.type = OL_CAL_ITEM::kYearly;
            p.dayOfMonth = monthDays == 1 ? r.by_month_day[0] : start.day;
            if (p.dayOfMonth < 1)
                return unsupported();
            // The item counts yearly intervals in months, so every 2 years becomes 24; ruleOf
            // divides it back.
            p.interval = interval * 12;
        } else {
            if (!nthWeekdays(r, days, p))
                return unsupported();
            p.type = OL_CAL_ITEM::kYearNth;
            p.interval = interval * 12;
        }
        break;
    default:
        return unsupported();
    }
    if (!icaltime_is_null_time(r.until)) {
        p.noEnd = 0;
        // Converted to local time before the day is taken. An UNTIL of 10 March 23:30 UTC is
        // already 11 March in Berlin, and the item's last day must be that one.
        p.endDate = oleDayNumber(oleOf(localOf(r.until, zone)));
    } else if (r.count > 0) {
        p.noEnd = 0;
        p.occurrences = r.count;
        // The last occurrence's day, walked for a bounded count.
        icalrecur_iterator* it = icalrecur_iterator_new(r, icalcomponent_get_dtstart(event));
        // The iterator starts from the event's own DTSTART, so it steps in the event's zone; the
        // last start is converted afterwards. If no occurrence comes out, endDate stays 0 while
        // occurrences is set, the case NoOccurrenceInWindow in CPimMaster handles by counting
        // steps.
        if (it != nullptr) {
            icaltimetype last = icaltime_null_time();
            int walked = 0;
            for (icaltimetype next = icalrecur_iterator_next(it);
                 !icaltime_is_null_time(next) && walked < kMaxCountWalk; next = icalrecur_iterator_next(it), ++walked)
                last = next;
            icalrecur_iterator_free(it);
            if (!icaltime_is_null_time(last))
                p.endDate = oleDayNumber(oleOf(localOf(last, zone)));
        }
    }
    return p;
}

// Tells whether the rule in the file already says what the item says. Only the fields the type
// uses are compared, so a leftover weekday mask in a daily item does not cause a rewrite.
bool samePattern(const Pattern& a, const OL_CAL_ITEM& item)
{
    if (a.type != item.RecurrenceType || a.interval != item.Interval || a.noEnd != item.NoEndDate)
        return false;
    // The end is compared by its day, not by occurrences. An item read from a COUNT rule therefore
    // still matches it, and the COUNT form stays in the file.
    if (a.noEnd == 0 && a.endDate != item.PatternEndDate)
        return false;
    switch (a.type) {
    case OL_CAL_ITEM::kWeekly:
        return a.mask == item.DayOfWeekMask;
    case OL_CAL_ITEM::kMonthly:
        return a.dayOfMonth == item.DayOfMonth;
    case OL_CAL_ITEM::kMonthNth:
        return a.mask == item.DayOfWeekMask && a.instance == item.Instance;
    case OL_CAL_ITEM::kYearly:
        return a.monthOfYear == item.MonthOfYear && a.dayOfMonth == item.DayOfMonth;
    case OL_CAL_ITEM::kYearNth:
        return a.monthOfYear == item.MonthOfYear && a.mask == item.DayOfWeekMask && a.instance == item.Instance;
    default:
        return true;
    }
}

void setByDay(icalrecurrencetype& r, int mask, int position)
{
    int n = 0;
    for (int i = 0; i < 7; ++i) {
        if ((mask & (1 << i)) != 0) {
            const auto day = static_cast<short>(weekdayOfBit(i));
            // libical packs weekday and position into one number: day + 8 * position, negated for
            // positions from the end. The second Tuesday is 3 + 16 = 19, the last Friday is -(6 +
            // 8) = -14, and a plain Monday is 2.
            r.by_day[n++] = static_cast<short>(position >= 0 ? day + position * 8 : -(day + (-position) * 8));
        }
    }
    // The marker closes the list; with an empty mask it stands first and the rule has no BYDAY.
    r.by_day[n] = ICAL_RECURRENCE_ARRAY_MAX;
}

icalrecurrencetype ruleOf(const OL_CAL_ITEM& item, const CalZone& zone)
{
    icalrecurrencetype r;
    // Clearing also puts end markers into the BY arrays, so the parts not set below count as
    // absent.
    icalrecurrencetype_clear(&r);
    const int interval = item.Interval > 0 ? item.Interval : 1;
    switch (item.RecurrenceType) {
    case OL_CAL_ITEM::kDaily:
        r.freq = ICAL_DAILY_RECURRENCE;
        r.interval = static_cast<short>(interval);
        break;
    case OL_CAL_ITEM::kWeekly:
        r.freq = ICAL_WEEKLY_RECURRENCE;
        r.interval = static_cast<short>(interval);
        setByDay(r, item.DayOfWeekMask & 0x7F, 0);
        break;
    case OL_CAL_ITEM::kMonthly:
        r.freq = ICAL_MONTHLY_RECURRENCE;
        r.interval = static_cast<short>(interval);
        // A day out of range is left out, and the rule then follows the day of DTSTART.
        if (item.DayOfMonth >= 1 && item.DayOfMonth <= 31) {
            r.by_month_day[0] = static_cast<short>(item.DayOfMonth);
            r.by_month_day[1] = ICAL_RECURRENCE_ARRAY_MAX;
        }
        break;
    case OL_CAL_ITEM::kMonthNth:
        r.freq = ICAL_MONTHLY_RECURRENCE;
        r.interval = static_cast<short>(interval);
        // Instance 5 is the last such weekday of the month, which iCalendar writes as -1.
        setByDay(r, item.DayOfWeekMask & 0x7F, item.Instance == 5 ? -1 : item.Instance);
        break;
    case OL_CAL_ITEM::kYearly:
    case OL_CAL_ITEM::kYearNth:
        r.freq = ICAL_YEARLY_RECURRENCE;
        // The item counts a yearly interval in months.
        r.interval = static_cast<short>(interval >= 12 ? interval / 12 : 1);
        if (item.MonthOfYear >= 1 && item.MonthOfYear <= 12) {
            r.by_month[0] = static_cast<short>(item.MonthOfYear);
            r.by_month[1] = ICAL_RECURRENCE_ARRAY_MAX;
        }
        if (item.RecurrenceType == OL_CAL_ITEM::kYearly) {
            if (item.DayOfMonth >= 1 && item.DayOfMonth <= 31) {
                r.by_month_day[0] = static_cast<short>(item.DayOfMonth);
                r.by_month_day[1] = ICAL_RECURRENCE_ARRAY_MAX;
            }
        } else {
            setByDay(r, item.DayOfWeekMask & 0x7F, item.Instance == 5 ? -1 : item.Instance);
        }
        break;
    default:
        break;
    }
    if (item.NoEndDate == 0) {
        // A known last day takes precedence over the count, as a rule may not carry both UNTIL and
        // COUNT.
        if (item.PatternEndDate != 0.0) {
            // The last day written as a date, or as the last start in UTC.
            CivilTime end = civilOf(item.PatternEndDate);
            if (item.AllDayEvent != 0) {
                r.until = icalDate(end);
            } else {
                // UNTIL is inclusive, so the last day gets the start's clock time to let the
                // occurrence on that day count. For a 09:00 start in Berlin and a last day of 1
                // July this gives 07:00 UTC.
                const CivilTime start = civilOf(item.Start);
                end.hour = start.hour;
                end.minute = start.minute;
                end.second = start.second;
                r.until = icalDateTimeOf(zone.toUtc(end));
                r.until = icaltime_set_timezone(&r.until, icaltimezone_get_utc_timezone());
            }
        } else if (item.Occurrences > 0) {
            r.count = item.Occurrences;
        }
    }
    return r;
}

// libical reads offsets of a day or more but cannot write them back (it
// wraps the hours), so such a zone would move the event's times at every save.
bool zoneOffsetsInRange(icalcomponent* calendar)
{
    constexpr int kDay = 24 * 3600;
    for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone != nullptr;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        // The offsets sit in the STANDARD and DAYLIGHT parts of a zone, not in VTIMEZONE itself.
        for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part != nullptr;
             part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            for (const icalproperty_kind kind : {ICAL_TZOFFSETFROM_PROPERTY, ICAL_TZOFFSETTO_PROPERTY}) {
                for (icalproperty* p = icalcomponent_get_first_property(part, kind); p != nullptr;
                     p = icalcomponent_get_next_property(part, kind)) {
                    const int offset = kind == ICAL_TZOFFSETTO_PROPERTY ? icalproperty_get_tzoffsetto(p)
                                                                        : icalproperty_get_tzoffsetfrom(p);
                    if (offset <= -kDay || offset >= kDay)
                        return false;
                }
            }
        }
    }
    return true;
}

// One file, one item: the event and the overridden occurrences of its own
// series. Another event (a second one without RECURRENCE-ID, or one of
// another UID) is not the item's to rewrite or delete with it.
bool holdsOneEvent(icalcomponent* calendar)
{
    // Called after parse has made sure there is a master. It is looked up before the loop starts
    // because masterEvent moves the same component cursor.
    icalcomponent* master = masterEvent(calendar);
    const char* uid = icalcomponent_get_uid(master);
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (c == master)
            continue;
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr)
            return false;
        const char* other = icalcomponent_get_uid(c);
        // An override is refused only when both UIDs are present and differ; a missing one is not
        // held against the file.
        if (uid != nullptr && other != nullptr && std::strcmp(uid, other) != 0)
            return false;
    }
    return true;
}

// libical writes a component by recursion, one stack frame per level: a file
// nested a hundred thousand levels deep (it fits the size cap) would read
// but crash the write. No calendar nests more than a few levels.
constexpr int kMaxNesting = 64;

bool nestedWithin(icalcomponent* component, int levels)
{
    // levels counts the component itself, so 64 lets the calendar and 63 levels below it through.
    // Stopping here also bounds the recursion of this check, whatever the depth of the file.
    if (levels == 0)
        return false;
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        if (!nestedWithin(c, levels - 1))
            return false;
    }
    return true;
}

double utcNowFallback(double nowUtc)
{
    return std::isfinite(nowUtc) ? nowUtc : 0.0;
}

} // namespace

IcsDocument::IcsDocument(void* calendar)
    : m_calendar(calendar)
{ }

// The document owns the whole tree, so component pointers taken from event must not outlive it.
IcsDocument::~IcsDocument()
{
    icalcomponent_free(asComponent(m_calendar));
}

// Looked up again on each call and not stored. It is not null for documents from parse, which
// refuses a calendar without a master, or from create, which adds one.
void* IcsDocument::event() const
{
    return masterEvent(asComponent(m_calendar));
}

std::unique_ptr<IcsDocument> IcsDocument::parse(std::string_view text, std::string* why)
{
    auto fail = [why](const char* reason) {
        if (why != nullptr)
            *why = reason;
        return std::unique_ptr<IcsDocument>();
    };
    if (text.size() > kMaxFileBytes)
        return fail("the file is too large for a calendar item");
    // The parser takes a C string and would stop at the NUL; the rest of the file would then be
    // lost at the next save.
    if (text.find('\0') != std::string_view::npos)
        return fail("the file holds a NUL byte: no iCalendar text");
    const std::string copy(text);
    icalcomponent* root = icalparser_parse_string(copy.c_str());
    if (root == nullptr)
        return fail("no iCalendar data in the file");
    icalcomponent* calendar = root;
    // Text with several top-level components comes back in a wrapper component, so the VCALENDAR
    // has to be looked for inside it.
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        calendar = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
        if (calendar == nullptr) {
            icalcomponent_free(root);
            return fail("the file holds no VCALENDAR");
        }
        // Detached before the wrapper is freed, as freeing a component frees its children too.
        icalcomponent_remove_component(root, calendar);
        icalcomponent_free(root);
    }
    // The parser records bad lines as error properties in the tree; without this they would be
    // written into the user's file.
    icalcomponent_strip_errors(calendar);
    // From here to the end no IcsDocument owns the tree yet, so each refusal has to free it.
    if (!nestedWithin(calendar, kMaxNesting)) {
        icalcomponent_free(calendar);
        return fail("the file's components are nested too deep");
    }
    if (!zoneOffsetsInRange(calendar)) {
        icalcomponent_free(calendar);
        return fail("a time zone of the file has an offset of a day or more");
    }
    if (masterEvent(calendar) == nullptr) {
        icalcomponent_free(calendar);
        return fail("the calendar holds no event");
    }
    if (!holdsOneEvent(calendar)) {
        icalcomponent_free(calendar);
        return fail("the file holds more than one event");
    }
    return std::unique_ptr<IcsDocument>(new IcsDocument(calendar));
}

// The new event has a UID but no start, so it reads as Start 0.0 until write has filled it in. The
// caller passes the id that is also the file's name.
std::unique_ptr<IcsDocument> IcsDocument::create(const std::string& uid)
{
    icalcomponent* calendar = icalcomponent_new_vcalendar();
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Veltrax//Verdigo//EN"));
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_component(calendar, event);
    return std::unique_ptr<IcsDocument>(new IcsDocument(calendar));
}

std::string IcsDocument::text() const
{
    // The string lies in memory that libical manages and reuses, so it is copied at once and not
    // freed here.
    char* s = icalcomponent_as_ical_string(asComponent(m_calendar));
    return s != nullptr ? std::string(s) : std::string();
}

void IcsDocument::read(OL_CAL_ITEM& item, const CalZone& zone) const
{
    icalcomponent* ev = asComponent(event());
    item.Subject = readText(ev, ICAL_SUMMARY_PROPERTY);
    item.Location = readText(ev, ICAL_LOCATION_PROPERTY);
    item.Body = readText(ev, ICAL_DESCRIPTION_PROPERTY);
    item.Categories = readCategories(ev);

    icaltimetype start = icaltime_null_time();
    if (icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY) != nullptr)
        start = localOf(icalcomponent_get_dtstart(ev), zone);
    // A missing or unusable start becomes 0.0, which the rest of this method takes as no start: no
    // reminder is read and a rule is ignored. start is nulled too, so the event does not count as
    // all-day.
    if (!validTime(start)) {
        start = icaltime_null_time();
        item.Start = 0.0;
    } else {
        item.Start = oleOf(start);
    }
    item.AllDayEvent = start.is_date ? 1 : 0;

    double end = item.Start;
    if (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY)) {
        // Its TZID resolved as the start's is: read bare, an end in another
        // zone would keep that zone's clock time.
        const icaltimetype e = localOf(icalproperty_get_datetime_with_component(p, ev), zone);
        if (validTime(e))
            end = oleOf(e);
        else
            end = item.Start;
    } else if (icalproperty* d = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
        // DURATION counts only when there is no DTEND: PT90M adds 5400 / 86400 = 0.0625 days. With
        // neither property a DATE start lasts one day, and a timed event ends where it starts.
        const icaldurationtype duration = icalproperty_get_duration(d);
        if (!icaldurationtype_is_bad_duration(duration))
            end = item.Start + static_cast<double>(icaldurationtype_as_int(duration)) / 86400.0;
    } else if (start.is_date) {
        end = item.Start + 1.0;
    }
    item.End = end;
    const double minutes = (item.End - item.Start) * 1440.0;
    // Rounded, since date fractions are rarely exact: half a day gives 720. The limit keeps the
    // value within an int, and anything beyond it gives 0.
    item.Duration = std::isfinite(minutes) && std::fabs(minutes) < 2e9 ? static_cast<int>(std::llround(minutes)) : 0;

    std::int64_t lead = 0;
    if (item.Start != 0.0 && alarmLead(ev, start, zone, lead)) {
        item.ReminderSet = 1;
        // The lead is in seconds: 900 puts the reminder 15 minutes before the start. Without a
        // usable alarm ReminderTime equals the start.
        item.ReminderTime = item.Start - static_cast<double>(lead) / 86400.0;
    } else {
        item.ReminderSet = 0;
        item.ReminderTime = item.Start;
    }

    if (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_PRIORITY_PROPERTY))
        item.Importance = importanceFromPriority(icalproperty_get_priority(p));
    else
        item.Importance = 1;
    item.Sensitivity = sensitivityFromClass(icalcomponent_get_first_property(ev, ICAL_CLASS_PROPERTY));
    int busy = -1;
    if (icalproperty* p = findXProperty(ev, kBusyStatus))
        busy = busyFromText(icalproperty_get_x(p));
    // Without a usable busy text TRANSP decides: TRANSPARENT is free (0), anything else busy (2).
    if (busy < 0) {
        icalproperty* t = icalcomponent_get_first_property(ev, ICAL_TRANSP_PROPERTY);
        busy = t != nullptr && icalproperty_get_transp(t) == ICAL_TRANSP_TRANSPARENT ? 0 : 2;
    }
    item.BusyStatus = busy;
    item.nPhoneAttr = 0;
    if (icalproperty* p = findXProperty(ev, kPhoneAttr)) {
        const char* v = icalproperty_get_x(p);
        // write prints the word as unsigned, so it is parsed as unsigned and then cast: 4294967295
        // comes back as -1.
        if (v != nullptr)
            item.nPhoneAttr = static_cast<int>(std::strtoul(v, nullptr, 10));
    }
    // Without LAST-MODIFIED the item's earlier value is left alone.
    if (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_LASTMODIFIED_PROPERTY)) {
        const icaltimetype t = localOf(icalproperty_get_lastmodified(p), zone);
        item.LastModificationTime = validTime(t) ? oleOf(t) : 0.0;
    }

    item.PatternStartDate = oleDayNumber(item.Start);
    icalproperty* rule = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
    // Only these recurrence fields are reset here; interval, mask and the others keep what the
    // caller's item held.
    if (rule == nullptr || item.Start == 0.0) {
        item.IsRecurring = 0;
        item.RecurrenceType = 0;
        item.NoEndDate = 1;
        item.Occurrences = 0;
        item.PatternEndDate = 0.0;
        return;
    }
    const Pattern p = patternOf(icalproperty_get_rrule(rule), start, zone, ev);
    item.IsRecurring = 1;
    item.RecurrenceType = p.type;
    item.Interval = p.interval;
    item.DayOfWeekMask = p.mask;
    item.DayOfMonth = p.dayOfMonth;
    item.MonthOfYear = p.monthOfYear;
    item.Instance = p.instance;
    item.NoEndDate = p.noEnd;
    item.Occurrences = p.occurrences;
    item.PatternEndDate = p.endDate;
}

void IcsDocument::write(OL_CAL_ITEM& item, const CalZone& zone, double nowUtc)
{
    icalcomponent* ev = asComponent(event());
    OL_CAL_ITEM now;
    // The comparisons below need the event as it was before the first change. Stale copies are
    // dropped after this read, and as it ignored them anyway, now stays right.
    read(now, zone);
    dropStaleCopies(ev);

    // Unchanged texts are not rewritten, so the parameters another program put on them survive.
    if (now.Subject != item.Subject)
        writeText(ev, ICAL_SUMMARY_PROPERTY, item.Subject);
    if (now.Location != item.Location)
        writeText(ev, ICAL_LOCATION_PROPERTY, item.Location);
    if (now.Body != item.Body)
        writeText(ev, ICAL_DESCRIPTION_PROPERTY, item.Body);
    if (now.Categories != item.Categories)
        writeCategories(ev, item.Categories);

    // Comparing importance and not the raw priority keeps finer values: PRIORITY 3 reads as 2 and
    // stays 3 while the item says 2. Normal importance is written as no property.
    if (now.Importance != item.Importance) {
        removeAll(ev, ICAL_PRIORITY_PROPERTY);
        if (item.Importance != 1)
            icalcomponent_add_property(ev, icalproperty_new_priority(item.Importance >= 2 ? 1 : 9));
    }
    if (now.Sensitivity != item.Sensitivity) {
        removeAll(ev, ICAL_CLASS_PROPERTY);
        switch (item.Sensitivity) {
        case 1: {
            icalproperty* p = icalproperty_new(ICAL_CLASS_PROPERTY);
            // Built from text because the class enumeration has no value for it;
            // sensitivityFromClass looks for the same string.
            icalproperty_set_value(p, icalvalue_new_from_string(ICAL_CLASS_VALUE, "X-PERSONAL"));
            icalcomponent_add_property(ev, p);
            break;
        }
        case 2:
            icalcomponent_add_property(ev, icalproperty_new_class(ICAL_CLASS_PRIVATE));
            break;
        case 3:
            icalcomponent_add_property(ev, icalproperty_new_class(ICAL_CLASS_CONFIDENTIAL));
            break;
        default:
            break;
        }
    }

    // An all-day item lasts at least a day.
    if (item.AllDayEvent != 0 && item.End - item.Start <= 0.0)
        item.End = item.Start + 1.0;
    const bool allDay = item.AllDayEvent != 0;
    double end = item.End;
    if (allDay) {
        // Dates only: the end is exclusive, a day after the start at least.
        end = oleDayNumber(item.End) > oleDayNumber(item.Start) ? oleDayNumber(item.End) : oleDayNumber(item.Start) + 1;
    }
    // With an all-day item from 45000.375 to 45000.9, the start becomes 45000 and the end 45001.
    const double startWritten = allDay ? oleDayNumber(item.Start) : item.Start;
    // The item says what the file will.
    item.Start = startWritten;
    item.End = end;
    // Start and end are replaced as a set, because DTEND and DURATION may not stand together and
    // both ends need the same value type. When none of the three values differ, the file keeps its
    // own zone and its DURATION form.
    if (now.AllDayEvent != item.AllDayEvent || now.Start != startWritten || now.End != end) {
        removeAll(ev, ICAL_DTSTART_PROPERTY);
        removeAll(ev, ICAL_DTEND_PROPERTY);
        removeAll(ev, ICAL_DURATION_PROPERTY);
        icalcomponent_add_property(ev, timeProperty(ICAL_DTSTART_PROPERTY, civilOf(item.Start), allDay, zone));
        icalcomponent_add_property(ev, timeProperty(ICAL_DTEND_PROPERTY, civilOf(end), allDay, zone));
        // A TZID needs its VTIMEZONE in the same calendar; all-day dates carry no TZID.
        if (!allDay)
            ensureZone(asComponent(m_calendar), zone);
    }

    // Whole minutes before the start, never after it.
    int minutes = 0;
    if (item.ReminderSet != 0) {
        // The small addition comes before the cut to whole minutes, so that 15 minutes computed as
        // 14.9999999 do not become 14. A reminder after the start, or a value out of range, gives
        // 0.
        const double lead = (item.Start - item.ReminderTime) * 1440.0 + 5.787037037037037e-6;
        minutes = std::isfinite(lead) && lead > 0 && lead < 2e9 ? static_cast<int>(lead) : 0;
    }
    std::int64_t leadNow = 0;
    // Read from the event after the dates were written, so an absolute trigger is measured against
    // the new start.
    icaltimetype startNow = icalcomponent_get_dtstart(ev);
    const bool alarmNow = alarmLead(ev, startNow, zone, leadNow);
    // An alarm that already fits keeps its form and text. A trigger relative to the end counts as
    // no alarm here, so it stays when the item has no reminder.
    const bool sameAlarm = item.ReminderSet == 0 ? !alarmNow : alarmNow && leadNow == minutes * 60;
    if (!sameAlarm) {
        if (item.ReminderSet == 0) {
            while (icalcomponent* a = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT)) {
                icalcomponent_remove_component(ev, a);
                icalcomponent_free(a);
            }
        } else {
            icaltriggertype trigger;
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-minutes * 60);
            // In an existing alarm only the trigger is replaced, which leaves its action and
            // description alone. A new display alarm needs both of those to be valid.
            icalcomponent* alarm = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT);
            if (alarm == nullptr) {
                alarm = icalcomponent_new_valarm();
                icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
                icalcomponent_add_property(alarm, icalproperty_new_description("Reminder"));
                icalcomponent_add_component(ev, alarm);
            }
            removeAll(alarm, ICAL_TRIGGER_PROPERTY);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        }
    }
    // The item takes the lead that was written, so a reminder of 15.5 minutes becomes 15 here as
    // well.
    if (item.ReminderSet != 0)
        item.ReminderTime = item.Start - minutes / 1440.0;

    // Free is written as busy.
    const int busy = item.BusyStatus >= 1 && item.BusyStatus <= 3 ? item.BusyStatus : 2;
    if (now.BusyStatus != busy) {
        // busy is 1 to 3 at this point; the first text is there to keep the positions equal to the
        // status values.
        static constexpr const char* kBusyTexts[] = {"FREE", "TENTATIVE", "BUSY", "OOF"};
        removeAll(ev, ICAL_TRANSP_PROPERTY);
        removeX(ev, kBusyStatus);
        // TRANSP is written beside the X- property, so programs that do not know the latter still
        // see the time as taken.
        icalcomponent_add_property(ev, icalproperty_new_transp(ICAL_TRANSP_OPAQUE));
        icalproperty* x = icalproperty_new_x(kBusyTexts[busy]);
        icalproperty_set_x_name(x, kBusyStatus);
        icalcomponent_add_property(ev, x);
    }
    if (now.nPhoneAttr != item.nPhoneAttr) {
        removeX(ev, kPhoneAttr);
        if (item.nPhoneAttr != 0) {
            const std::string value = std::to_string(static_cast<unsigned int>(item.nPhoneAttr));
            icalproperty* x = icalproperty_new_x(value.c_str());
            icalproperty_set_x_name(x, kPhoneAttr);
            icalcomponent_add_property(ev, x);
        }
    }

    // Type 4 is left out on purpose: patternOf gives it for rules the item cannot hold, and
    // rewriting from the item would lose the original rule.
    const bool known = item.RecurrenceType == 0 || item.RecurrenceType == 1 || item.RecurrenceType == 2
        || item.RecurrenceType == 3 || item.RecurrenceType == 5 || item.RecurrenceType == 6;
    if (item.IsRecurring == 0) {
        removeAll(ev, ICAL_RRULE_PROPERTY);
    } else if (known) {
        Pattern current;
        // No item that gets here has type -1, so an event without a rule does not match and gets
        // one.
        current.type = -1;
        if (icalproperty* r = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY))
            current = patternOf(icalproperty_get_rrule(r), icalcomponent_get_dtstart(ev), zone, ev);
        // The pattern was taken with the start written above. A weekly rule without BYDAY thus
        // follows the new weekday, and is replaced if the item's mask says otherwise.
        if (!samePattern(current, item)) {
            removeAll(ev, ICAL_RRULE_PROPERTY);
            icalcomponent_add_property(ev, icalproperty_new_rrule(ruleOf(item, zone)));
        }
    }

    CivilTime stamp;
    // Both stamps are replaced together, in UTC. If the time cannot be converted, the old ones
    // stay.
    if (civilFromOle(utcNowFallback(nowUtc), stamp)) {
        icaltimetype t = icalDateTimeOf(stamp);
        t = icaltime_set_timezone(&t, icaltimezone_get_utc_timezone());
        removeAll(ev, ICAL_LASTMODIFIED_PROPERTY);
        removeAll(ev, ICAL_DTSTAMP_PROPERTY);
        icalcomponent_add_property(ev, icalproperty_new_lastmodified(t));
        icalcomponent_add_property(ev, icalproperty_new_dtstamp(t));
        // Stored in local time, the form read produces from LAST-MODIFIED.
        item.LastModificationTime = oleFromCivil(zone.fromUtc(stamp));
    }
}

} // namespace compat::pim
