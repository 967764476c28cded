// Paints the pictures of the manifest from their recipes: the glyphs, the
// palette and the state rules, on QImage with QPainter (no window system).
// One object per thread; it caches the parsed glyphs.
#pragma once

#include "resources/art/vxart/ArtManifest.h"
#include "resources/art/vxart/ArtStyle.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QRectF;
class QSvgRenderer;

namespace vxart {

struct ArtPicture
{
    std::vector<QImage> frames; // ARGB32, the row's size; one for a still picture
    std::vector<int> delays; // hundredths of a second, per frame
    QPoint hotspot; // cursors
};

class ArtPainter
{
public:
    ArtPainter(const ArtStyle& style, std::filesystem::path glyphFolder);
    ~ArtPainter();

    // Empty frames and error set for an unknown recipe or glyph.
    ArtPicture paint(const ArtRow& row, std::string& error);

    // The glyph alone, coloured, fitted into rect.
    bool drawGlyph(QPainter& painter, const std::string& name, const QRectF& rect, const QColor& colour);

private:
    QSvgRenderer* glyph(const std::string& name);
    QImage still(const ArtRow& row, std::string& error);
    ArtPicture animation(const ArtRow& row, std::string& error);
    void background(QPainter& p, const ArtRow& row, const std::string& which);
    void strip(QPainter& p, const ArtRow& row, const std::string& kind);
    void toggle(QPainter& p, const ArtRow& row);
    // The music player bar's pieces: background, label, tracks, thumbs, speaker.
    void playerPiece(QPainter& p, const ArtRow& row, const std::string& kind);
    // The cutter's marker pin, "up" (lifted while dragged) or "down", its
    // needle's tip at the bottom left, where the marker's line runs.
    void tack(QPainter& p, const ArtRow& row, const std::string& look);
    void chromeButton(QPainter& p, const ArtRow& row, bool dark);
    void smileyFace(QPainter& p, const ArtRow& row);
    void plainButton(QPainter& p, const ArtRow& row);
    void functionButton(QPainter& p, const ArtRow& row);
    void titleBar(QPainter& p, const ArtRow& row);
    void sidebarItem(QPainter& p, const ArtRow& row);
    void placeholder(QPainter& p, const ArtRow& row);
    void level(QPainter& p, const ArtRow& row);
    void iconList(QPainter& p, const ArtRow& row);
    void syncList(QPainter& p, const ArtRow& row);
    void sortArrows(QPainter& p, const ArtRow& row);
    void clipToOutline(QImage& image, const std::string& outline);
    void logo(QPainter& p, const QRectF& rect, const QColor& body, const QColor& mark);
    void phone(QPainter& p, const QRectF& rect);
    QColor c(const char* name) const { return m_style.colour(name); }
    QFont font(double pixels, bool bold) const;
    std::string arg(const ArtRow& row, std::size_t index) const;
    bool m_missing = false;
    std::string m_missingName;

    const ArtStyle& m_style;
    std::filesystem::path m_glyphFolder;
    std::map<std::string, std::unique_ptr<QSvgRenderer>> m_glyphs;
};

} // namespace vxart
