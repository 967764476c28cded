// Octree colour reduction: feed it pictures, then read a table of at most
// the asked number of colours. Colours are kept to colorBits bits per channel,
// so a picture with no more distinct colours than asked keeps them exactly
// at 8 bits. One thread at a time.
#pragma once

#include "compat/win/WinGdiTypes.h"
#include "pixmillu_export.h"

#include <QImage>

#include <cstdint>
#include <vector>

class CPixmill;

class PIXMILLU_EXPORT CxColorQuantizer
{
public:
    CxColorQuantizer(unsigned maxColors, unsigned colorBits);

    bool ProcessImage(const CPixmill& image);
    bool ProcessImage(const QImage& image);
    int GetColorCount() const { return m_leafCount; }
    // Writes GetColorCount() entries, most used first.
    void SetColorTable(RGBQUAD* table) const;

private:
    struct Node
    {
        bool leaf = false;
        std::uint64_t pixels = 0;
        std::uint64_t red = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
        std::int32_t children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        std::int32_t nextReducible = -1;
    };

    void AddColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    std::int32_t NewNode(unsigned level);
    void Reduce(bool smallest);

    unsigned m_maxColors;
    unsigned m_colorBits;
    std::vector<Node> m_nodes;
    std::vector<std::int32_t> m_free;
    std::vector<std::int32_t> m_reducible;
    std::int32_t m_root = -1;
    int m_leafCount = 0;
};
