/*
 * Tests file bytes against check-byte patterns, matches type pairs, keeps decoder candidates in
 * trial order and sums up render results. CheckBytes cuts its pattern into items and takes them
 * four at a time, fetching the bytes through a ByteReader such as the one FileByteReader returns.
 * The other rules stand apart from this; only CandidateList keeps state between calls.
 */
#include "modules/Reelhouse/graph/SourceRules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

namespace reelhouse {

namespace {

// Empty items are kept, because a blank mask must hold its place: "0, 2,,5030" gives "0", "2", ""
// and "5030". An empty text gives one empty item, not none. The items are views, so the text must
// outlive them.
std::vector<std::string_view> splitItems(std::string_view text)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        items.push_back(item);
        if (comma == std::string_view::npos)
            return items;
        start = comma + 1;
    }
}

// The whole text must be the number: "4x" stops early and fails, as do an empty text, a leading
// "+" and a value too large for T.
template<class T>
bool parseNumber(std::string_view text, T& value, int base = 10)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Goes by pairs of digits, so an odd last digit is ignored; the caller checks the value's length
// itself beforehand.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        unsigned value = 0;
        if (!parseNumber(text.substr(i, 2), value, 16))
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

bool quadrupleMatches(const ByteReader& read, std::string_view offsetText, std::string_view countText,
    std::string_view maskText, std::string_view valueText)
{
    std::int64_t offset = 0;
    std::size_t count = 0;
    if (offsetText.empty() || countText.empty() || !parseNumber(offsetText, offset) || !parseNumber(countText, count))
        return false;
    // Two hex digits stand for one byte, so a count of 2 needs exactly four digits.
    if (valueText.size() % 2 != 0 || valueText.size() != count * 2)
        return false;
    std::string mask(maskText);
    // With count 2, mask "F0" and value "5030" the mask becomes "F0FF". File bytes 5A 30 are then
    // masked to 50 30 and match. The value is not masked, so a bit set in it outside the mask can
    // never match.
    if (mask.size() < valueText.size())
        mask.append(valueText.size() - mask.size(), 'F');
    std::vector<std::uint8_t> maskBytes, valueBytes;
    if (!parseHexBytes(mask, maskBytes) || !parseHexBytes(valueText, valueBytes))
        return false;
    auto bytes = read(offset, count);
    if (!bytes || bytes->size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (((*bytes)[i] & maskBytes[i]) != valueBytes[i])
            return false;
    return true;
}

bool isNullType(const std::string& type)
{
    return type.empty();
}

} // namespace

bool CheckBytes(const ByteReader& read, std::string_view pattern)
{
    std::vector<std::string_view> items = splitItems(pattern);
    std::size_t at = 0;
    // Five items leave one over after the first quadruple, so the result is false; a trailing
    // comma has this effect too. An empty pattern also fails, since its single empty item is left
    // over.
    while (items.size() - at >= 4) {
        if (!quadrupleMatches(read, items[at], items[at + 1], items[at + 2], items[at + 3]))
            return false;
        at += 4;
    }
    return at == items.size();
}

ByteReader FileByteReader(const std::string& path)
{
    // std::function needs a copyable target, so copies of the reader share one file, closed when
    // the last copy goes. The deleter tests for null because shared_ptr calls it even when fopen
    // failed.
    std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
        if (f)
            std::fclose(f);
    });
    return [file](std::int64_t offset, std::size_t count) -> std::optional<std::vector<std::uint8_t>> {
        // An offset of -128 starts 128 bytes before the end of the file. A seek or read that falls
        // short gives nullopt, which CheckBytes takes as a mismatch.
        if (!file || std::fseek(file.get(), static_cast<long>(offset), offset < 0 ? SEEK_END : SEEK_SET) != 0)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(count);
        if (std::fread(bytes.data(), 1, count, file.get()) != count)
            return std::nullopt;
        return bytes;
    };
}

// Both parts must fit within the same two pairs. Loosely, ("video", "") fits ("video", "h264"),
// but in exact mode a null part rules the pair out even when both sides are null. An empty list on
// either side never matches.
bool TypesMatch(const std::vector<TypePair>& candidate, const std::vector<TypePair>& pin, bool exact)
{
    for (const TypePair& ours : candidate)
        for (const TypePair& theirs : pin) {
            if (exact) {
                if (!isNullType(ours.first) && !isNullType(ours.second) && ours == theirs)
                    return true;
                continue;
            }
            auto fits
                = [](const std::string& a, const std::string& b) { return a == b || isNullType(a) || isNullType(b); };
            if (fits(ours.first, theirs.first) && fits(ours.second, theirs.second))
                return true;
        }
    return false;
}

// The candidate inserted first stays, even if the refused one has a higher merit. The same moniker
// or class id may appear again in another group, and a candidate with neither is always taken.
bool CandidateList::Insert(FilterCandidate candidate, int group, bool exact)
{
    for (const Entry& entry : m_entries) {
        if (entry.group != group)
            continue;
        const FilterCandidate& held = entry.candidate;
        if ((!candidate.moniker.empty() && held.moniker == candidate.moniker)
            || (!candidate.clsid.empty() && held.clsid == candidate.clsid))
            return false;
    }
    m_entries.push_back({std::move(candidate), group, exact, static_cast<int>(m_entries.size())});
    return true;
}

std::vector<FilterCandidate> CandidateList::Sorted() const
{
    std::vector<const Entry*> order;
    for (const Entry& entry : m_entries)
        if (entry.candidate.merit >= kDefaultMerit)
            order.push_back(&entry);
    // The index settles the last tie, since std::sort does not keep the order of equal elements by
    // itself. Group outranks merit: a low-merit entry of group 0 still comes before a high-merit
    // one of group 1.
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
        if (a->group != b->group)
            return a->group < b->group;
        if (a->candidate.merit != b->candidate.merit)
            return a->candidate.merit > b->candidate.merit;
        if (a->exact != b->exact)
            return a->exact;
        return a->index < b->index;
    });
    std::vector<FilterCandidate> sorted;
    for (const Entry* entry : order)
        sorted.push_back(entry->candidate);
    return sorted;
}

std::int32_t RenderResult(int tried, int succeeded)
{
    // Must come first: with nothing tried, 0 == 0 below would report full success. Of three pins
    // tried, three rendered give 0, one gives kRenderPartial and none gives kCannotRender.
    if (tried == 0)
        return kRenderNothingTried;
    if (succeeded == tried)
        return 0;
    if (succeeded == 0)
        return kCannotRender;
    return kRenderPartial;
}

bool PinIsRendered(std::u16string_view pinName)
{
    return pinName.empty() || pinName.front() != u'~';
}

} // namespace reelhouse
