// A font object as the suite's windows pass it around: a LOGFONT
// description and the Qt font made from it. Faces the suite names ("Arial",
// "MS Sans Serif", "Tahoma") map to Liberation Sans. GUI thread only.
#pragma once

#include "compat/trellis/TrellisGdi.h"

#include <QFont>

class TRELLISU_EXPORT CFont
{
public:
    BOOL CreateFontIndirect(const LOGFONT* description);
    BOOL GetLogFont(LOGFONT* description) const;
    BOOL DeleteObject();
    bool isValid() const { return m_valid; }
    const QFont& font() const { return m_font; }

    // Negative heights are character heights in pixels, positive ones cell
    // heights, as GDI reads them.
    static QFont toQFont(const LOGFONT& description);

private:
    LOGFONT m_description{};
    QFont m_font;
    bool m_valid = false;
};
