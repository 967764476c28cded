// The ordered rules by which the video module picks what opens and decodes a
// file: check-byte patterns tested against a file's bytes, the loose and
// exact match of (major type, subtype) pairs, the ordered candidate list, and
// how the results of rendering a filter's pins add up. There is no filter
// graph on this platform (FFmpeg's libraries pick demuxers and decoders
// themselves), so these stand as the rules the player's choice follows.
#pragma once

#include "reelhouse_export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reelhouse {

// Reads count bytes at an offset from the start (offset >= 0) or from the
// end (offset < 0) of a file; nullopt when they are not all there.
using ByteReader = std::function<std::optional<std::vector<std::uint8_t>>(std::int64_t offset, std::size_t count)>;

// A comma-separated list of quadruples "offset,count,mask,value" (hex mask
// and value, a short mask filled up with F). True when every quadruple
// matches and no item is left over.
REELHOUSE_EXPORT bool CheckBytes(const ByteReader& read, std::string_view pattern);
// A reader over a file that is open for the call; nullopt reads on failure.
REELHOUSE_EXPORT ByteReader FileByteReader(const std::string& path);

// A (major type, subtype) pair; empty text is the null type.
using TypePair = std::pair<std::string, std::string>;

// Exact: some pair of each side with equal, non-null major types and
// subtypes. Loose: some pair where each part is equal or null on either side.
REELHOUSE_EXPORT bool TypesMatch(const std::vector<TypePair>& candidate, const std::vector<TypePair>& pin, bool exact);

constexpr std::uint64_t kDefaultMerit = 0x2000010000ULL; // "do not use" plus one, shifted by 16

struct FilterCandidate
{
    std::string clsid; // empty: none
    std::string name;
    std::uint64_t merit = kDefaultMerit;
    std::vector<TypePair> types;
    std::string moniker; // empty: not from the mapper
};

// Candidates in the order they are tried: group ascending, merit descending,
// exact matches first, then as inserted; merits below the default dropped.
// One candidate per moniker (or class id) and group.
class REELHOUSE_EXPORT CandidateList
{
public:
    // False when an equal candidate is already in the group.
    bool Insert(FilterCandidate candidate, int group, bool exact);
    std::vector<FilterCandidate> Sorted() const;

private:
    struct Entry
    {
        FilterCandidate candidate;
        int group;
        bool exact;
        int index;
    };
    std::vector<Entry> m_entries;
};

// Results of rendering a filter's free output pins.
constexpr std::int32_t kRenderNothingTried = 1; // S_FALSE
constexpr std::int32_t kRenderPartial = 0x00040242; // some rendered
constexpr std::int32_t kCannotRender = static_cast<std::int32_t>(0x80040218); // none rendered
constexpr std::int32_t kCannotConnect = static_cast<std::int32_t>(0x80040217);
REELHOUSE_EXPORT std::int32_t RenderResult(int tried, int succeeded);
// Whether a pin is tried at all: names beginning with "~" are not.
REELHOUSE_EXPORT bool PinIsRendered(std::u16string_view pinName);

} // namespace reelhouse
