#include "modules/Rolodeck/view/CFitLabel.h"

#include "modules/Rolodeck/view/FitText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace {

// A static control without SS_NOPREFIX shows "&&" as "&" and drops a lone
// "&" in front of a character.
QString resolvePrefixes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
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

void CFitLabel::Paint(QPainter& painter)
{
    QWidget* w = widget();
    if (!w)
        return;
    const QRect client = w->rect();
    paintBackground(painter, client);
    QString text = FittedText();
    painter.setFont(m_font);
    if (m_rotate) {
        painter.save();
        painter.translate(client.center());
        painter.rotate(-static_cast<double>(m_angle));
        painter.setPen(currentTextColour());
        painter.drawText(0, 0, text);
        painter.restore();
        return;
    }
    const int flags = textFlags(text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    painter.setPen(currentTextColour());
    painter.drawText(client, flags, text);
    if (m_3d) {
        painter.setPen(colourOf(m_hiliteColour));
        const int d = m_3dType == Sunken ? 1 : -1;
        painter.drawText(client.translated(d, d), flags, text);
    }
}
