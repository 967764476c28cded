/*
 * Paints one manifest row into a picture. paint hands "gif" rows to animation and the rest to
 * still, which chooses a branch by the recipe's name and takes its colours from the style. Glyphs
 * are SVG files, loaded once by glyph and tinted by drawGlyph. A drawing helper that lacks its SVG
 * notes this in m_missing and m_missingName; paint clears the flag first and turns it into the
 * error text at the end. This shared state and the glyph cache mean one painter must not serve two
 * threads at once.
 */
#include "resources/art/vxart/ArtPainter.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace vxart {

ArtPainter::ArtPainter(const ArtStyle& style, std::filesystem::path glyphFolder)
    : m_style(style)
    , m_glyphFolder(std::move(glyphFolder))
{ }

// Destroying the cached renderers needs the complete QSvgRenderer type, which the include above
// supplies.
ArtPainter::~ArtPainter() = default;

// Sizes become whole pixels, halves rounding up: 12.5 gives 13. The floor of 1 is there because Qt
// refuses a pixel size of zero or less, which a very low picture would otherwise ask for.
QFont ArtPainter::font(double pixels, bool bold) const
{
    QFont f(m_style.font());
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A missing argument reads as an empty string, so callers test for empty to choose their default
// and need not check the count.
std::string ArtPainter::arg(const ArtRow& row, std::size_t index) const
{
    return index < row.arguments.size() ? row.arguments[index] : std::string();
}

// The cache owns the renderer and the caller only borrows it. A file that is absent or not valid
// SVG is stored as null, so it is tried once and later calls get null straight away.
QSvgRenderer* ArtPainter::glyph(const std::string& name)
{
    auto it = m_glyphs.find(name);
    if (it == m_glyphs.end()) {
        const std::filesystem::path file = m_glyphFolder / (name + ".svg");
        auto renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(file.string()));
        it = m_glyphs.emplace(name, renderer->isValid() ? std::move(renderer) : nullptr).first;
    }
    return it->second.get();
}

// Paints a glyph in one flat colour into rect. On a missing SVG it records the name, returns false
// and leaves the picture as it was; callers may ignore the result because paint looks at m_missing
// afterwards.
bool ArtPainter::drawGlyph(QPainter& painter, const std::string& name, const QRectF& rect, const QColor& colour)
{
    QSvgRenderer* svg = glyph(name);
    if (svg == nullptr) {
        m_missing = true;
        m_missingName = name;
        return false;
    }
    // Drawn black into its own layer, then coloured, so one SVG serves every state.
    const QSize size(static_cast<int>(std::ceil(rect.width())), static_cast<int>(std::ceil(rect.height())));
    // The layer has whole pixels while the glyph keeps its exact size: a rect 14.4 wide gets a
    // layer of 15, and the glyph fills the first 14.4. Rounding down would cut its right and
    // bottom edges.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        svg->render(&lp, QRectF(0, 0, rect.width(), rect.height()));
        // SourceIn keeps the coverage already in the layer and replaces the colour, so the smooth
        // edges survive the tinting. The inner painter ends with its block, before the layer is
        // drawn.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(layer.rect(), colour);
    }
    painter.drawImage(rect.topLeft(), layer);
    return true;
}

// error must come in empty: for a still picture, any text in it makes the result a picture without
// frames.
ArtPicture ArtPainter::paint(const ArtRow& row, std::string& error)
{
    m_missing = false;
    if (row.recipe == "gif")
        return animation(row, error);
    ArtPicture picture;
    QImage image = still(row, error);
    // Painting goes on after a missing glyph, so when several are missing the last one is named.
    // This text also replaces an earlier error.
    if (m_missing)
        error = "missing glyph '" + m_missingName + "'";
    if (!error.empty())
        return picture;
    // A still is stored as an animation of one frame with delay 0, which keeps frames and delays
    // the same length.
    picture.frames.push_back(std::move(image));
    picture.delays.push_back(0);
    // Hotspots are in picture pixels. still draws the cursor glyph from (4, 2), so (13, 4) lies 9
    // to the right and 2 down inside the glyph's box, and (3, 2) lies on the halo's left edge.
    if (row.recipe == "cursor")
        picture.hotspot = row.arguments.empty() || arg(row, 0) == "hand" ? QPoint(13, 4) : QPoint(3, 2);
    return picture;
}

// The order of the branches matters: the narrow cases, such as a face without arguments, a "tack-"
// mask, the "replace" tile and the "frame" grid tile, stand before the general branch of the same
// recipe and would be swallowed if moved below it. Whatever a branch leaves unpainted stays
// transparent.
QImage ArtPainter::still(const ArtRow& row, std::string& error)
{
    QImage image(row.width, row.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF all(0, 0, row.width, row.height);
    const std::string& r = row.recipe;
    if (r == "bg") {
        background(p, row, arg(row, 0));
    } else if (r == "strip") {
        strip(p, row, arg(row, 0));
    } else if (r == "menubtn" || r == "sysbtn") {
        chromeButton(p, row, true);
    } else if (r == "statbtn") {
        chromeButton(p, row, false);
    } else if (r == "button" || (r == "face" && row.arguments.empty())) {
        // A face without an expression is a wordless key; with one it is a smiley.
        plainButton(p, row);
    } else if (r == "funcbtn") {
        functionButton(p, row);
    } else if (r == "titlebar") {
        titleBar(p, row);
    } else if (r == "sidebar") {
        sidebarItem(p, row);
    } else if (r == "placeholder") {
        placeholder(p, row);
    } else if (r == "level") {
        level(p, row);
    } else if (r == "toggle") {
        toggle(p, row);
    } else if (r == "iconlist") {
        iconList(p, row);
    } else if (r == "caption") {
        const QColor plate = m_style.inState(c("surface"), row.state);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(m_style.inState(c("ink"), row.state));
        p.setFont(font(row.height - 2, false));
        p.drawText(all, Qt::AlignCenter, QString::fromStdString(arg(row, 0)));
    } else if (r == "mask" && arg(row, 0).rfind("tack-", 0) == 0) {
        // The pin's own shape: black wherever the pin covers half a pixel or more.
        QImage pin(row.width, row.height, QImage::Format_ARGB32_Premultiplied);
        pin.fill(Qt::transparent);
        {
            QPainter pp(&pin);
            pp.setRenderHint(QPainter::Antialiasing);
            // Dropping the five characters of "tack-" leaves the name the tack recipe takes, and
            // the same method draws both, so mask and picture agree in shape. The block ends this
            // painter before the pixels are read.
            tack(pp, row, arg(row, 0).substr(5));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                p.fillRect(x, y, 1, 1, qAlpha(pin.pixel(x, y)) >= 128 ? Qt::black : Qt::white);
    } else if (r == "tack") {
        // Black outside the pin is neutral when a picture is combined by OR or XOR with a ground
        // already cut by its mask.
        p.fillRect(all, Qt::black);
        tack(p, row, arg(row, 0));
    } else if (r == "mask") {
        // Icon-mask convention: white where the picture is not, black where it is.
        p.fillRect(all, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.setRenderHint(QPainter::Antialiasing, false);
        const std::string kind = arg(row, 0);
        if (kind == "tray") {
            QPainterPath hexagon;
            // Both axes are measured by the width, so the hexagon fits a square picture. At 16
            // wide its corners are (8, 0), (15, 4), (15, 12), (8, 16), (0, 12) and (0, 4).
            const double w = row.width;
            hexagon.moveTo(w / 2, 0);
            hexagon.lineTo(w - 1, w * 0.25);
            hexagon.lineTo(w - 1, w * 0.75);
            hexagon.lineTo(w / 2, w);
            hexagon.lineTo(0, w * 0.75);
            hexagon.lineTo(0, w * 0.25);
            hexagon.closeSubpath();
            p.drawPath(hexagon);
        } else {
            // The "func" factor has to stay equal to the one in functionButton, or the mask's
            // corners no longer follow the tile's.
            const double radius = kind == "func" ? row.width * 0.24 : m_style.radius();
            p.drawRoundedRect(all, radius, radius);
        }
    } else if (r == "toolbtn") {
        // Module tool-bar buttons, keyed on magenta over the tool-bar strip.
        const int shift = m_style.shift(row.state);
        if (row.state == "over" || row.state == "down") {
            p.setPen(Qt::NoPen);
            p.setBrush(m_style.inState(c("highlight"), row.state == "down" ? "down" : "normal"));
            p.drawRoundedRect(all.adjusted(4, 0.5, -4, -0.5), m_style.radius() + 2, m_style.radius() + 2);
        }
        // The glyph keeps this size whatever the picture's: in one of 40 by 24 it starts at (9, 1)
        // before the shift.
        const double side = 22;
        drawGlyph(p, arg(row, 0), QRectF((row.width - side) / 2 + shift, (row.height - side) / 2 + shift, side, side),
            row.state == "gray" ? c("muted") : c("ink"));
    } else if (r == "label") {
        const int shift = m_style.shift(row.state);
        p.setPen(row.state == "gray" ? c("muted") : row.state == "normal" ? c("ink") : c("brand-dark"));
        // A caption wider than its picture gets a smaller font, so a long
        // word keeps its ends (the pressed state's shift included).
        // Smaller letters are drawn without smoothing: their thin stems
        // would otherwise fall under the key's cut and vanish.
        const QString text = QString::fromStdString(arg(row, 0));
        const bool bold = row.state == "over" || row.state == "down";
        double pixels = row.height - 1.5;
        QFont face = font(pixels, bold);
        // With a width of 80 and a shift of 1 the text may be 77 wide: centred it runs from 1.5 to
        // 78.5, and shifted it ends at 79.5, still inside. The search stops at 6 pixels even if
        // the text is still too wide.
        while (pixels > 6 && QFontMetricsF(face).horizontalAdvance(text) > row.width - 2 - shift) {
            // font rounds to whole pixels, so some steps change nothing: 14.5 gives 15, then 14
            // and 13.5 both give 14.
            pixels -= 0.5;
            face = font(pixels, bold);
            // Set again in each round, because font returns a fresh object without the strategy.
            face.setStyleStrategy(QFont::NoAntialias);
        }
        p.setFont(face);
        p.drawText(all.translated(shift, 0), Qt::AlignCenter, text);
    } else if (r == "mark") {
        // A list row's state box: empty, or a glyph in white on a filled one.
        const QRectF box = all.adjusted(0.5, 0.5, -0.5, -0.5);
        if (arg(row, 0) == "none") {
            p.setPen(QPen(c("muted"), 1));
            p.setBrush(c("white"));
            p.drawRoundedRect(box, 2, 2);
        } else {
            const QColor fill = m_style.colour(arg(row, 1).empty() ? "brand" : arg(row, 1));
            p.setPen(QPen(m_style.inState(fill, "down"), 1));
            p.setBrush(fill);
            p.drawRoundedRect(box, 2, 2);
            // The glyph's stroke made bolder: the grid's one stroke width is
            // too thin to read at this size.
            QFile file(QString::fromStdString((m_glyphFolder / (arg(row, 0) + ".svg")).string()));
            // An unreadable file leaves the text empty; the renderer is then invalid and the glyph
            // is reported missing, as drawGlyph would do.
            QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // Only this exact spelling of the attribute is replaced; an SVG that writes its stroke
            // width otherwise keeps its thin line.
            text.replace("stroke-width=\"2\"", "stroke-width=\"3.4\"");
            QSvgRenderer bold(text);
            if (!bold.isValid()) {
                m_missing = true;
                m_missingName = arg(row, 0);
            } else {
                const QRectF mark = all.adjusted(1, 1, -1, -1);
                QImage layer(row.width, row.height, QImage::Format_ARGB32_Premultiplied);
                layer.fill(Qt::transparent);
                QPainter lp(&layer);
                lp.setRenderHint(QPainter::Antialiasing);
                bold.render(&lp, mark);
                lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
                lp.fillRect(layer.rect(), c("white"));
                // This painter has no block of its own, so it is ended by hand before the layer is
                // drawn.
                lp.end();
                p.drawImage(0, 0, layer);
            }
        }
    } else if (r == "glyph") {
        drawGlyph(p, arg(row, 0), all, m_style.colour(arg(row, 1).empty() ? "ink" : arg(row, 1)));
    } else if (r == "tri") {
        p.setPen(Qt::NoPen);
        p.setBrush(c("ink"));
        QPainterPath path;
        // Any argument other than "down" and "up", or none, gives a triangle pointing right.
        // Halves are divided as doubles so the tip stays in the middle of odd sizes: 9 wide puts
        // it at 4.5.
        if (arg(row, 0) == "down") {
            path.moveTo(0, 0);
            path.lineTo(row.width, 0);
            path.lineTo(row.width / 2.0, row.height);
        } else if (arg(row, 0) == "up") {
            path.moveTo(0, row.height);
            path.lineTo(row.width, row.height);
            path.lineTo(row.width / 2.0, 0);
        } else {
            path.moveTo(0, 0);
            path.lineTo(row.width, row.height / 2.0);
            path.lineTo(0, row.height);
        }
        path.closeSubpath();
        p.drawPath(path);
    } else if (r == "face") {
        smileyFace(p, row);
    } else if (r == "envelope") {
        // Message status marks: a closed envelope, with a red bar (waiting),
        // a red cross (failed) or a sheet (draft) over its right part.
        const std::string mark = arg(row, 0);
        const QRectF body(0.5, 1.5, row.width - 1.0, row.height - 3.0);
        p.setPen(QPen(c("brand-dark"), 1));
        p.setBrush(mark == "sheet" ? c("white") : c("brand-light"));
        p.drawRect(body);
        p.drawLine(body.topLeft(), QPointF(body.center().x(), body.center().y() + 1));
        p.drawLine(body.topRight(), QPointF(body.center().x(), body.center().y() + 1));
        // The marks reach to the picture's own right and bottom edge, beyond the envelope's body.
        // In 16 by 12 the corner is 8 by 7.8 from (8, 4.2), and the bar fills y 9 to 12.
        const QRectF corner(row.width * 0.5, row.height * 0.35, row.width * 0.5, row.height * 0.65);
        if (mark == "bar") {
            p.fillRect(QRectF(corner.left(), corner.bottom() - 3, corner.width(), 3), c("alert"));
        } else if (mark == "cross") {
            p.setPen(QPen(c("alert"), 2));
            p.drawLine(corner.topLeft(), corner.bottomRight());
            p.drawLine(corner.bottomLeft(), corner.topRight());
        } else if (mark == "sheet") {
            p.setPen(QPen(c("ink"), 1));
            // At a height of 12 the body runs from 1.5 to 10.5, which gives lines at 4.5, 6.5 and
            // 8.5. The end test keeps a line from touching the lower border.
            for (double y = body.top() + 3; y < body.bottom() - 1; y += 2)
                p.drawLine(QPointF(body.left() + 3, y), QPointF(body.right() - 3, y));
        }
    } else if (r == "smallicon") {
        // List icons keyed on white: a glyph on a white ground.
        p.fillRect(all, c("white"));
        drawGlyph(p, arg(row, 0), all, m_style.colour(arg(row, 1).empty() ? "brand" : arg(row, 1)));
    } else if (r == "tab") {
        // Index tabs on the index bar's grey: the chosen one in brand colours.
        const bool chosen = row.state == "checked";
        p.fillRect(all, QColor(0xCC, 0xCC, 0xCC));
        p.setPen(QPen(chosen ? c("brand-dark") : c("muted"), 1));
        p.setBrush(chosen ? c("brand") : c("white"));
        p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(chosen ? c("white") : c("ink"));
        p.setFont(font(row.height - 7, chosen));
        p.drawText(all, Qt::AlignCenter, QString::fromStdString(arg(row, 0)));
    } else if (r == "cellframe") {
        // A piece of the frame around a picture cell: a thin line on the left
        // and top, a shadow fading outwards on the right and bottom.
        const std::string side = arg(row, 0);
        if (side == "left" || side == "top") {
            p.fillRect(all, m_style.inState(c("muted"), "over"));
        } else {
            const bool right = side == "right";
            const int depth = right ? row.width : row.height;
            for (int i = 0; i < depth; ++i) {
                // Multiplied before dividing, as the division is in whole numbers. A depth of 4
                // gives 176, 192, 208 and 224; the end value 240 is approached but not reached, so
                // the last step still differs from it.
                const int grey = 0xB0 + i * (0xF0 - 0xB0) / std::max(depth, 1);
                p.fillRect(right ? QRectF(i, 0, 1, row.height) : QRectF(0, i, row.width, 1), QColor(grey, grey, grey));
            }
        }
    } else if (r == "nophoto") {
        // No picture of a person (or, when named, of another thing): its
        // glyph faint on white, so a hint can be read over it.
        p.fillRect(all, c("white"));
        const double side = std::min(row.width, row.height) * 0.6;
        const std::string glyph = arg(row, 0).empty() ? "contacts" : arg(row, 0);
        drawGlyph(p, glyph, QRectF((row.width - side) / 2, (row.height - side) / 2, side, side), c("muted"));
    } else if (r == "tile" && arg(row, 0) == "replace") {
        // The replace-confirm picture: a folder and, in front of it, the file
        // that comes in, on a white sheet so it reads over the folder.
        drawGlyph(p, "folder", QRectF(0, 1, row.width * 0.8, row.height * 0.8), c("brand"));
        const QRectF sheet(row.width * 0.42, row.height * 0.36, row.width * 0.52, row.height * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(c("white"));
        // The file glyph's body on its 24-unit grid: x 6 to 18.5, y 3.5 to 20.5.
        const auto at = [&sheet](double x, double y) {
            return QPointF(sheet.left() + sheet.width() * x / 24, sheet.top() + sheet.height() * y / 24);
        };
        p.drawRect(QRectF(at(6, 3.5), at(18.5, 20.5)));
        drawGlyph(p, "file", sheet, c("ink"));
    } else if (r == "gridtile" && arg(row, 0) == "frame") {
        // Laid over a cover picture: the card's rounded corners and its edge;
        // the inside is keyed out so the cover shows through.
        const QRectF card = all.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath corners;
        corners.addRect(all);
        QPainterPath inside;
        inside.addRoundedRect(card, m_style.radius() + 2, m_style.radius() + 2);
        // Subtracting the rounded card from the full rectangle leaves just the corners and a thin
        // rim to fill; the middle is not painted and stays transparent.
        p.fillPath(corners.subtracted(inside), c("white"));
        p.setPen(QPen(c("muted"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card, m_style.radius() + 2, m_style.radius() + 2);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        // One pixel further in, so the radius is one smaller too; that keeps the two curves
        // parallel in the corners.
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), m_style.radius() + 1, m_style.radius() + 1);
    } else if (r == "gridtile") {
        // The ground of a library grid tile without a cover (the view draws
        // the playlist's or folder's picture on it): a card below the
        // label's gap; chosen, the card takes the highlight.
        const bool selected = row.state == "checked";
        constexpr int kBand = 8;
        p.fillRect(all, c("white"));
        // The band is taken off the top before the inset: at a height of 100 the card runs from y
        // 9 to 99.
        const QRectF card = QRectF(0, kBand, row.width, row.height - kBand).adjusted(1, 1, -1, -1);
        p.setPen(QPen(selected ? c("brand") : c("muted"), selected ? 2 : 1));
        p.setBrush(selected ? c("highlight") : c("surface"));
        p.drawRoundedRect(card, m_style.radius() + 2, m_style.radius() + 2);
    } else if (r == "tile") {
        const bool selected = row.state == "checked";
        const QRectF box = all.adjusted(1, 1, -1, -1);
        p.setPen(QPen(selected ? c("brand") : c("muted"), 1));
        p.setBrush(selected ? c("highlight") : c("white"));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_style.radius(), m_style.radius());
        // The glyph sits 5 pixels inside the picture on each side, 1 from the box and 4 from here,
        // so a tile of 48 leaves it 38.
        drawGlyph(p, arg(row, 0), box.adjusted(4, 4, -4, -4), arg(row, 0) == "file" ? c("brand") : c("ink"));
    } else if (r == "cursor") {
        const std::string kind = arg(row, 0);
        const std::string name = kind == "hand" ? "hand" : kind == "drag" ? "add" : "clear";
        // A white halo keeps the cursor legible on dark and light ground.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                drawGlyph(p, name, QRectF(4 + dx, 2 + dy, 24, 24), Qt::white);
        drawGlyph(p, name, QRectF(4, 2, 24, 24), c("ink"));
    } else if (r == "icon") {
        const std::string name = arg(row, 0);
        if (name == "logo") {
            logo(p, all, c("brand"), c("white"));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c("brand"));
            p.drawRoundedRect(all.adjusted(1, 1, -1, -1), row.width * 0.22, row.width * 0.22);
            // The margins are taken from the width on both axes, which suits square icons: at 32
            // pixels they are 6.4 and leave the glyph 19.2.
            drawGlyph(p, name, all.adjusted(row.width * 0.2, row.width * 0.2, -row.width * 0.2, -row.width * 0.2),
                c("white"));
        }
    } else {
        // The image stays transparent here, and paint drops it because error is set.
        error = "unknown recipe '" + r + "'";
    }
    // The painter has to let go of the image before clipToOutline writes to its pixels directly.
    p.end();
    // The outline's file is named after the recipe's first argument: "main" asks for the glyph
    // "main-outline".
    if (row.transparency == "outline")
        clipToOutline(image, arg(row, 0) + "-outline");
    return image;
}

// Everything outside the hand-drawn outline becomes see-through (black once
// stored), so the window's shape is the picture's non-black pixels.
void ArtPainter::clipToOutline(QImage& image, const std::string& outline)
{
    QSvgRenderer* svg = glyph(outline);
    if (svg == nullptr) {
        m_missing = true;
        m_missingName = outline;
        return;
    }
    // The mask has the image's size and the outline is stretched to fill it, so both can be walked
    // with the same x and y.
    QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        svg->render(&mp, QRectF(0, 0, image.width(), image.height()));
    }
    // A hard cut at half coverage: a pixel with mask alpha 127 is cleared, one with 128 is kept
    // unchanged. No half-transparent rim is added, which a shape taken from black and non-black
    // pixels could not express.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* inside = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(inside[x]) < 128)
                line[x] = 0;
    }
}

// Tool-bar and status-bar buttons: dark ones sit on the brand title band,
// light ones on the status bar.
void ArtPainter::chromeButton(QPainter& p, const ArtRow& row, bool dark)
{
    const QRectF all(0, 0, row.width, row.height);
    const std::string& state = row.state;
    const int shift = m_style.shift(state);
    // The name "close" picks the alert colour for the plate on the dark band; on the light bar it
    // makes no difference.
    const bool close = arg(row, 0) == "close";
    if (dark) {
        QLinearGradient band(0, 0, 0, row.height);
        band.setColorAt(0, c("brand"));
        band.setColorAt(1, c("brand-dark"));
        p.fillRect(all, band);
        if (state != "normal") {
            QColor hover = close ? c("alert") : QColor(255, 255, 255, state == "down" ? 40 : 56);
            // A pressed button darkens the band and a hovered one lightens it: black or white at
            // 56 of 255, about 22 percent, so the gradient still shows through.
            if (state == "down")
                hover = close ? m_style.inState(c("alert"), "down") : QColor(0, 0, 0, 56);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(all.adjusted(1, 1, -1, -1), m_style.radius(), m_style.radius());
        }
    } else {
        p.fillRect(all, c("window"));
        if (state == "over" || state == "down") {
            p.setPen(QPen(m_style.inState(c("highlight"), "down"), 1));
            p.setBrush(m_style.inState(c("highlight"), state == "down" ? "down" : "normal"));
            p.drawRoundedRect(all.adjusted(1.5, 1.5, -1.5, -1.5), m_style.radius(), m_style.radius());
        }
    }
    const QColor ink = dark ? (state == "gray" ? c("muted") : c("white"))
                            : (state == "gray" ? m_style.inState(c("muted"), "gray") : c("ink"));
    // A menu button writes its argument as text at a fixed size; the other recipes sent here take
    // the argument as a glyph's name.
    if (row.recipe == "menubtn") {
        p.setPen(ink);
        p.setFont(font(12.5, false));
        p.drawText(all.translated(shift, shift), Qt::AlignCenter, QString::fromStdString(arg(row, 0)));
        return;
    }
    // The shorter side sets the size, so the glyph stays square: 24 by 22 on the dark band gives
    // 17, placed at (3.5, 2.5) before the shift.
    const double side = std::min(row.width, row.height) - (dark ? 5.0 : 6.0);
    const QRectF box((row.width - side) / 2 + shift, (row.height - side) / 2 + shift, side, side);
    drawGlyph(p, arg(row, 0), box, ink);
}

// Dialog tool buttons, keyed on magenta: a light rounded key with a glyph
// (none on a face, whose button writes its text itself).
void ArtPainter::plainButton(QPainter& p, const ArtRow& row)
{
    const std::string& state = row.state;
    const int shift = m_style.shift(state);
    const QRectF key = QRectF(0, 0, row.width, row.height).adjusted(0.5, 0.5, -0.5, -0.5);
    // States without a colour of their own, such as "normal", fall through to white; "gray" is set
    // afterwards.
    QColor face = state == "over" ? c("highlight")
        : state == "down"         ? m_style.inState(c("highlight"), "down")
                                  : c("white");
    if (state == "gray")
        face = c("surface");
    p.setPen(QPen(state == "gray" ? m_style.inState(c("muted"), "over") : c("muted"), 1));
    p.setBrush(face);
    p.drawRoundedRect(key, m_style.radius(), m_style.radius());
    // A face is the key alone: its button writes its own words on it.
    if (row.recipe == "face")
        return;
    // The glyph is square, centred: wide buttons keep it whole.
    const double side = std::min(row.width, row.height) * 0.6;
    drawGlyph(p, arg(row, 0), QRectF((row.width - side) / 2 + shift, (row.height - side) / 2 + shift, side, side),
        state == "gray" ? c("muted") : c("ink"));
}

// The launcher's module buttons: brand tiles matching the round mask.
void ArtPainter::functionButton(QPainter& p, const ArtRow& row)
{
    const std::string& state = row.state;
    const int shift = m_style.shift(state);
    const QRectF all(0, 0, row.width, row.height);
    p.fillRect(all, c("surface"));
    // The state is applied to the brand colour first and the gradient's top is then derived from
    // the result, so the tile keeps its lighting in each state.
    QColor base = state == "gray" ? m_style.inState(c("brand"), "gray") : m_style.inState(c("brand"), state);
    QLinearGradient fill(0, 0, 0, row.height);
    fill.setColorAt(0, m_style.inState(base, "over"));
    fill.setColorAt(1, base);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The "func" mask in still uses this factor as well; change both together.
    const double radius = row.width * 0.24;
    p.drawRoundedRect(all.adjusted(0.5 + shift, 0.5 + shift, -0.5 + shift, -0.5 + shift), radius, radius);
    // One inset for both axes, taken from the width: 40 gives 9.2 and leaves 21.6 across. Tile and
    // glyph get the same shift and so move as one.
    const double inset = row.width * 0.23;
    drawGlyph(p, arg(row, 0), QRectF(inset + shift, inset + shift, row.width - 2 * inset, row.height - 2 * inset),
        state == "gray" ? c("surface") : c("white"));
}

// Tints the two-tone logo. drawGlyph cannot be used, since it would paint both tones in one
// colour. The logo is drawn as a centred square in rect, and a missing file is recorded for paint
// in the same way.
void ArtPainter::logo(QPainter& p, const QRectF& rect, const QColor& body, const QColor& mark)
{
    QSvgRenderer* svg = glyph("logo");
    if (svg == nullptr) {
        m_missing = true;
        m_missingName = "logo";
        return;
    }
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    QImage layer(QSize(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side))),
        QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        svg->render(&lp, QRectF(0, 0, side, side));
    }
    // The logo is black and white: black takes the body colour, white the mark's.
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const int a = qAlpha(line[x]);
            // An empty pixel has nothing to tint, and its zero alpha would be the divisor below.
            if (a == 0)
                continue;
            // The layer is premultiplied, so red has to be divided by alpha to get the real tone:
            // red 64 at alpha 128 is 0.5, halfway between body and mark. Red alone is enough
            // because the logo has only greys.
            const double t = qRed(line[x]) / static_cast<double>(a); // 0 body, 1 mark
            const auto mix = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
            const QColor colour(
                mix(body.red(), mark.red()), mix(body.green(), mark.green()), mix(body.blue(), mark.blue()));
            // The layer's format expects premultiplied colours, so the mixed colour is multiplied
            // by the old alpha again, which also keeps the smooth edges.
            line[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    p.drawImage(box.topLeft(), layer);
}

void ArtPainter::titleBar(QPainter& p, const ArtRow& row)
{
    const QRectF all(0, 0, row.width, row.height);
    // The gradient's length is fixed: a taller bar goes on in the dark end colour below it, and a
    // lower one stops partway.
    QLinearGradient band(0, 0, 0, 28);
    band.setColorAt(0, c("brand"));
    band.setColorAt(1, c("brand-dark"));
    p.fillRect(all, band);
    const double side = row.height - 8;
    logo(p, QRectF(8, 4, side, side), c("white"), c("brand"));
    p.setPen(c("white"));
    p.setFont(font(15, true));
    // For a bar 28 high the logo takes x 8 to 28 and the text starts at 34. The side cancels out
    // on the right, so 46 pixels stay free there whatever the height.
    const QRectF text(14 + side, 0, row.width - 60 - side, row.height);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Verdigo"));
}

void ArtPainter::sidebarItem(QPainter& p, const ArtRow& row)
{
    const QRectF all(0, 0, row.width, row.height);
    const double side = std::min(row.height - 8.0, row.width - 8.0);
    const QRectF box((row.width - side) / 2, (row.height - side) / 2, side, side);
    // Only "checked" has a tile; the other states all give the same brand glyph on a transparent
    // ground.
    if (row.state != "checked") {
        drawGlyph(p, arg(row, 0), box, c("brand"));
        return;
    }
    const QRectF tile = all.adjusted(4.5, 1.5, -4.5, -1.5);
    // Runs from the tile's top to its bottom, not the picture's, so both end colours are reached
    // inside the tile.
    QLinearGradient fill(0, tile.top(), 0, tile.bottom());
    fill.setColorAt(0, m_style.inState(c("brand"), "over"));
    fill.setColorAt(1, m_style.inState(c("brand"), "checked"));
    p.setPen(QPen(c("brand-dark"), 1));
    p.setBrush(fill);
    p.drawRoundedRect(tile, m_style.radius() + 2, m_style.radius() + 2);
    // Two pixels smaller and centred again, so the glyph draws in by one on each side and keeps
    // clear of the tile's border.
    const double inner = side - 2;
    drawGlyph(p, arg(row, 0), QRectF((row.width - inner) / 2, (row.height - inner) / 2, inner, inner), c("white"));
}

void ArtPainter::placeholder(QPainter& p, const ArtRow& row)
{
    const QRectF all(0, 0, row.width, row.height);
    p.fillRect(all, c("surface"));
    // Smoothing is off for the dashes, which keeps them crisp, and on again for the key's text.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(c("muted"), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // A picture of 2 pixels or less would be all frame. The rectangle is one pixel short because
    // an unsmoothed outline is drawn one pixel beyond its width and height: 20 wide has its last
    // column at 19.
    if (row.width > 2 && row.height > 2)
        p.drawRect(all.adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QString id = QString::fromStdString(row.key);
    // Takes the first size at which the key fits the width. A height of 20 starts at 12 and goes
    // down to 6; if none fits, or the picture is so low that the start is below 6, only the frame
    // is drawn.
    for (double size = std::min(row.height * 0.6, 14.0); size >= 6; size -= 1) {
        p.setFont(font(size, false));
        if (QFontMetricsF(p.font()).horizontalAdvance(id) <= row.width - 2) {
            p.setPen(c("muted"));
            p.drawText(all, Qt::AlignCenter, id);
            break;
        }
    }
}

// The smiley picker's faces, 25 x 25: plain (normal), in a grey frame (down)
// or in an orange frame (over); the expression is the recipe's argument.
void ArtPainter::smileyFace(QPainter& p, const ArtRow& row)
{
    // An expression that no branch below knows gets round eyes and a plain smile, without an
    // error.
    const std::string kind = arg(row, 0);
    const double w = row.width, h = row.height;
    p.fillRect(QRectF(0, 0, w, h), c("white"));
    if (row.state == "down" || row.state == "over") {
        p.setPen(QPen(row.state == "over" ? c("busy") : c("muted"), row.state == "over" ? 2 : 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
    }
    const QPointF centre(w / 2, h / 2);
    // At 25 by 25 the radius is 9 and the centre (12.5, 12.5). Eye sizes and several offsets below
    // are plain pixels chosen for about this size, so a larger picture would not simply scale the
    // face.
    const double r = std::min(w, h) * 0.36;
    const QPen ink(c("ink"), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (kind == "angel") {
        p.setPen(QPen(c("busy"), 1.3));
        p.setBrush(Qt::NoBrush);
        // Clear of the head: at 25 pixels the ring spans y 0 to 3 and the head begins at 3.5.
        p.drawEllipse(QRectF(centre.x() - r * 0.6, centre.y() - r - 3.5, r * 1.2, 3));
    }
    p.setPen(ink);
    p.setBrush(c("highlight"));
    p.drawEllipse(centre, r, r);
    const QPointF leftEye(centre.x() - r * 0.38, centre.y() - r * 0.25);
    const QPointF rightEye(centre.x() + r * 0.38, centre.y() - r * 0.25);
    const QRectF mouth(centre.x() - r * 0.5, centre.y() + r * 0.05, r, r * 0.55);
    // Eyes.
    p.setBrush(c("ink"));
    if (kind == "cool") {
        p.setPen(Qt::NoPen);
        // One bar over both eyes, reaching 2.5 pixels past each eye's centre.
        p.drawRoundedRect(QRectF(leftEye.x() - 2.5, leftEye.y() - 1.5, rightEye.x() - leftEye.x() + 5, 3), 1, 1);
    } else if (kind == "wink") {
        p.drawEllipse(rightEye, 1, 1);
        p.drawLine(QPointF(leftEye.x() - 1.5, leftEye.y()), QPointF(leftEye.x() + 1.5, leftEye.y()));
    } else if (kind == "laughing") {
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. A span
        // of 180 * 16 is the upper half, here an arched eye; the negative span used for mouths is
        // the lower half, a smile.
        p.drawArc(QRectF(leftEye.x() - 1.5, leftEye.y() - 1, 3, 3), 0, 180 * 16);
        p.drawArc(QRectF(rightEye.x() - 1.5, rightEye.y() - 1, 3, 3), 0, 180 * 16);
    } else if (kind == "money") {
        p.setFont(font(6, true));
        p.drawText(QRectF(leftEye.x() - 2.5, leftEye.y() - 3.5, 5, 7), Qt::AlignCenter, QStringLiteral("$"));
        p.drawText(QRectF(rightEye.x() - 2.5, rightEye.y() - 3.5, 5, 7), Qt::AlignCenter, QStringLiteral("$"));
    } else {
        const double size = kind == "surprised" || kind == "yelling" ? 1.4 : 1;
        p.drawEllipse(leftEye, size, size);
        p.drawEllipse(rightEye, size, size);
    }
    // Mouth.
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    if (kind == "surprised") {
        p.drawEllipse(QPointF(centre.x(), centre.y() + r * 0.4), 1.6, 2);
    } else if (kind == "yelling") {
        p.setBrush(c("ink"));
        p.drawEllipse(QPointF(centre.x(), centre.y() + r * 0.4), 3, 2.5);
    } else if (kind == "kissing") {
        p.setPen(QPen(c("alert"), 1.6));
        p.drawEllipse(QPointF(centre.x(), centre.y() + r * 0.4), 1.3, 1.3);
    } else if (kind == "laughing") {
        p.setBrush(c("ink"));
        // A chord closes the half ellipse with a straight line, so the brush can fill it as an
        // open mouth; an arc has no area to fill.
        p.drawChord(mouth, 0, -180 * 16);
    } else if (kind == "undecided") {
        p.drawLine(QPointF(mouth.left(), mouth.top() + 3), QPointF(mouth.right(), mouth.top() + 1));
    } else if (kind == "sealed") {
        p.drawLine(QPointF(mouth.left(), mouth.top() + 2), QPointF(mouth.right(), mouth.top() + 2));
        for (double x : {mouth.left() + 2, mouth.right() - 2})
            p.drawLine(QPointF(x - 1, mouth.top() + 0.5), QPointF(x + 1, mouth.top() + 3.5));
    } else if (kind == "crying") {
        // The upper half arc turns the mouth down. It is moved lower because that half would
        // otherwise sit too close to the eyes.
        p.drawArc(mouth.translated(0, 2.5), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c("brand-light"));
        p.drawEllipse(QPointF(leftEye.x(), leftEye.y() + 3.5), 1, 1.6);
    } else if (kind == "foot") {
        p.drawArc(mouth, 0, -180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c("brand-dark"));
        p.drawEllipse(QPointF(centre.x() + 1, mouth.bottom() - 1), 2.6, 1.6);
    } else {
        p.drawArc(mouth, 0, -180 * 16);
    }
    // A separate test, not part of the chain above: these faces take the default smile first and
    // then add the tongue or cheeks on top of it.
    if (kind == "tongue") {
        p.setPen(Qt::NoPen);
        p.setBrush(c("alert"));
        p.drawEllipse(QPointF(centre.x() + 1, mouth.bottom() + 0.3), 1.6, 1.6);
    } else if (kind == "embarrassed") {
        QColor cheek = c("alert");
        // About 43 percent cover, so the cheeks tint the face's colour and do not hide it.
        cheek.setAlpha(110);
        p.setPen(Qt::NoPen);
        p.setBrush(cheek);
        p.drawEllipse(QPointF(leftEye.x() - 1, centre.y() + 1), 1.8, 1.2);
        p.drawEllipse(QPointF(rightEye.x() + 1, centre.y() + 1), 1.8, 1.2);
    }
}

} // namespace vxart
