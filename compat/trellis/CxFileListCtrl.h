// A list of the files of one folder that match a pattern list ("*.jpg;*.png",
// "*.*" for all), one row per regular file in name order, or of a given
// list of paths. A callback hears of each row as it is added and answers
// non-zero to go on. GUI thread only.
#pragma once

#include "compat/trellis/CxListCtrl.h"

#include <string>
#include <vector>

// (parameter, row, folder, file name, flags): non-zero goes on.
using FileListCallback = int (*)(void* parameter, int row, const char16_t* folder, const char16_t* name, int flags);

class TRELLISU_EXPORT CxFileListCtrl : public CxListCtrl
{
public:
    // The files of folder that match patterns; 0 on success, -1 when the
    // folder cannot be listed (the list is then empty).
    int UpdateContent(
        const char16_t* folder, const char16_t* patterns, FileListCallback callback, void* parameter, int flags);
    // Given paths, each split into its folder and name; clear 0 adds to the
    // rows already there. 0 on success.
    int UpdateContent(const std::vector<std::u16string>& paths, int clear, FileListCallback callback, void* parameter);
    // True when the list shows that folder with that pattern list already.
    BOOL IsSameContent(const char16_t* folder, const char16_t* patterns) const;
    void RemoveAllContent();
    std::u16string GetLocation() const { return m_location; }
    std::u16string GetItemFileName(int row) const;
    std::u16string GetItemFileDir(int row) const;
    // Selects the row of that file name (case ignored) alone; ensureVisible
    // scrolls to it. FALSE when no row shows it.
    BOOL SetCurSelFile(const char16_t* name, BOOL ensureVisible);
    // Sorts the rows by file name, case ignored: descending with
    // LVS_SORTDESCENDING, else ascending.
    void ReSortAllItems();
    // With editing on, F2 or a click on the selected row edits its name and
    // the file is renamed in its folder; a name with a separator, "." or
    // "..", a control character or the name of another file is refused.
    void EnableEditFiles(BOOL on);
    BOOL EndLabelEdit(int row, const std::u16string& text) override;
    // Without a drag callback a drag carries the selected rows' files.
    BOOL _ComposeList(std::u16string& paths, std::u16string& names) override;

private:
    int addFile(const std::u16string& folder, const std::u16string& name);

    void makeEditable(int row);

    BOOL m_bEditFiles = FALSE;
    std::u16string m_location;
    std::u16string m_patterns;
};
