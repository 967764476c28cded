// CxFileListCtrl: renaming a row's file by editing its label.
#include "compat/trellis/CxFileListCtrl.h"

#include "compat/trellis/TrellisGdi.h"
#include <QTreeWidget>

#include <filesystem>
#include <system_error>

namespace {

// Must equal the constant of this name in CxFileListCtrl.cpp, or a rename would miss the name that
// addFile stored.
constexpr int kNameRole = Qt::UserRole + 4;
// Counted in UTF-8 bytes, so a name with accented letters reaches it with fewer characters.
constexpr std::size_t kMaxNameBytes = 255;

// A plain file name: nothing that leaves the folder or hides in it.
bool acceptableName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")
        || name.toUtf8().size() > static_cast<qsizetype>(kMaxNameBytes))
        return false;
    for (const QChar c : name)
        if (c == QChar(u'/') || c == QChar(u'\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

} // namespace

// addFile calls this for each new row, so rows added after EnableEditFiles follow the switch too.
void CxFileListCtrl::makeEditable(int row)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!item)
        return;
    item->setFlags(m_bEditFiles ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

void CxFileListCtrl::EnableEditFiles(BOOL on)
{
    m_bEditFiles = on;
    QTreeWidget* tree = control();
    if (!tree)
        return;
    const auto triggers = on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers;
    tree->setEditTriggers(triggers);
    // The view from itemView can be another than the tree, and then it needs the same triggers.
    if (QAbstractItemView* view = itemView(); view != tree)
        view->setEditTriggers(triggers);
    for (int row = 0; row < GetItemCount(); ++row)
        makeEditable(row);
}

// Checks the name, renames the file on disk and updates the row only once that has worked; a
// refusal or failure returns FALSE and leaves the row's stored name as it was.
BOOL CxFileListCtrl::EndLabelEdit(int row, const std::u16string& text)
{
    QTreeWidget* tree = control();
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    if (!m_bEditFiles || !item)
        return FALSE;
    const QString name = compat::ui::toQString(text);
    const QString old = item->data(0, kNameRole).toString();
    // An unchanged name succeeds without touching the disk.
    if (name == old)
        return TRUE;
    const std::u16string dir = GetItemFileDir(row);
    // A row made from a bare file name has no folder to rename in.
    if (dir.empty())
        return FALSE;
    const std::filesystem::path folder(compat::ui::toQString(dir).toStdString());
    const std::filesystem::path from = folder / old.toStdString();
    const std::filesystem::path to = folder / name.toStdString();
    // If exists cannot tell whether the target is there, it sets this and the rename is refused as
    // well.
    std::error_code error;
    // Never over another file: the rename would lose it.
    if (!acceptableName(name) || std::filesystem::exists(to, error) || error) {
        compat::trellis::report(QStringLiteral("%1 cannot be renamed to \"%2\"").arg(old, name));
        return FALSE;
    }
    std::filesystem::rename(from, to, error);
    if (error) {
        compat::trellis::report(
            QStringLiteral("renaming %1 failed: %2").arg(old, QString::fromStdString(error.message())));
        return FALSE;
    }
    // The stored name must change with the text, or GetItemFileName would go on giving the old
    // file.
    item->setData(0, kNameRole, name);
    item->setText(0, name);
    return TRUE;
}
