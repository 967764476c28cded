// The icons of a list's rows: pairs of a normal and a selected picture at
// the large (tile) size, with small copies for the report view. Index 0 is
// the default pair every row without its own icon shows. GUI thread only;
// owned by its list.
#pragma once

#include "trellisu_export.h"

#include <QImage>
#include <QPixmap>
#include <QSize>

#include <vector>

namespace compat::trellis {

class TRELLISU_EXPORT ListIconSet
{
public:
    // Starts over with the default pair; a null selected picture reuses the
    // normal one.
    void reset(const QImage& normal, const QImage& selected, QSize small, QSize large);
    // The index of the new pair, -1 when the set has no sizes yet.
    int add(const QImage& normal, const QImage& selected);
    bool replace(int index, const QImage& normal, const QImage& selected);

    bool isEmpty() const { return m_icons.empty(); }
    int count() const { return static_cast<int>(m_icons.size()); }
    QSize smallSize() const { return m_small; }
    QSize largeSize() const { return m_large; }
    // Null for an index outside the set or a pair without pictures.
    QPixmap large(int index, bool selected) const;
    QPixmap small(int index, bool selected) const;

private:
    struct Pair
    {
        QPixmap large[2];
        QPixmap small[2];
    };
    Pair make(const QImage& normal, const QImage& selected) const;

    QSize m_small;
    QSize m_large;
    std::vector<Pair> m_icons;
};

} // namespace compat::trellis
