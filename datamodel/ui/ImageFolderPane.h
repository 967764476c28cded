// The folder side shared by the image open dialogs: the location combo with
// the recent folders, the type combo with the format descriptions, the
// browser button and the file list whose thumbnails a worker makes and posts
// to the dialog as 0x04C8 (lParam: a ThumbnailRecord, an owned post).
// The dialog owns the pane and forwards its notifications; GUI thread only,
// except the thumbnail callback, which reads only the folder copy it guards.
#pragma once

#include "sundrixui_export.h"

#include "compat/pixmill/CPixmill.h"
#include "compat/trellis/CxComboBox.h"
#include "compat/win/WinMessages.h"
#include "compat/win/WinTypes.h"
#include "datamodel/ui/ImageFileList.h"
#include "datamodel/ui/RecentFolders.h"
#include "sdk/CxString.h"

#include <QSize>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class QComboBox;
class QWidget;

namespace sundrix::ui {

struct ThumbnailRecord
{
    int row = 0;
    CxString name;
    CxString format;
    std::unique_ptr<CPixmill> picture; // the thumbnail, scaled down at decoding
    int width = 0; // the picture's own size
    int height = 0;
};

class SUNDRIXUI_EXPORT ImageFolderPane
{
public:
    static constexpr UINT kThumbnailReady = 0x04C8;
    struct Ids
    {
        int list;
        int location;
        int type;
        int browser;
    };

    ImageFolderPane(QWidget* dialog, HWND owner, Ids ids);
    ~ImageFolderPane();

    // Fills the type combo (selecting initialType, or the all-formats row)
    // and the location combo (its edit part: the initial folder).
    void init(const std::u16string& initialFolder, const std::u16string& initialType);
    RecentFolders& recent() { return m_recent; }
    void fillLocationList();
    // Type or location changed: the filter from the type combo, the folder
    // given, then the list refilled. False when the list shows them already.
    // remember: an existing folder goes first in the recent list (not while
    // a path is being typed, whose every existing prefix would be kept).
    bool changed(const std::u16string& folder, bool remember = true);
    // Puts the folder shown first in the recent list when it exists.
    void rememberCurrent();
    std::u16string locationEditText() const;
    // Asks for a folder; a chosen one goes to the location and is listed.
    bool browse(const std::u16string& title);
    // 0x04C8: the row's icon and text. The row's picture size through size
    // (0 x 0 when none). False for a stale record.
    bool thumbnailReady(std::unique_ptr<ThumbnailRecord> record, QSize* size = nullptr);
    // Ends the worker and drops thumbnails still queued for the dialog.
    void stop();

    ImageFileList& list() { return *m_list; }
    const std::u16string& folder() const { return m_folder; }
    const std::u16string& filter() const { return m_filter; }
    // The picture of a row through the format table's loader, or null: no
    // such row, not readable, or a GIF or TIF while those formats are off.
    std::unique_ptr<CPixmill> loadRow(int row) const;
    static bool hiddenFormat(std::u16string_view format);
    // The folder and the row's text joined; empty for no row.
    std::u16string rowPath(int row) const;

private:
    static int thumbnailCallback(
        void* parameter, int row, const std::u16string& folder, const std::u16string& name, int);
    QComboBox* combo(int id) const;

    QWidget* m_dialog;
    HWND m_owner;
    Ids m_ids;
    std::unique_ptr<ImageFileList> m_list;
    CxComboBox m_locationBox;
    CxComboBox m_typeBox;
    RecentFolders m_recent;
    std::u16string m_folder;
    std::u16string m_filter;
    mutable std::mutex m_lock;
    std::u16string m_workerFolder; // m_folder as the worker may read it
};

} // namespace sundrix::ui
