/*
 * Picks a small colour table for a picture by sorting its pixels into a tree with eight branches
 * per node, one level for each colour bit used. ProcessImage sends each pixel down the tree, where
 * leaves gather counts and channel sums, and merges nodes whenever there are too many leaves.
 * SetColorTable then turns the remaining leaves into average colours, so it has to come after
 * ProcessImage. Nodes live in one vector and refer to each other by index, because the vector may
 * move as it grows; inner nodes are also chained by level so that merging can find them.
 */
#include "compat/pixmill/CxColorQuantizer.h"

#include "compat/pixmill/CPixmill.h"

#include <algorithm>
#include <cstdint>

namespace {

// Colours kept while reading; the final table is chosen from these.
constexpr int kWorkingColours = 4096;

} // namespace

CxColorQuantizer::CxColorQuantizer(unsigned maxColors, unsigned colorBits)
    : m_maxColors(std::clamp(maxColors, 1U, 256U))
    , m_colorBits(std::clamp(colorBits, 1U, 8U))
    , m_reducible(m_colorBits, -1)
{
    // The level chains must exist before this, since the root links itself into the one for level
    // 0. With at least one colour bit the root starts as an inner node.
    m_root = NewNode(0);
}

std::int32_t CxColorQuantizer::NewNode(unsigned level)
{
    std::int32_t index;
    if (!m_free.empty()) {
        // A slot freed by a merge is used again and reset, so that old sums and links do not leak
        // into the new node.
        index = m_free.back();
        m_free.pop_back();
        m_nodes[static_cast<std::size_t>(index)] = Node{};
    } else {
        index = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.emplace_back();
    }
    Node& node = m_nodes[static_cast<std::size_t>(index)];
    // Only inner nodes join a chain, at its head, so the newest node of a level comes first.
    if (level == m_colorBits) {
        node.leaf = true;
        ++m_leafCount;
    } else {
        node.nextReducible = m_reducible[level];
        m_reducible[level] = index;
    }
    return index;
}

void CxColorQuantizer::AddColour(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::int32_t at = m_root;
    for (unsigned level = 0;; ++level) {
        // After a merge a leaf can sit above the deepest level; later colours of that branch stop
        // here and add to its sums.
        if (m_nodes[static_cast<std::size_t>(at)].leaf) {
            Node& leaf = m_nodes[static_cast<std::size_t>(at)];
            ++leaf.pixels;
            leaf.red += r;
            leaf.green += g;
            leaf.blue += b;
            return;
        }
        const unsigned shift = 7 - level;
        // Takes one bit of each channel, highest first. For red 200, green 100, blue 50 the root
        // picks child 4 (bits 1, 0, 0) and the next level child 6 (bits 1, 1, 0).
        const unsigned child = (((r >> shift) & 1U) << 2) | (((g >> shift) & 1U) << 1) | ((b >> shift) & 1U);
        std::int32_t next = m_nodes[static_cast<std::size_t>(at)].children[child];
        if (next < 0) {
            next = NewNode(level + 1);
            // The parent is looked up again by index because NewNode may have moved the vector.
            m_nodes[static_cast<std::size_t>(at)].children[child] = next;
        }
        at = next;
    }
}

// Merges a node of the deepest level that has one: while reading, the most
// recently made one (cheap); for the final table, the one holding the fewest
// pixels, so rare colours give way before common ones.
void CxColorQuantizer::Reduce(bool smallest)
{
    // Finds the deepest level that still has inner nodes. All children of a node there are leaves,
    // so adding up their sums loses nothing.
    unsigned level = m_colorBits;
    while (level > 0 && m_reducible[level - 1] < 0)
        --level;
    if (level == 0)
        return;
    // Points at the slot holding the index rather than at the node, so a node can be unlinked from
    // the middle of its chain as easily as from the head.
    std::int32_t* link = &m_reducible[level - 1];
    if (smallest) {
        std::uint64_t fewest = UINT64_MAX;
        for (std::int32_t* at = &m_reducible[level - 1]; *at >= 0;
             at = &m_nodes[static_cast<std::size_t>(*at)].nextReducible) {
            std::uint64_t pixels = 0;
            for (std::int32_t child : m_nodes[static_cast<std::size_t>(*at)].children)
                if (child >= 0)
                    pixels += m_nodes[static_cast<std::size_t>(child)].pixels;
            // On a tie the strict comparison keeps the earlier node in the chain, which is the
            // newer one.
            if (pixels < fewest) {
                fewest = pixels;
                link = at;
            }
        }
    }
    const std::int32_t index = *link;
    *link = m_nodes[static_cast<std::size_t>(index)].nextReducible;

    Node merged = m_nodes[static_cast<std::size_t>(index)];
    int children = 0;
    for (std::int32_t& child : merged.children) {
        if (child < 0)
            continue;
        const Node& c = m_nodes[static_cast<std::size_t>(child)];
        merged.pixels += c.pixels;
        merged.red += c.red;
        merged.green += c.green;
        merged.blue += c.blue;
        m_free.push_back(child);
        child = -1;
        ++children;
    }
    merged.leaf = true;
    m_nodes[static_cast<std::size_t>(index)] = merged;
    // Several leaves become one: three children lower the count by 2, a single child by 0. Callers
    // therefore repeat the call until the count fits.
    m_leafCount -= children - 1;
}

bool CxColorQuantizer::ProcessImage(const CPixmill& image)
{
    return image.IsValid() && ProcessImage(image.Image());
}

bool CxColorQuantizer::ProcessImage(const QImage& image)
{
    if (image.isNull())
        return false;
    // Alpha is dropped, so see-through pixels count with their stored colour.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            AddColour(static_cast<std::uint8_t>(qRed(line[x])), static_cast<std::uint8_t>(qGreen(line[x])),
                static_cast<std::uint8_t>(qBlue(line[x])));
            // Merging during the read keeps the tree small however many colours the picture has.
            while (m_leafCount > kWorkingColours)
                Reduce(false);
        }
    }
    while (m_leafCount > static_cast<int>(m_maxColors))
        Reduce(true);
    return true;
}

// The table needs room for as many entries as the colour maximum. Entries past the last leaf are
// left untouched.
void CxColorQuantizer::SetColorTable(RGBQUAD* table) const
{
    std::vector<const Node*> leaves;
    std::vector<std::int32_t> stack{m_root};
    while (!stack.empty()) {
        const Node& node = m_nodes[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        if (node.leaf) {
            if (node.pixels > 0)
                leaves.push_back(&node);
            continue;
        }
        // Children are pushed in reverse so that child 0 is visited first; the stable sort keeps
        // this order among equally common colours.
        for (int i = 7; i >= 0; --i)
            if (node.children[i] >= 0)
                stack.push_back(node.children[i]);
    }
    std::stable_sort(leaves.begin(), leaves.end(), [](const Node* a, const Node* b) { return a->pixels > b->pixels; });
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const Node& leaf = *leaves[i];
        // Half the count is added to round to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
        // Leaves without pixels were skipped above, so the divisor is not zero.
        const auto mean = [&](std::uint64_t sum) { return static_cast<BYTE>((sum + leaf.pixels / 2) / leaf.pixels); };
        table[i] = RGBQUAD{mean(leaf.blue), mean(leaf.green), mean(leaf.red), 0};
    }
}
