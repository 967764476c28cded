/*
 * Reads tab-separated text into ArtRow records and derives a row's file name from its key and
 * type. parseManifest cuts the text into lines and each line into cells with the same split, then
 * checks the cells from the cheap tests to the duplicate test. A bad line adds one error and is
 * skipped, so parsing goes on and later errors still show.
 */
#include "resources/art/vxart/ArtManifest.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace vxart {

namespace {

// getline drops the empty piece after a final separator, so it is put back: "a," gives "a" and "".
// Empty text gives no pieces at all.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::optional<std::pair<int, int>> parseSize(const std::string& text)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    // stoi throws on missing digits and on overflow, and stops quietly at the first odd character;
    // comparing used with the length turns down "16ax16".
    try {
        std::size_t used = 0;
        const int w = std::stoi(text.substr(0, x), &used);
        if (used != x)
            return std::nullopt;
        const std::string rest = text.substr(x + 1);
        const int h = std::stoi(rest, &used);
        if (used != rest.size() || w < 1 || h < 1 || w > 4096 || h > 4096)
            return std::nullopt;
        return std::make_pair(w, h);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::string ArtRow::fileName() const
{
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (type == "GIF")
        return lower + ".gif";
    if (type == "PNG")
        return lower + ".png";
    if (type == "ICON")
        return lower + ".ico";
    if (type == "CURSOR")
        return lower + ".cur";
    return lower + ".bmp";
}

std::vector<ArtRow> parseManifest(const std::string& text, std::vector<std::string>& errors)
{
    static const std::set<std::string> kTypes{"BITMAP", "GIF", "PNG", "ICON", "CURSOR"};
    static const std::set<std::string> kTransparency{"none", "magenta", "alpha", "outline"};
    std::vector<ArtRow> rows;
    std::set<std::pair<std::string, std::string>> seen;
    int number = 0;
    for (std::string line : split(text, '\n')) {
        // Counted before comments and blank lines are skipped, so errors name the line an editor
        // shows.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto fail
            = [&](const std::string& message) { errors.push_back("line " + std::to_string(number) + ": " + message); };
        const std::vector<std::string> cells = split(line, '\t');
        if (cells.size() != 7) {
            fail("expected 7 cells separated by tabs");
            continue;
        }
        ArtRow row;
        row.line = number;
        row.owner = cells[0];
        row.key = cells[1];
        row.type = cells[2];
        const auto size = parseSize(cells[3]);
        const std::string& recipe = cells[4];
        const auto open = recipe.find('(');
        if (row.owner.empty() || row.key.empty() || !kTypes.count(row.type) || !size
            || !kTransparency.count(cells[6])) {
            fail("bad owner, key, type, size or transparency");
            continue;
        }
        if (row.key.find_first_of("/\\. ") != std::string::npos) {
            fail("a key is a plain name");
            continue;
        }
        // Without a bracket the recipe only has to be non-empty; with one it needs a name before
        // it and ")" at the end. That also keeps the length below from going under zero:
        // "button(add)" has 11 characters and open 6, leaving 3 for "add".
        if (open == std::string::npos ? recipe.empty() : (recipe.back() != ')' || open == 0)) {
            fail("bad recipe '" + recipe + "'");
            continue;
        }
        row.recipe = recipe.substr(0, open);
        if (open != std::string::npos) {
            const std::string inside = recipe.substr(open + 1, recipe.size() - open - 2);
            if (!inside.empty())
                row.arguments = split(inside, ',');
        }
        row.width = size->first;
        row.height = size->second;
        row.state = cells[5];
        row.transparency = cells[6];
        // Reached only by rows that passed the other checks, so a rejected row does not reserve
        // its key.
        if (!seen.insert({row.owner, row.key}).second) {
            fail("duplicate key " + row.key + " of " + row.owner);
            continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vxart
