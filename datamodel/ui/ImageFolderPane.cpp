/*
 * Keeps a file list in step with the dialog's location and type combos and gives its rows
 * thumbnails. changed() turns the chosen type into a filter and hands folder and filter to the
 * list, which calls thumbnailCallback with a row to decode. The callback posts a ThumbnailRecord
 * to the owner window, and thumbnailReady puts it on the row if the row still holds that name.
 * m_workerFolder, guarded by m_lock, tells the callback which folder is wanted, and stop() ends
 * this traffic.
 */
#include "datamodel/ui/ImageFolderPane.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/pixmill/PixmillThumbnail.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/FileDialogService.h"
#include "compat/win/Messages.h"
#include "datamodel/ImageFormats.h"
#include "datamodel/ui/ImageHelpers.h"
#include "datamodel/ui/ThumbnailIcon.h"
#include "sdk/PathHelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace sundrix::ui {

namespace {

// The thumbnail is decoded just large enough for the 28 x 28 room of a tile.
constexpr QSize kThumbnailBox(28, 28);

// The format table as the host filled it; a process that did not still gets
// the public formats rather than an empty type list.
int formatRows()
{
    if (g_nImgFmtCount == 0)
        InitialPublicImageFormatArray();
    // The cap makes the loops over g_ImgFormatArray stop at kImgFormatRows even if the count is
    // larger.
    return std::min(g_nImgFmtCount, kImgFormatRows);
}

std::u16string text(const CxString& value)
{
    return static_cast<const char16_t*>(value);
}

std::u16string allFormatsDescription()
{
    for (int i = 0; i < formatRows(); ++i)
        if (g_ImgFormatArray[i].nFormatId == CXIMAGE_FORMAT_ALL)
            return text(g_ImgFormatArray[i].strDescription);
    // Used when the table has no CXIMAGE_FORMAT_ALL row.
    return u"All Image Files";
}

// Either slash counts as a separator: "/pics" becomes "/pics/", "/pics/" stays, and an empty
// folder becomes "/". Serves for joining paths and for comparing folders.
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
    // Without a tree widget under that id, a new one stands in, so m_list has a view in both
    // cases; the dialog, as its parent, deletes it.
    if (!view)
        view = new QTreeWidget(dialog);
    m_list = std::make_unique<ImageFileList>(view, owner);
    m_locationBox.Attach(compat::ui::findControl(dialog, ids.location));
    m_typeBox.Attach(compat::ui::findControl(dialog, ids.type));
}

ImageFolderPane::~ImageFolderPane()
{
    // The worker was given this pane as its parameter. m_lock and m_workerFolder are declared
    // after m_list and so are destroyed before it; the worker must have ended by then.
    stop();
}

QComboBox* ImageFolderPane::combo(int id) const
{
    return qobject_cast<QComboBox*>(compat::ui::findControl(m_dialog, id));
}

void ImageFolderPane::init(const std::u16string& initialFolder, const std::u16string& initialType)
{
    if (QComboBox* type = combo(m_ids.type)) {
        std::vector<std::u16string> descriptions;
        // Rows without a description are left out, so a combo index is not a table row; changed()
        // therefore finds the row by its text.
        for (int i = 0; i < formatRows(); ++i)
            if (!g_ImgFormatArray[i].strDescription.IsEmpty())
                descriptions.push_back(text(g_ImgFormatArray[i].strDescription));
        m_typeBox.FillStringList(descriptions, FALSE);
        const QString wanted = compat::ui::toQString(initialType.empty() ? allFormatsDescription() : initialType);
        const int index = type->findText(wanted);
        // An unknown initial type falls back to the all-formats row; if that is missing too,
        // findText gives -1 and nothing is selected.
        type->setCurrentIndex(index >= 0 ? index : type->findText(compat::ui::toQString(allFormatsDescription())));
    }
    fillLocationList();
    if (QComboBox* location = combo(m_ids.location))
        location->setEditText(compat::ui::toQString(initialFolder));
    // Only the folder is recorded here; the list is filled by changed().
    m_folder = initialFolder;
}

void ImageFolderPane::fillLocationList()
{
    QComboBox* location = combo(m_ids.location);
    if (!location)
        return;
    // The typed text is put back after the refill, whatever the refill does to the edit part.
    const QString text = location->currentText();
    m_locationBox.FillStringList(m_recent.items(), FALSE);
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
    // An empty text means there is nothing to remember, and the combo is left alone.
    if (!recent.empty()) {
        m_recent.remember(recent);
        fillLocationList();
    }
}

bool ImageFolderPane::changed(const std::u16string& folder, bool remember)
{
    if (QComboBox* type = combo(m_ids.type)) {
        const std::u16string description = compat::ui::fromQString(type->currentText());
        // The first row with the selected description gives the filter. Without a match, or
        // without a type combo, m_filter keeps its earlier value.
        for (int i = 0; i < formatRows(); ++i) {
            const IMG_FORMAT_TABLE& row = g_ImgFormatArray[i];
            if (!row.strDescription.IsEmpty() && sundrix::ui::text(row.strDescription) == description) {
                m_filter = sundrix::ui::text(row.strFilter);
                break;
            }
        }
    }
    m_folder = folder;
    // Returning here also skips the recent list, so a folder already shown does not move to its
    // front.
    if (m_list->IsSameContent(m_folder, m_filter))
        return false;
    if (remember)
        rememberCurrent();
    {
        // Set before UpdateContent, or the callback would take the new folder's rows for stale
        // ones and drop them. The lock is released first, because the callback needs it too.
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
    // The result is ignored: browse reports that a folder was chosen, even when the list already
    // showed it.
    changed(*chosen);
    return true;
}

// Every path returns 1, so a row left without a thumbnail gives the same result as one that got
// it.
int ImageFolderPane::thumbnailCallback(
    void* parameter, int row, const std::u16string& folder, const std::u16string& name, int)
{
    auto* pane = static_cast<ImageFolderPane*>(parameter);
    {
        std::lock_guard lock(pane->m_lock);
        // Both sides get a separator, so "/pics" and "/pics/" count as the same folder. A
        // difference means the pane has moved on and decoding would be wasted.
        if (withSeparator(pane->m_workerFolder) != withSeparator(folder))
            return 1;
    }
    CxString found;
    // Called only to have the table filled; the count is not needed here.
    formatRows();
    const std::int32_t code = GetImageFileFormat(CxString(), CxString(name.c_str()), found);
    std::u16string formatName = text(found);
    const std::u16string path = withSeparator(folder) + name;
    PixmillThumbnail thumbnail;
    // The range test relies on the editor formats lying together in the enum, from MDF to XAN.
    if (code >= CXIMAGE_FORMAT_MDF && code <= CXIMAGE_FORMAT_XAN) {
        // The editor formats only their own readers know; such files are small.
        CxString ignored;
        const std::unique_ptr<CPixmill> picture
            = _CreateImageData(CxString(folder.c_str()), CxString(name.c_str()), ignored);
        if (!picture)
            return 1;
        thumbnail.width = picture->GetWidth();
        thumbnail.height = picture->GetHeight();
        thumbnail.format = code;
        // The box is first cut to the picture's size, so small pictures are not enlarged: 16 x 8
        // stays 16 x 8, while 280 x 140 becomes 28 x 14. The lower bound of 1 x 1 keeps the box
        // from being empty.
        thumbnail.image
            = picture->Image().scaled(kThumbnailBox.boundedTo(picture->Image().size()).expandedTo(QSize(1, 1)),
                Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (!LoadPixmillThumbnail(path.c_str(), code == CXIMAGE_FORMAT_ALL ? CXIMAGE_FORMAT_UNKNOWN : code,
                   kThumbnailBox, thumbnail)) {
        return 1; // the row keeps its plain icon
    }
    // The format reported with the thumbnail overrides the one taken from the file name, so
    // hiddenFormat judges by what was decoded.
    for (int i = 0; i < formatRows(); ++i)
        if (g_ImgFormatArray[i].nFormatId == thumbnail.format && thumbnail.format != CXIMAGE_FORMAT_ALL)
            formatName = text(g_ImgFormatArray[i].strFormat);
    if (hiddenFormat(formatName))
        return 1;
    auto record = std::make_unique<ThumbnailRecord>();
    record->row = row;
    record->name = name.c_str();
    record->format = formatName.c_str();
    record->picture = std::make_unique<CPixmill>();
    record->picture->CreateFmBmpHandle(thumbnail.image);
    record->width = thumbnail.width;
    record->height = thumbnail.height;
    // Ownership goes with the message. The list is not touched here; thumbnailReady does that on
    // the GUI thread.
    compat::postOwned(pane->m_owner, kThumbnailReady, 0, std::move(record));
    return 1;
}

bool ImageFolderPane::thumbnailReady(std::unique_ptr<ThumbnailRecord> record, QSize* size)
{
    if (!record)
        return false;
    const CPixmill* picture = record->picture.get();
    // The row number alone is not enough, since the list may have been refilled while the message
    // waited: a record for row 3, "a.png", is refused when row 3 now reads "b.png".
    const bool current = record->row < m_list->GetItemCount()
        && m_list->GetItemText(record->row) == std::u16string(static_cast<const char16_t*>(record->name));
    if (!current || !picture || !picture->IsValid())
        return false;
    const QImage icon = makeThumbnailIcon(picture->Image(), QSize(record->width, record->height));
    if (size)
        *size = QSize(record->width, record->height);
    // The record was current, so the result is still true and the size is already set; the row
    // just keeps the icon it has.
    if (icon.isNull())
        return true;
    m_list->SetRowIcon(record->row, icon);
    m_list->SetItemText(record->row, static_cast<const char16_t*>(record->name));
    return true;
}

bool ImageFolderPane::hiddenFormat(std::u16string_view format)
{
    // The names are compared exactly, case included, with the spelling of the table's strFormat.
    return !g_gif_tiff_enable && (format == u"GIF" || format == u"TIF");
}

std::unique_ptr<CPixmill> ImageFolderPane::loadRow(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    CxString format;
    // With an empty table the loader could not name the format it found, and the test for hidden
    // formats below depends on that name.
    formatRows();
    std::unique_ptr<CPixmill> picture
        = _CreateImageData(CxString(m_folder.c_str()), CxString(m_list->GetItemText(row).c_str()), format);
    // The format is known only after loading, so a hidden picture is decoded first and then
    // dropped.
    if (!picture || hiddenFormat(text(format)))
        return nullptr;
    return picture;
}

void ImageFolderPane::stop()
{
    // The worker ends before the queue is cleared; otherwise it could post another thumbnail after
    // the clearing.
    m_list->Stop();
    if (!m_owner)
        return;
    // Thumbnails of the folder left must not land on the next one's rows.
    compat::discardPostedMessages(m_owner, kThumbnailReady);
}

std::u16string ImageFolderPane::rowPath(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return {};
    std::u16string folder = m_folder;
    // Trailing blanks are dropped as _CreateImageData does, so the path names the file that
    // loadRow opens.
    while (!folder.empty() && (folder.back() == u' ' || folder.back() == u'\t'))
        folder.pop_back();
    const CxString full = ToFullPathName(folder.c_str(), m_list->GetItemText(row).c_str());
    if (!full.IsEmpty())
        return static_cast<const char16_t*>(full);
    // Plain joining is the fallback when ToFullPathName gives nothing.
    return withSeparator(folder) + m_list->GetItemText(row);
}

} // namespace sundrix::ui
