/*
 * Scales every picture once, as it enters the set, into four pixmaps, so lookups only hand out
 * stored copies. reset has to come first because it fixes the two sizes that add and replace scale
 * to. Pairs are appended or overwritten in place, so an index stays good until the next reset.
 */
#include "compat/trellis/ListIconSet.h"

namespace compat::trellis {

namespace {

// Fits a picture into the size keeping its proportions; a picture that
// fits already keeps its pixels.
QPixmap fitted(const QImage& image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Pictures are shrunk, not enlarged: for a 32x32 size, a 16x16 picture stays 16x16 and a 64x32
    // one becomes 32x16.
    if (image.width() <= size.width() && image.height() <= size.height())
        return QPixmap::fromImage(image);
    return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

ListIconSet::Pair ListIconSet::make(const QImage& normal, const QImage& selected) const
{
    const QImage& chosen = selected.isNull() ? normal : selected;
    Pair pair;
    pair.large[0] = fitted(normal, m_large);
    pair.large[1] = fitted(chosen, m_large);
    pair.small[0] = fitted(normal, m_small);
    pair.small[1] = fitted(chosen, m_small);
    return pair;
}

void ListIconSet::reset(const QImage& normal, const QImage& selected, QSize small, QSize large)
{
    // The sizes must be stored before make runs, since it scales to them.
    m_small = small;
    m_large = large;
    m_icons.clear();
    m_icons.push_back(make(normal, selected));
}

int ListIconSet::add(const QImage& normal, const QImage& selected)
{
    // reset leaves at least the default pair behind, so an empty set means it has not run and
    // there is no size to scale to.
    if (m_icons.empty())
        return -1;
    m_icons.push_back(make(normal, selected));
    return count() - 1;
}

bool ListIconSet::replace(int index, const QImage& normal, const QImage& selected)
{
    if (index < 0 || index >= count())
        return false;
    m_icons[static_cast<std::size_t>(index)] = make(normal, selected);
    return true;
}

QPixmap ListIconSet::large(int index, bool selected) const
{
    if (index < 0 || index >= count())
        return {};
    return m_icons[static_cast<std::size_t>(index)].large[selected ? 1 : 0];
}

QPixmap ListIconSet::small(int index, bool selected) const
{
    if (index < 0 || index >= count())
        return {};
    return m_icons[static_cast<std::size_t>(index)].small[selected ? 1 : 0];
}

} // namespace compat::trellis
