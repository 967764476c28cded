#include "datamodel/ui/ImageFolderPane.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/PixmillThumbnail.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/FileDialogService.h"
#include "compat/win/Messages.h"
#include "datamodel/ui/ImageDlgFormats.h"
#include "datamodel/ui/ThumbnailIcon.h"
#include "sdk/PathHelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace sundrix::ui {

namespace {

// The thumbnail is decoded just large enough for the 28 x 28 room of a tile.
constexpr QSize kThumbnailBox(28, 28);

std::u16string withSeparator(std::u16string folder)
{
    if (folder.empty() || (folder.back() != u'/' && folder.back() != u'\\'))
        folder += u'/';
    return folder;
}

} // namespace

ImageFolderPane::ImageFolderPane(QWidget* dialog, HWND owner, Ids ids)
    : m_dialog(dialog)
    , m_owner(owner)
    , m_ids(ids)
{
    auto* view = qobject_cast<QTreeWidget*>(compat::ui::findControl(dialog, ids.list));
    if (!view)
        view = new QTreeWidget(dialog);
    m_list = std::make_unique<ImageFileList>(view, owner);
}

ImageFolderPane::~ImageFolderPane()
{
    stop();
}

QComboBox* ImageFolderPane::combo(int id) const
{
    return qobject_cast<QComboBox*>(compat::ui::findControl(m_dialog, id));
}

void ImageFolderPane::init(const std::u16string& initialFolder, const std::u16string& initialType)
{
    if (QComboBox* type = combo(m_ids.type)) {
        type->clear();
        for (const auto& row : imageFormatRows())
            if (!row.description.empty())
                type->addItem(compat::ui::toQString(row.description));
        const QString wanted = compat::ui::toQString(initialType.empty() ? allFormatsDescription() : initialType);
        const int index = type->findText(wanted);
        type->setCurrentIndex(index >= 0 ? index : type->findText(compat::ui::toQString(allFormatsDescription())));
    }
    fillLocationList();
    if (QComboBox* location = combo(m_ids.location))
        location->setEditText(compat::ui::toQString(initialFolder));
    m_folder = initialFolder;
}

void ImageFolderPane::fillLocationList()
{
    QComboBox* location = combo(m_ids.location);
    if (!location)
        return;
    const QString text = location->currentText();
    location->clear();
    for (const auto& folder : m_recent.items())
        location->addItem(compat::ui::toQString(folder));
    location->setEditText(text);
}

std::u16string ImageFolderPane::locationEditText() const
{
    QComboBox* location = combo(m_ids.location);
    return location ? compat::ui::fromQString(location->currentText()) : std::u16string();
}

void ImageFolderPane::rememberCurrent()
{
    const std::u16string recent = recentFolderText(m_folder);
    if (!recent.empty()) {
        m_recent.remember(recent);
        fillLocationList();
    }
}

bool ImageFolderPane::changed(const std::u16string& folder, bool remember)
{
    if (QComboBox* type = combo(m_ids.type)) {
        const std::u16string text = compat::ui::fromQString(type->currentText());
        for (const auto& row : imageFormatRows()) {
            if (!row.description.empty() && row.description == text) {
                m_filter = row.filter;
                break;
            }
        }
    }
    m_folder = folder;
    if (m_list->IsSameContent(m_folder, m_filter))
        return false;
    if (remember)
        rememberCurrent();
    {
        std::lock_guard lock(m_lock);
        m_workerFolder = m_folder;
    }
    m_list->UpdateContent(m_folder, m_filter, &ImageFolderPane::thumbnailCallback, this, 16);
    return true;
}

bool ImageFolderPane::browse(const std::u16string& title)
{
    compat::ui::FileDialogRequest request;
    request.kind = compat::ui::FileDialogRequest::Kind::Folder;
    request.owner = m_owner;
    request.title = title;
    request.folder = m_folder;
    const auto chosen = compat::ui::FileDialogService::current().choose(request);
    if (!chosen)
        return false;
    if (QComboBox* location = combo(m_ids.location))
        location->setEditText(compat::ui::toQString(*chosen));
    changed(*chosen);
    return true;
}

int ImageFolderPane::thumbnailCallback(
    void* parameter, int row, const std::u16string& folder, const std::u16string& name, int)
{
    auto* pane = static_cast<ImageFolderPane*>(parameter);
    {
        std::lock_guard lock(pane->m_lock);
        if (withSeparator(pane->m_workerFolder) != withSeparator(folder))
            return 1;
    }
    std::u16string formatName;
    const std::int32_t code = formatOfName(name, &formatName);
    const std::u16string path = withSeparator(folder) + name;
    PixmillThumbnail thumbnail;
    if (!LoadPixmillThumbnail(
            path.c_str(), code == CXIMAGE_FORMAT_ALL ? CXIMAGE_FORMAT_UNKNOWN : code, kThumbnailBox, thumbnail))
        return 1; // the row keeps its plain icon
    for (const auto& row : imageFormatRows())
        if (row.code == thumbnail.format && row.code != CXIMAGE_FORMAT_ALL)
            formatName = row.format;
    if (hiddenFormat(formatName))
        return 1;
    auto* record = new ThumbnailRecord;
    record->row = row;
    record->name = name.c_str();
    record->format = formatName.c_str();
    record->picture = new CPixmill;
    record->picture->CreateFmBmpHandle(thumbnail.image);
    record->width = thumbnail.width;
    record->height = thumbnail.height;
    if (!::PostMessage(pane->m_owner, kThumbnailReady, 0, reinterpret_cast<LPARAM>(record))) {
        delete record->picture;
        delete record;
    }
    return 1;
}

bool ImageFolderPane::thumbnailReady(ThumbnailRecord* record, QSize* size)
{
    if (!record)
        return false;
    std::unique_ptr<ThumbnailRecord> owned(record);
    std::unique_ptr<CPixmill> picture(record->picture);
    const bool current = record->row < m_list->GetItemCount()
        && m_list->GetItemText(record->row) == std::u16string(static_cast<const char16_t*>(record->name));
    if (!current || !picture || !picture->IsValid())
        return false;
    const QImage icon = makeThumbnailIcon(picture->Image(), QSize(record->width, record->height));
    if (size)
        *size = QSize(record->width, record->height);
    if (icon.isNull())
        return true;
    m_list->SetRowIcon(record->row, icon);
    m_list->SetItemText(record->row, static_cast<const char16_t*>(record->name));
    return true;
}

void ImageFolderPane::stop()
{
    m_list->Stop();
    if (!m_owner)
        return;
    // Thumbnails posted before the worker stopped would otherwise be lost
    // with the window's queue.
    MSG msg;
    while (::PeekMessage(&msg, m_owner, kThumbnailReady, kThumbnailReady, PM_REMOVE)) {
        auto* record = reinterpret_cast<ThumbnailRecord*>(msg.lParam);
        if (record) {
            delete record->picture;
            delete record;
        }
    }
}

std::u16string ImageFolderPane::rowPath(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return {};
    std::u16string folder = m_folder;
    while (!folder.empty() && (folder.back() == u' ' || folder.back() == u'\t'))
        folder.pop_back();
    const CxString full = ToFullPathName(folder.c_str(), m_list->GetItemText(row).c_str());
    if (!full.IsEmpty())
        return static_cast<const char16_t*>(full);
    return withSeparator(folder) + m_list->GetItemText(row);
}

} // namespace sundrix::ui
