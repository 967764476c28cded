/*
 * Turns fault texts into rules and decides, request by request, which rule applies. Parsing peels
 * the optional suffixes off the end and looks up the remainder as a kind name. The plan keeps its
 * rules in the order they were added and counts their skip and count fields down in place under
 * one mutex.
 */
#include "agent/Faults.h"

#include <charconv>

namespace agent {

namespace {

template<typename T>
bool parseNumber(std::string_view text, T& value)
{
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text has to be consumed: "12x" stops at the x and fails, as does a number too
    // large for T.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

struct KindName
{
    const char* name;
    FaultKind kind;
};

constexpr KindName kKinds[] = {
    {"drop-mid-reply", FaultKind::DropMidReply},
    {"stall", FaultKind::Stall},
    {"busy", FaultKind::Busy},
    {"bad-header", FaultKind::BadHeader},
    {"retry", FaultKind::Retry},
    {"dribble", FaultKind::Dribble},
    {"hostile-names", FaultKind::HostileNames},
};

} // namespace

std::optional<FaultRule> parseFault(std::string_view text, std::string& error)
{
    FaultRule rule;
    std::string_view rest = text;
    // Suffixes come off from the right because each parse takes everything after its separator.
    // "busy:2@401+3" gives skip 3, then command 401, then count 2, and leaves "busy".
    const auto plus = rest.find('+');
    if (plus != std::string_view::npos) {
        if (!parseNumber(rest.substr(plus + 1), rule.skip)) {
            error = "bad skip count in fault '" + std::string(text) + "'";
            return std::nullopt;
        }
        rest = rest.substr(0, plus);
    }
    const auto at = rest.find('@');
    if (at != std::string_view::npos) {
        std::uint16_t command = 0;
        if (!parseNumber(rest.substr(at + 1), command) || (command & 0x8000) != 0) {
            error = "bad command in fault '" + std::string(text) + "': a number from 0 to 32767";
            return std::nullopt;
        }
        rule.command = command;
        rest = rest.substr(0, at);
    }
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos) {
        // Zero is refused because next() takes a count of 0 to mean a spent rule.
        if (!parseNumber(rest.substr(colon + 1), rule.count) || rule.count == 0) {
            error = "bad count in fault '" + std::string(text) + "': a number from 1 up";
            return std::nullopt;
        }
        rest = rest.substr(0, colon);
    }
    for (const auto& k : kKinds)
        if (rest == k.name) {
            rule.kind = k.kind;
            return rule;
        }
    error = "unknown fault '" + std::string(text)
        + "': busy, retry, bad-header, drop-mid-reply, stall, dribble or "
          "hostile-names";
    return std::nullopt;
}

void FaultPlan::add(const FaultRule& rule)
{
    std::lock_guard lock(m_mutex);
    m_specs.push_back(rule);
}

std::optional<FaultKind> FaultPlan::next(std::uint16_t command)
{
    std::lock_guard lock(m_mutex);
    std::optional<FaultKind> fired;
    // Every matching fault counts the request, so each keeps its own place.
    for (auto& rule : m_specs) {
        if (rule.count == 0 || (rule.command && *rule.command != command))
            continue;
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        // The first ready rule in order wins. A later one that is also ready keeps its count: with
        // "busy" and "stall" added, the first request gets busy and the second stall.
        if (!fired) {
            fired = rule.kind;
            --rule.count;
        }
    }
    return fired;
}

} // namespace agent
