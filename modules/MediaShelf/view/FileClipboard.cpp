/*
 * Turns file paths into local file URLs for the clipboard and turns such URLs back into paths.
 */
#include "modules/MediaShelf/view/FileClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

namespace mediashelf {

void CopyFilesToClipboard(const std::vector<std::u16string>& paths)
{
    QList<QUrl> urls;
    for (const auto& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdU16String(path)));
    if (urls.isEmpty())
        return;
    // The clipboard takes ownership in setMimeData, so nothing deletes the object here.
    auto* data = new QMimeData;
    data->setUrls(urls);
    QApplication::clipboard()->setMimeData(data);
}

std::vector<std::u16string> FilesOnClipboard()
{
    std::vector<std::u16string> paths;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // A null or URL-free clipboard gives an empty list.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdU16String());
    return paths;
}

} // namespace mediashelf
