/*
 * Keeps a LOGFONT next to the QFont made from it; the description is handed back only while the
 * object is valid.
 */
#include "compat/trellis/CFont.h"

#include <QString>

#include <cmath>
#include <cstdlib>

BOOL CFont::CreateFontIndirect(const LOGFONT* description)
{
    if (!description)
        return FALSE;
    m_description = *description;
    m_font = toQFont(m_description);
    m_valid = true;
    return TRUE;
}

BOOL CFont::GetLogFont(LOGFONT* description) const
{
    if (!description || !m_valid)
        return FALSE;
    *description = m_description;
    return TRUE;
}

// The old description stays in memory, but GetLogFont refuses it once the valid flag is down. A
// second call returns FALSE.
BOOL CFont::DeleteObject()
{
    const bool was = m_valid;
    m_valid = false;
    m_font = QFont();
    return was ? TRUE : FALSE;
}

QFont CFont::toQFont(const LOGFONT& d)
{
    // The face may fill all 32 units without a terminator, so the scan stops there.
    std::size_t length = 0;
    while (length < 32 && d.lfFaceName[length])
        ++length;
    QString face = QString::fromUtf16(d.lfFaceName, static_cast<qsizetype>(length));
    // The suite's faces all stand on Liberation Sans (Arial's metrics).
    if (face.isEmpty() || face == QStringLiteral("Arial") || face == QStringLiteral("MS Sans Serif")
        || face == QStringLiteral("Tahoma") || face == QStringLiteral("MS Shell Dlg"))
        face = QStringLiteral("Liberation Sans");
    QFont font(face);
    // A height of 0 gives 12 pixels, -13 gives 13, and a cell height of 16 gives 16 * 0.85 = 13.6,
    // rounded to 14.
    int pixels = 12;
    if (d.lfHeight < 0)
        pixels = -d.lfHeight;
    else if (d.lfHeight > 0)
        // A cell height includes the internal leading, about a sixth.
        pixels = std::max(1, static_cast<int>(std::lround(d.lfHeight * 0.85)));
    font.setPixelSize(pixels);
    font.setWeight(d.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(d.lfItalic != 0);
    font.setUnderline(d.lfUnderline != 0);
    font.setStrikeOut(d.lfStrikeOut != 0);
    return font;
}
