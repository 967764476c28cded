// Maps colours to the nearest entry of a colour table (squared RGB distance,
// lowest index on a tie), remembering the answers. One thread at a time.
#pragma once

#include <QList>
#include <QRgb>

#include <cstdint>
#include <unordered_map>

namespace compat {

class PaletteMapper
{
public:
    // skipIndex is never chosen (the transparent entry of a GIF).
    explicit PaletteMapper(const QList<QRgb>& palette, int skipIndex = -1);
    std::uint8_t Map(QRgb colour);

private:
    QList<QRgb> m_palette;
    int m_skip;
    std::unordered_map<std::uint32_t, std::uint8_t> m_cache;
};

} // namespace compat
