#include "datamodel/ui/ImageFileList.h"

#include "compat/ui/CWnd.h"
#include "compat/win/Messages.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/ImageDlgFormats.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace sundrix::ui {

namespace {

constexpr int kOwnIconRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;

} // namespace

ImageFileList::ImageFileList(QTreeWidget* list, HWND owner)
    : QObject(nullptr)
    , m_list(list)
    , m_owner(owner)
{
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->header()->setStretchLastSection(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(32, 32));
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (::IsWindow(m_owner))
            ::SendMessage(m_owner, kSelChange, 0, reinterpret_cast<LPARAM>(this));
    });
}

ImageFileList::~ImageFileList()
{
    Stop();
}

void ImageFileList::Stop()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    m_done = true;
}

bool ImageFileList::IsSameContent(const std::u16string& folder, const std::u16string& filter) const
{
    return m_filled && folder == m_folder && filter == m_filter;
}

int ImageFileList::UpdateContent(
    const std::u16string& folder, const std::u16string& filter, Callback callback, void* parameter, int iconSize)
{
    namespace fs = std::filesystem;
    Stop();
    m_list->clear();
    m_folder = folder;
    m_filter = filter;
    m_filled = true;

    std::vector<std::u16string> names;
    std::error_code error;
    const fs::path path(compat::utf16ToUtf8(folder));
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    if (error)
        return 0;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        std::error_code typeError;
        // Only regular files: a pipe with a picture's name would block a reader.
        if (!it->is_regular_file(typeError))
            continue;
        std::u16string name = compat::utf8ToUtf16(it->path().filename().string());
        if (matchesFilter(filter, name))
            names.push_back(std::move(name));
    }
    // The folder may vanish while it is read: keep what was found.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return QString::compare(compat::ui::toQString(a), compat::ui::toQString(b), Qt::CaseInsensitive) < 0;
    });

    std::vector<std::pair<int, std::u16string>> files;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, compat::ui::toQString(names[i]));
        item->setIcon(0, m_defaultIcon);
        files.emplace_back(static_cast<int>(i), names[i]);
    }
    if (callback && !files.empty()) {
        m_stop = false;
        m_done = false;
        m_worker = std::thread(&ImageFileList::run, this, folder, std::move(files), callback, parameter, iconSize);
    }
    return 1;
}

void ImageFileList::run(std::u16string folder, std::vector<std::pair<int, std::u16string>> files, Callback callback,
    void* parameter, int iconSize)
{
    for (const auto& [row, name] : files) {
        if (m_stop.load())
            break;
        callback(parameter, row, folder, name, iconSize);
    }
    m_done = true;
}

void ImageFileList::SetIconList(const QImage& normal, const QImage& selected, int iconSize)
{
    m_defaultIcon = QIcon();
    if (!normal.isNull())
        m_defaultIcon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    if (!selected.isNull())
        m_defaultIcon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
    m_list->setIconSize(QSize(iconSize, iconSize));
}

void ImageFileList::SetRowIcon(int row, const QImage& icon)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    const QPixmap pixmap = QPixmap::fromImage(icon);
    QIcon both;
    both.addPixmap(pixmap, QIcon::Normal);
    both.addPixmap(pixmap, QIcon::Selected);
    item->setIcon(0, both);
    item->setData(0, kOwnIconRole, true);
}

bool ImageFileList::HasOwnIcon(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->data(0, kOwnIconRole).toBool();
}

void ImageFileList::SetItemText(int row, const std::u16string& text)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(0, compat::ui::toQString(text));
}

std::u16string ImageFileList::GetItemText(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? compat::ui::fromQString(item->text(0)) : std::u16string();
}

void ImageFileList::SetItemData(int row, qulonglong data)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setData(0, kDataRole, data);
}

qulonglong ImageFileList::GetItemData(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(0, kDataRole).toULongLong() : 0;
}

int ImageFileList::GetItemCount() const
{
    return m_list->topLevelItemCount();
}

int ImageFileList::GetSelectedRow() const
{
    const auto selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void ImageFileList::SelectRow(int row)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        m_list->setCurrentItem(item);
    else
        m_list->clearSelection();
}

void ImageFileList::SetColors(QColor background, QColor text)
{
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    m_list->setPalette(palette);
}

} // namespace sundrix::ui
