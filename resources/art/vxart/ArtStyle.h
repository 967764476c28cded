// The palette and state rules of resources/art/style.txt. Parsing is pure;
// one object is shared read-only by the painters.
#pragma once

#include <QColor>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace vxart {

struct StateRule
{
    std::string op = "same"; // same, lighten, darken, grey
    int percent = 0;
    int shift = 0; // pixels the content moves down and right
};

class ArtStyle
{
public:
    bool parse(const std::string& text, std::vector<std::string>& errors);

    // Black, and an error noted, for a name style.txt does not define.
    QColor colour(const std::string& name) const;
    // The colour as the state shows it.
    QColor inState(const QColor& colour, const std::string& state) const;
    int shift(const std::string& state) const;
    double stroke() const { return m_stroke; }
    double radius() const { return m_radius; }
    QString font() const { return m_font; }

private:
    std::map<std::string, QColor> m_colours;
    std::map<std::string, StateRule> m_states;
    double m_stroke = 2;
    double m_radius = 4;
    QString m_font = QStringLiteral("Liberation Sans");
};

} // namespace vxart
