/*
 * Works out the string the label draws. Prefix characters are resolved first and the result is
 * then measured and cut by FitTextToWidth, so the widths belong to the characters that reach the
 * screen.
 */
#include "modules/Rolodeck/view/CFitLabel.h"

#include "modules/Rolodeck/view/FitText.h"

#include <QFontMetrics>
#include <QWidget>

namespace {

// A static control without SS_NOPREFIX shows "&&" as "&" and drops a lone
// "&" in front of a character.
QString resolvePrefixes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "A&&B" gives "A&B" and "A&B" gives "AB"; a "&" in last place has nothing to protect and
        // falls to the next branch.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

} // namespace

CFitLabel::CFitLabel() = default;
CFitLabel::~CFitLabel() = default;

QString CFitLabel::FittedText() const
{
    const QWidget* w = widget();
    const QString text = resolvePrefixes(compat::ui::toQString(GetWindowText()));
    if (!w)
        return text;
    const QFontMetrics metrics(m_font);
    const auto measure = [&metrics](std::u16string_view piece) {
        return metrics.horizontalAdvance(QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())));
    };
    return QString::fromStdU16String(rolodeck::FitTextToWidth(text.toStdU16String(), w->width(), measure));
}
