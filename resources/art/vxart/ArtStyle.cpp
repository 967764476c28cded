/*
 * Reads the style text line by line into a table of colours, a table of state rules and a few
 * single values, then answers lookups from them. A colour for a state takes two steps: the name
 * gives the base colour, and the state's rule blends that towards white, black or a greyed surface
 * tone. Lookups change nothing, so parsing has to come first; unknown names get a fallback instead
 * of an error.
 */
#include "resources/art/vxart/ArtStyle.h"

#include <sstream>

namespace vxart {

bool ArtStyle::parse(const std::string& text, std::vector<std::string>& errors)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // The result covers this call alone, since the caller's list may already hold errors. A
    // rejected line does not stop the parse, so the good lines stay in force even when it returns
    // false.
    const std::size_t before = errors.size();
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        const auto fail = [&](const char* message) {
            errors.push_back("style.txt line " + std::to_string(number) + ": " + message);
        };
        if (word == "colour") {
            std::string name;
            std::string hex;
            // Exactly six hex digits, so the conversion below can neither throw nor overflow.
            if (!(words >> name >> hex) || hex.size() != 6
                || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
                fail("expected: colour <name> <RRGGBB>");
                continue;
            }
            m_colours[name] = QColor::fromRgb(static_cast<QRgb>(std::stoul(hex, nullptr, 16)));
        } else if (word == "state") {
            std::string name;
            StateRule rule;
            if (!(words >> name >> rule.op >> rule.percent)) {
                fail("expected: state <name> <op> <percent> [shift <px>]");
                continue;
            }
            std::string extra;
            // The shift is optional: a line ending after the percentage passes, while another
            // word, or shift without a number, drops the whole rule.
            if (words >> extra && !(extra == "shift" && words >> rule.shift)) {
                fail("expected: shift <px>");
                continue;
            }
            m_states[name] = rule;
        } else if (word == "stroke") {
            words >> m_stroke;
        } else if (word == "radius") {
            words >> m_radius;
        } else if (word == "font") {
            std::string rest;
            std::getline(words, rest);
            const auto first = rest.find('"');
            const auto last = rest.rfind('"');
            // A lone quote makes both positions equal and is refused too. The quotes let a family
            // name contain spaces.
            if (first == std::string::npos || last <= first) {
                fail("expected: font \"<family>\"");
                continue;
            }
            m_font = QString::fromStdString(rest.substr(first + 1, last - first - 1));
        } else {
            fail("unknown word");
        }
    }
    return errors.size() == before;
}

QColor ArtStyle::colour(const std::string& name) const
{
    const auto it = m_colours.find(name);
    return it == m_colours.end() ? QColor(Qt::black) : it->second;
}

QColor ArtStyle::inState(const QColor& colour, const std::string& state) const
{
    const auto it = m_states.find(state);
    if (it == m_states.end())
        return colour;
    const StateRule& rule = it->second;
    const auto mix = [](const QColor& a, const QColor& b, int percent) {
        // 0 percent keeps x and 100 gives y. Integer division drops the fraction: 100 lightened by
        // 30 percent is 100 + 155 * 30 / 100 = 146.
        const auto channel = [percent](int x, int y) { return x + (y - x) * percent / 100; };
        return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()), a.alpha());
    };
    if (rule.op == "lighten")
        return mix(colour, Qt::white, rule.percent);
    if (rule.op == "darken")
        return mix(colour, Qt::black, rule.percent);
    if (rule.op == "grey") {
        const int grey = qGray(colour.rgb());
        // The parameter hides the method of the same name, hence this->. The greyed colour keeps
        // the original's alpha.
        return mix(QColor(grey, grey, grey, colour.alpha()), this->colour("surface"), rule.percent);
    }
    return colour;
}

int ArtStyle::shift(const std::string& state) const
{
    const auto it = m_states.find(state);
    return it == m_states.end() ? 0 : it->second.shift;
}

} // namespace vxart
