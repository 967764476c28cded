#include "compat/pixmill/PaletteMapper.h"

#include <limits>

namespace compat {

PaletteMapper::PaletteMapper(const QList<QRgb>& palette, int skipIndex)
    : m_palette(palette.mid(0, 256))
    , m_skip(skipIndex)
{ }

std::uint8_t PaletteMapper::Map(QRgb colour)
{
    const std::uint32_t key = colour & 0xFFFFFFU;
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return it->second;
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < m_palette.size(); ++i) {
        if (i == m_skip)
            continue;
        const int dr = qRed(colour) - qRed(m_palette[i]);
        const int dg = qGreen(colour) - qGreen(m_palette[i]);
        const int db = qBlue(colour) - qBlue(m_palette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    // A table of a few thousand pictures' colours stays small; a photo's can
    // reach millions, so the memory stops growing there.
    if (m_cache.size() < (1U << 20))
        m_cache.emplace(key, static_cast<std::uint8_t>(best));
    return static_cast<std::uint8_t>(best);
}

} // namespace compat
