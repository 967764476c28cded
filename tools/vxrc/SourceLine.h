// Splits one line of a resource source into tokens: bare words and quoted
// texts with C escapes. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxrc {

struct Token
{
    std::string text; // UTF-8, escapes resolved for quoted texts
    bool quoted = false;
};

// Resolves \n \r \t \\ \" \' \0 \xHH and \uHHHH in text (UTF-8 in and out).
// Empty optional and error set on a bad escape.
std::optional<std::string> unescape(std::string_view text, std::string& error);

// Tokens of line; empty optional and error set on an unterminated quote or a
// bad escape.
std::optional<std::vector<Token>> tokenize(std::string_view line, std::string& error);

// A decimal or 0x hex number in [min, max].
std::optional<long> parseNumber(std::string_view text, long min, long max);

// "a,b,c,d" (count numbers, each may be negative).
std::optional<std::vector<int>> parseNumberList(std::string_view text, std::size_t count);

// True when text is well-formed UTF-8.
bool isUtf8(std::string_view text);

// True when name is a C++ identifier (ASCII letters, digits, "_"; no digit first).
bool isIdentifier(std::string_view name);

} // namespace vxrc
