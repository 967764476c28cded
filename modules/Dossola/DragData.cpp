/*
 * Turns a drag of phone files into bytes and back. Encoding joins the folder and the names with
 * line feeds as UTF-8; decoding splits at the same character and applies the same checks to the
 * folder and the names. One bad entry gives up the whole drag on either side, so a drop does not
 * go ahead with part of its files.
 */
#include "modules/Dossola/DragData.h"

#include "modules/Dossola/handset/FileTypes.h"

#include <QMimeData>
#include <QStringDecoder>

namespace dossola {

namespace {

bool dragFolderIsText(std::u16string_view folder)
{
    // A line feed is 0x0A and so refused here, which keeps a folder from being read back as a
    // folder and a name.
    for (char16_t c : folder)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

QString dragText(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CLIPFORMAT PhoneFilesFormat()
{
    static const CLIPFORMAT format = RegisterClipboardFormat(kPhoneFilesFormatName);
    return format;
}

QByteArray EncodePhoneFiles(const PhoneFilesDrag& drag)
{
    if (drag.names.empty() || !dragFolderIsText(drag.folder))
        return {};
    QString text = dragText(drag.folder);
    for (const std::u16string& name : drag.names) {
        if (!IsOneComponent(name))
            return {};
        text += QLatin1Char('\n');
        text += dragText(name);
    }
    return text.toUtf8();
}

std::optional<PhoneFilesDrag> DecodePhoneFiles(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Without a line feed the split gives one line: a folder and no file.
    if (lines.size() < 2)
        return std::nullopt;
    PhoneFilesDrag drag;
    drag.folder = lines.front().toStdU16String();
    if (!dragFolderIsText(drag.folder))
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        std::u16string name = lines[i].toStdU16String();
        if (!IsOneComponent(name))
            return std::nullopt;
        drag.names.push_back(std::move(name));
    }
    return drag;
}

QMimeData* NewPhoneFilesMimeData(const PhoneFilesDrag& drag)
{
    const QByteArray bytes = EncodePhoneFiles(drag);
    // An accepted drag holds at least one line feed, so empty bytes can only mean a refusal.
    if (bytes.isEmpty())
        return nullptr;
    PhoneFilesFormat(); // the type is known to this process's drop targets
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kPhoneFilesMime), bytes);
    return data;
}

std::optional<PhoneFilesDrag> PhoneFilesOf(const COleDataObject& data)
{
    if (!data.IsDataAvailable(PhoneFilesFormat()))
        return std::nullopt;
    return DecodePhoneFiles(data.data(PhoneFilesFormat()));
}

} // namespace dossola
