/*
 * Turns a recurrence rule text into numbers and arrays, and writes them back as text. Decode cuts
 * the rule at semicolons, splits each part at its equals sign and picks a reader by the part's
 * name; list values are then cut at commas and checked element by element. Encode goes the other
 * way in a fixed order, whatever order was read. A non-null array means the part is present, which
 * Decode uses to refuse repeated parts, so an array and its count must change together.
 */
#include "datamodel/CEventRecurrence.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Calendar {

namespace {

using Text = std::u16string_view;

// The order follows EFrequency, shifted by one: WEEKLY is at index 4 and FREQ_WEEKLY is 5. Both
// frequencyOf and Encode rely on this.
constexpr Text kFrequencyNames[] = {u"SECONDLY", u"MINUTELY", u"HOURLY", u"DAILY", u"WEEKLY", u"MONTHLY", u"YEARLY"};

struct Weekday
{
    Text letters;
    int code;
};

constexpr Weekday kWeekdays[] = {
    {u"SU", CEventRecurrence::kSunday},
    {u"MO", CEventRecurrence::kMonday},
    {u"TU", CEventRecurrence::kTuesday},
    {u"WE", CEventRecurrence::kWednesday},
    {u"TH", CEventRecurrence::kThursday},
    {u"FR", CEventRecurrence::kFriday},
    {u"SA", CEventRecurrence::kSaturday},
};

// Matching is exact, so "daily" is unknown and gives FREQ_UNSET.
int frequencyOf(Text name)
{
    for (int i = 0; i < 7; ++i) {
        if (name == kFrequencyNames[i])
            return i + 1;
    }
    return CEventRecurrence::FREQ_UNSET;
}

// The weekday codes are all non-zero, which leaves 0 free for unknown letters. BYDAY refuses the
// rule on 0, while WKST carries on.
int weekdayOf(Text letters)
{
    for (const Weekday& day : kWeekdays) {
        if (letters == day.letters)
            return day.code;
    }
    return 0;
}

// The reverse lookup; an unknown code gives an empty view, which makes Encode leave out the WKST
// part.
Text lettersOf(int code)
{
    for (const Weekday& day : kWeekdays) {
        if (code == day.code)
            return day.letters;
    }
    return {};
}

// Optional sign, then decimal digits and nothing else; a sign alone is 0.
// Values beyond 32 bits are refused: no writer produces them.
bool readInteger(Text text, int& value)
{
    if (text.empty())
        return false;
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        // Testing after each digit keeps the 64-bit sum from overflowing on long input. The bound
        // is one above INT32_MAX so that "-2147483648" can pass; the same digits without the minus
        // are refused below.
        if (magnitude > 0x80000000LL)
            return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX)
        return false;
    // The caller's value is written only on success, so a refused text leaves it untouched.
    value = static_cast<int>(signedValue);
    return true;
}

// The comma-separated elements of a value; one more than it has commas.
std::vector<Text> splitList(Text value)
{
    // The elements are views into the caller's text, which must outlive them. An empty value gives
    // one empty element, and "1,,2" gives three with an empty middle one; both readers refuse
    // empty elements.
    std::vector<Text> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(u',', start);
        if (comma == Text::npos) {
            out.push_back(value.substr(start));
            return out;
        }
        out.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
}

// Limits are inclusive. Zero has its own switch because a range such as -31 to 31 spans it
// although no day of the month has that number.
struct Range
{
    int low;
    int high;
    bool zeroAllowed;
};

// All or nothing: numbers collect in a local vector, and array and count are set only when each
// element has passed. With {-31, 31, false}, "1,15,-1" gives those three numbers and count 3,
// while "1,0" is refused. Order and duplicates are kept.
bool readList(Text value, Range range, std::unique_ptr<int[]>& array, int& count)
{
    const std::vector<Text> elements = splitList(value);
    std::vector<int> numbers;
    numbers.reserve(elements.size());
    for (Text element : elements) {
        int n = 0;
        if (!readInteger(element, n) || n < range.low || n > range.high || (n == 0 && !range.zeroAllowed))
            return false;
        numbers.push_back(n);
    }
    array = std::make_unique<int[]>(numbers.size());
    std::memcpy(array.get(), numbers.data(), numbers.size() * sizeof(int));
    count = static_cast<int>(numbers.size());
    return true;
}

// Fills two parallel arrays that share one count. The last two characters of an element name the
// weekday and the rest is the ordinal: "-1FR" gives kFriday with -1, and "MO" gives kMonday with
// 0.
bool readByDay(Text value, std::unique_ptr<int[]>& days, std::unique_ptr<int[]>& ordinals, int& count)
{
    const std::vector<Text> elements = splitList(value);
    std::vector<int> dayCodes;
    std::vector<int> numbers;
    for (Text element : elements) {
        // Sizes are unsigned, so without this test the subtraction below would wrap for an element
        // of one character or none.
        if (element.size() < 2)
            return false;
        const int code = weekdayOf(element.substr(element.size() - 2));
        if (!code)
            return false;
        int ordinal = 0;
        const Text number = element.substr(0, element.size() - 2);
        // A written zero, as in "0MO", is refused because a stored 0 stands for an element without
        // an ordinal. The bound of 53 is the most often a weekday can occur in one year.
        if (!number.empty() && (!readInteger(number, ordinal) || ordinal == 0 || ordinal < -53 || ordinal > 53))
            return false;
        dayCodes.push_back(code);
        numbers.push_back(ordinal);
    }
    days = std::make_unique<int[]>(dayCodes.size());
    ordinals = std::make_unique<int[]>(numbers.size());
    std::memcpy(days.get(), dayCodes.data(), dayCodes.size() * sizeof(int));
    std::memcpy(ordinals.get(), numbers.data(), numbers.size() * sizeof(int));
    count = static_cast<int>(dayCodes.size());
    return true;
}

std::unique_ptr<int[]> copyArray(const std::unique_ptr<int[]>& source, int count)
{
    if (!source || count <= 0)
        return nullptr;
    auto copy = std::make_unique<int[]>(static_cast<std::size_t>(count));
    std::memcpy(copy.get(), source.get(), static_cast<std::size_t>(count) * sizeof(int));
    return copy;
}

void appendNumber(std::u16string& out, int value)
{
    // The result holds only ASCII digits and perhaps a minus, so each char widens to the same
    // UTF-16 unit.
    const std::string digits = std::to_string(value);
    out.append(digits.begin(), digits.end());
}

// The part brings its own leading semicolon, so an absent one leaves no trace. BYHOUR with 9 and
// 17 adds ";BYHOUR=9,17".
void appendList(std::u16string& out, Text name, const std::unique_ptr<int[]>& array, int count)
{
    if (!array || count < 1)
        return;
    out += u';';
    out += name;
    out += u'=';
    for (int i = 0; i < count; ++i) {
        if (i)
            out += u',';
        appendNumber(out, array[i]);
    }
}

} // namespace

// The plain int members have no initializers in the class. Decode's tests for repeated parts read
// several of them, so they must start at zero.
CEventRecurrence::CEventRecurrence()
{
    m_nFrequency = FREQ_UNSET;
    m_nCount = m_nInterval = 0;
    m_nBySecond = m_nByMinute = m_nByHour = m_nByDay = 0;
    m_nByMonthDay = m_nByYearDay = m_nByWeekNo = m_nByMonth = m_nBySetPos = 0;
    m_nWeekStart = 0;
}

CEventRecurrence::CEventRecurrence(const CEventRecurrence& other)
    : CEventRecurrence()
{
    copyFrom(other);
}

CEventRecurrence& CEventRecurrence::operator=(const CEventRecurrence& other)
{
    // On self-assignment freeAll would destroy the data about to be copied.
    if (this != &other) {
        freeAll();
        copyFrom(other);
    }
    return *this;
}

CEventRecurrence::~CEventRecurrence()
{
    freeAll();
}

// Frequency, count, interval and week start are left alone, as copyFrom overwrites them. The
// structure is therefore not ready for another Decode after this call.
void CEventRecurrence::freeAll()
{
    for (auto* array : {&m_pBySecond, &m_pByMinute, &m_pByHour, &m_pByDay, &m_pByDayOrdinal, &m_pByMonthDay,
             &m_pByYearDay, &m_pByWeekNo, &m_pByMonth, &m_pBySetPos})
        array->reset();
    m_nBySecond = m_nByMinute = m_nByHour = m_nByDay = 0;
    m_nByMonthDay = m_nByYearDay = m_nByWeekNo = m_nByMonth = m_nBySetPos = 0;
    m_sUntil.Empty();
}

// Expects the BYDAY members to be empty, since they are not touched when the source has no such
// part. The copy constructor ensures this by delegating to the default one, and assignment by
// calling freeAll.
void CEventRecurrence::copyFrom(const CEventRecurrence& other)
{
    m_nFrequency = other.m_nFrequency;
    m_sUntil = other.m_sUntil;
    m_nCount = other.m_nCount;
    m_nInterval = other.m_nInterval;
    m_nWeekStart = other.m_nWeekStart;
    // A count without its array (a hand-built structure) copies as absent.
    const auto take = [](const std::unique_ptr<int[]>& source, int count, std::unique_ptr<int[]>& array, int& n) {
        array = copyArray(source, count);
        n = array ? count : 0;
    };
    take(other.m_pBySecond, other.m_nBySecond, m_pBySecond, m_nBySecond);
    take(other.m_pByMinute, other.m_nByMinute, m_pByMinute, m_nByMinute);
    take(other.m_pByHour, other.m_nByHour, m_pByHour, m_nByHour);
    take(other.m_pByMonthDay, other.m_nByMonthDay, m_pByMonthDay, m_nByMonthDay);
    take(other.m_pByYearDay, other.m_nByYearDay, m_pByYearDay, m_nByYearDay);
    take(other.m_pByWeekNo, other.m_nByWeekNo, m_pByWeekNo, m_nByWeekNo);
    take(other.m_pByMonth, other.m_nByMonth, m_pByMonth, m_nByMonth);
    take(other.m_pBySetPos, other.m_nBySetPos, m_pBySetPos, m_nBySetPos);
    // Weekdays and ordinals are useful only as pairs, so they are copied together or not at all.
    if (other.m_pByDay && other.m_pByDayOrdinal && other.m_nByDay > 0) {
        m_pByDay = copyArray(other.m_pByDay, other.m_nByDay);
        m_pByDayOrdinal = copyArray(other.m_pByDayOrdinal, other.m_nByDay);
        m_nByDay = other.m_nByDay;
    }
}

// For "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE" the frequency becomes 5, the interval 2, the weekday
// codes 0x20000 and 0x80000 with ordinals 0 and 0, and the week start kMonday by default. After
// kInvalid the parts read before the failure remain set, so the structure should be discarded.
int CEventRecurrence::Decode(const char16_t* text)
{
    if (!text || !*text)
        return kInvalid;
    Text rule(text);
    // Surplus separators at the very end close nothing.
    while (!rule.empty() && rule.back() == u';')
        rule.remove_suffix(1);
    if (rule.empty())
        return kInvalid;

    std::size_t start = 0;
    // The flag is set when no further semicolon is found, so the last part still runs through the
    // body. Trailing separators are already gone, so an empty part here comes from a leading or
    // doubled semicolon.
    for (bool last = false; !last;) {
        std::size_t stop = rule.find(u';', start);
        last = stop == Text::npos;
        if (last)
            stop = rule.size();
        const Text part = rule.substr(start, stop - start);
        start = stop + 1;
        if (part.empty())
            return kInvalid;

        // A part without an equals sign is read as the frequency, so "DAILY;COUNT=3" means the
        // same as "FREQ=DAILY;COUNT=3".
        Text name = u"FREQ";
        Text value = part;
        const std::size_t equals = part.find(u'=');
        if (equals != Text::npos) {
            if (part.find(u'=', equals + 1) != Text::npos)
                return kInvalid;
            name = part.substr(0, equals);
            value = part.substr(equals + 1);
        }

        bool ok = true;
        if (name == u"FREQ") {
            // An unknown frequency name does not fail here but leaves the field unset, for the
            // check after the loop to catch.
            ok = m_nFrequency == FREQ_UNSET;
            if (ok)
                m_nFrequency = frequencyOf(value);
        } else if (name == u"UNTIL") {
            // The view is not closed by a 0 where the part ends, so a terminated copy is made
            // first; the bare pointer would run on into the following parts.
            m_sUntil = std::u16string(value).c_str();
        } else if (name == u"COUNT") {
            // Zero doubles as "not set", so "COUNT=0" is accepted but Encode writes no COUNT for
            // it.
            ok = m_nCount == 0 && readInteger(value, m_nCount);
        } else if (name == u"INTERVAL") {
            int interval = 0;
            // Read into a local so that a zero can be refused before it reaches the member, where
            // 0 means not set.
            ok = m_nInterval == 0 && readInteger(value, interval) && interval != 0;
            if (ok)
                m_nInterval = interval;
        } else if (name == u"BYSECOND") {
            // The pointer test comes first, so a repeated part is refused before readList could
            // replace the array. The list parts below work the same way.
            ok = !m_pBySecond && readList(value, {0, 59, true}, m_pBySecond, m_nBySecond);
        } else if (name == u"BYMINUTE") {
            ok = !m_pByMinute && readList(value, {0, 59, true}, m_pByMinute, m_nByMinute);
        } else if (name == u"BYHOUR") {
            ok = !m_pByHour && readList(value, {0, 23, true}, m_pByHour, m_nByHour);
        } else if (name == u"BYDAY") {
            ok = !m_pByDay && readByDay(value, m_pByDay, m_pByDayOrdinal, m_nByDay);
        } else if (name == u"BYMONTHDAY") {
            ok = !m_pByMonthDay && readList(value, {-31, 31, false}, m_pByMonthDay, m_nByMonthDay);
        } else if (name == u"BYYEARDAY") {
            ok = !m_pByYearDay && readList(value, {-366, 366, false}, m_pByYearDay, m_nByYearDay);
        } else if (name == u"BYWEEKNO") {
            ok = !m_pByWeekNo && readList(value, {-53, 53, false}, m_pByWeekNo, m_nByWeekNo);
        } else if (name == u"BYMONTH") {
            ok = !m_pByMonth && readList(value, {1, 12, false}, m_pByMonth, m_nByMonth);
        } else if (name == u"BYSETPOS") {
            // The range is that of int itself with zero allowed, so only the syntax and the 32-bit
            // limit are checked.
            ok = !m_pBySetPos && readList(value, {INT32_MIN, INT32_MAX, true}, m_pBySetPos, m_nBySetPos);
        } else if (name == u"WKST") {
            // An unknown week start is ignored and later becomes Monday.
            ok = m_nWeekStart == 0;
            if (ok)
                m_nWeekStart = weekdayOf(value);
        } else {
            // One unknown name refuses the whole rule, and since names match exactly, a lower-case
            // one is unknown too.
            ok = false;
        }
        if (!ok)
            return kInvalid;
    }

    if (m_nFrequency == FREQ_UNSET)
        return kInvalid;
    // Filled in only after the loop, so that a WKST part anywhere in the rule is not taken for a
    // repeated one. As a result "FREQ=DAILY" comes back from Encode as "FREQ=DAILY;WKST=MO".
    if (m_nWeekStart == 0)
        m_nWeekStart = kMonday;
    return kAccepted;
}

CxString CEventRecurrence::Encode() const
{
    // Built locally: encoding shares no state, so threads may encode
    // different structures at once.
    std::u16string out = u"FREQ=";
    // The range test keeps a hand-set frequency from indexing outside the table; such a structure
    // gives "FREQ=" with no name.
    if (m_nFrequency >= FREQ_SECONDLY && m_nFrequency <= FREQ_YEARLY)
        out += kFrequencyNames[m_nFrequency - 1];
    if (!m_sUntil.IsEmpty()) {
        out += u";UNTIL=";
        out += static_cast<const char16_t*>(m_sUntil);
    }
    if (m_nCount != 0) {
        out += u";COUNT=";
        appendNumber(out, m_nCount);
    }
    if (m_nInterval != 0) {
        out += u";INTERVAL=";
        appendNumber(out, m_nInterval);
    }
    const Text weekStart = lettersOf(m_nWeekStart);
    if (!weekStart.empty()) {
        out += u";WKST=";
        out += weekStart;
    }
    appendList(out, u"BYSECOND", m_pBySecond, m_nBySecond);
    appendList(out, u"BYMINUTE", m_pByMinute, m_nByMinute);
    appendList(out, u"BYHOUR", m_pByHour, m_nByHour);
    // The text moves to a CxString here because AppendByDay appends to that type.
    CxString text(out.c_str());
    if (m_pByDay && m_pByDayOrdinal && m_nByDay >= 1) {
        text += u";BYDAY=";
        for (int i = 0; i < m_nByDay; ++i) {
            if (i)
                text += u',';
            AppendByDay(&text, i);
        }
    }
    // The first half is already in the result and would appear twice if the buffer were not
    // emptied before reuse.
    out.clear();
    appendList(out, u"BYMONTHDAY", m_pByMonthDay, m_nByMonthDay);
    appendList(out, u"BYYEARDAY", m_pByYearDay, m_nByYearDay);
    appendList(out, u"BYWEEKNO", m_pByWeekNo, m_nByWeekNo);
    appendList(out, u"BYMONTH", m_pByMonth, m_nByMonth);
    appendList(out, u"BYSETPOS", m_pBySetPos, m_nBySetPos);
    text += out.c_str();
    return text;
}

// Appends without a separator, since Encode writes the commas. Ordinal -1 with kFriday gives
// "-1FR" and ordinal 0 gives "FR"; an index outside the list appends nothing.
void CEventRecurrence::AppendByDay(CxString* out, int i) const
{
    if (!out || !m_pByDay || !m_pByDayOrdinal || i < 0 || i >= m_nByDay)
        return;
    std::u16string entry;
    if (m_pByDayOrdinal[i] != 0)
        appendNumber(entry, m_pByDayOrdinal[i]);
    entry += lettersOf(m_pByDay[i]);
    *out += entry.c_str();
}

} // namespace Calendar
