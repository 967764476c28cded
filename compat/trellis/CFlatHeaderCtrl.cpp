/*
 * Flattens a header view, swaps its sort arrow for a picture and turns its column layout into text
 * and back. Attach comes first: the header is held weakly, and without one, properties are only
 * stored, the saved layout is empty and a restore is refused. Layout text is ASCII inside UTF-16.
 * RestoreLayout parses all of it with the two cursor helpers, readNumber and take, before it
 * touches the header.
 */
#include "compat/trellis/CFlatHeaderCtrl.h"

#include "compat/ui/CImageList.h"

#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <charconv>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns each char into one UTF-16 unit, which holds only for ASCII; the digits and punctuation of
// a layout are that.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Reads an int at the front of text and moves text past it, so calls can be chained; on failure
// text stays where it was. from_chars takes a minus sign but no leading blank or plus, and reports
// a number too big for int as an error.
bool readNumber(std::string_view& text, int& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(std::size_t(end - text.data()));
    return true;
}

bool take(std::string_view& text, char mark)
{
    if (text.empty() || text.front() != mark)
        return false;
    text.remove_prefix(1);
    return true;
}

// Draws the sorted column's arrow from the caller's picture: its left half
// for ascending, its right half for descending.
class SortPictureStyle : public QProxyStyle
{
public:
    explicit SortPictureStyle(const QImage& picture)
    {
        // An odd last pixel column is dropped: a picture 17 wide gives two arrows of 8. A width
        // below 2 would leave empty halves, so SetHeaderProperty checks for it.
        const int half = picture.width() / 2;
        m_ascending = QPixmap::fromImage(picture.copy(0, 0, half, picture.height()));
        m_descending = QPixmap::fromImage(picture.copy(half, 0, half, picture.height()));
    }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* header = qobject_cast<const QHeaderView*>(widget);
        if (element != PE_IndicatorHeaderArrow || header == nullptr) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPixmap& arrow = header->sortIndicatorOrder() == Qt::AscendingOrder ? m_ascending : m_descending;
        const QRect at = QStyle::alignedRect(option->direction, Qt::AlignCenter, arrow.size(), option->rect);
        painter->drawPixmap(at.topLeft(), arrow);
    }

private:
    QPixmap m_ascending;
    QPixmap m_descending;
};

} // namespace

void CFlatHeaderCtrl::Attach(QHeaderView* header)
{
    m_header = header;
    if (header)
        header->setHighlightSections(false);
}

BOOL CFlatHeaderCtrl::SetHeaderProperty(int property, int value)
{
    m_properties[property] = value;
    if (property == kSortPicture && m_header) {
        // A picture the resources lack leaves the platform's arrow.
        const QImage picture = compat::ui::loadImage(static_cast<UINT>(value), RGB(255, 255, 255));
        if (!picture.isNull() && picture.width() >= 2) {
            // setStyle does not take ownership, so the header is made the style's parent and
            // deletes it.
            auto* style = new SortPictureStyle(picture);
            style->setParent(m_header);
            m_header->setStyle(style);
            m_sortPicture = true;
        }
    }
    if (property == kFlat && m_header)
        m_header->setStyleSheet(value ? QStringLiteral("QHeaderView::section { border: 0px; border-right: 1px solid "
                                                       "palette(mid); border-bottom: 1px solid palette(mid); "
                                                       "padding: 2px 4px; background: palette(button); }")
                                      : QString());
    return TRUE;
}

int CFlatHeaderCtrl::GetHeaderProperty(int property) const
{
    const auto it = m_properties.find(property);
    return it == m_properties.end() ? 0 : it->second;
}

std::u16string CFlatHeaderCtrl::SaveLayout() const
{
    if (!m_header)
        return {};
    const int count = m_header->count();
    std::string text = std::to_string(count) + ":";
    for (int visual = 0; visual < count; ++visual) {
        const int logical = m_header->logicalIndex(visual);
        text += std::to_string(logical) + "," + std::to_string(m_header->sectionSize(logical)) + ";";
    }
    return widen(text);
}

bool CFlatHeaderCtrl::RestoreLayout(std::u16string_view layout)
{
    if (!m_header)
        return false;
    std::string narrow;
    for (char16_t unit : layout) {
        if (unit > 0x7F)
            return false;
        narrow += char(unit);
    }
    std::string_view text = narrow;
    int count = 0;
    if (!readNumber(text, count) || count != m_header->count() || !take(text, ':'))
        return false;
    std::vector<std::pair<int, int>> sections;
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        int logical = 0;
        int width = 0;
        if (!readNumber(text, logical) || !take(text, ',') || !readNumber(text, width) || !take(text, ';'))
            return false;
        // With count entries, all in range and none repeated, the list names every column once.
        if (logical < 0 || logical >= count || width < 0 || width > 10000 || !seen.insert(logical).second)
            return false;
        sections.emplace_back(logical, width);
    }
    if (!text.empty())
        return false;
    // Positions are filled from the left, so a later move does not disturb one already settled.
    // With two columns, "2:1,80;0,120;" moves column 1 to position 0 at 80 pixels, which leaves
    // column 0 at position 1, set to 120.
    for (int visual = 0; visual < count; ++visual) {
        const auto [logical, width] = sections[std::size_t(visual)];
        m_header->moveSection(m_header->visualIndex(logical), visual);
        m_header->resizeSection(logical, width);
    }
    return true;
}
