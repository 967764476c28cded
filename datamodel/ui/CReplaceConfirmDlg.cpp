/*
 * Runs a modal prompt over a file name clash. OnInitDialog fills in the details of both files and
 * hides the rename row; after that a button handler closes the dialog with its own control id as
 * the result. Each closing handler settles m_strResultPath before EndDialog: the source path for
 * replacing, empty for skip and cancel, a new path in the destination folder for save. Files are
 * looked up, but nothing is copied or renamed here. The rename check box opens a row whose Save
 * button can refuse a name and keep the dialog open.
 */
#include "datamodel/ui/CReplaceConfirmDlg.h"

#include "compat/mfc/ResourceChain.h"
#include "compat/ui/DialogBuilder.h"
#include "compat/ui/IdleHub.h"
#include "compat/ui/MessageBoxService.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/TextCodec.h"
#include "datamodel/ui/ReplaceConfirmText.h"
#include "sdk/DateTimeHelpers.h"
#include "sdk/ModuleMessages.h"
#include "sdk/PathHelpers.h"
#include "sdk/VXLibConfig.h"

#include <QAbstractButton>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr compat::ResourceId kPictureBitmap = 1412;
constexpr UINT kBadNameText = 3128;
constexpr UINT kExistsText = 3118;
constexpr UINT kExistsCaption = 3119;

// Controls that the dialog looks up by id; unlike the button ids in the header, none of these is
// passed to EndDialog.
constexpr int kPicturePlace = 606;
constexpr int kNameStatic = 598;
constexpr int kDstIcon = 604;
constexpr int kSrcIcon = 603;
constexpr int kDstSize = 601;
constexpr int kDstTime = 602;
constexpr int kSrcSize = 599;
constexpr int kSrcTime = 600;
constexpr int kRenameCheck = 595;
constexpr int kNameEdit = 596;

fs::path toPath(const CxString& text)
{
    return fs::path(compat::utf16ToUtf8(static_cast<const char16_t*>(text)));
}

// Reverses toPath. path.string() gives the native narrow encoding and the result is read as UTF-8,
// so the two helpers must keep to the same encoding.
CxString fromPath(const fs::path& path)
{
    return CxString(compat::utf8ToUtf16(path.string()).c_str());
}

QString toQ(const std::u16string& text)
{
    return compat::ui::toQString(text);
}

} // namespace

BEGIN_MESSAGE_MAP(CReplaceConfirmDlg, CDialog)
ON_BN_CLICKED(CReplaceConfirmDlg::kReplace, &CReplaceConfirmDlg::OnReplace)
ON_BN_CLICKED(CReplaceConfirmDlg::kReplaceAll, &CReplaceConfirmDlg::OnReplaceAll)
ON_BN_CLICKED(CReplaceConfirmDlg::kSkip, &CReplaceConfirmDlg::OnSkip)
ON_BN_CLICKED(CReplaceConfirmDlg::kCancel, &CReplaceConfirmDlg::OnCancel)
ON_BN_CLICKED(kRenameCheck, &CReplaceConfirmDlg::OnRename)
ON_BN_CLICKED(CReplaceConfirmDlg::kSave, &CReplaceConfirmDlg::OnSave)
ON_MESSAGE(modmsg::WM_WINDOW_READY, &CReplaceConfirmDlg::OnWindowCreateOK)
END_MESSAGE_MAP()

CReplaceConfirmDlg::CReplaceConfirmDlg(CWnd* parent)
    : CDialog(IDD, parent)
{ }

CReplaceConfirmDlg::~CReplaceConfirmDlg() = default;

BOOL CReplaceConfirmDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The template's height, taken before anything resizes the dialog; OnRename returns to it when
    // the rename row closes.
    m_baseHeight = height();

    // The bold font has to be set before showName runs, since that measures the text with the
    // label's current font.
    if (QWidget* name = compat::ui::findControl(this, kNameStatic)) {
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
    }

    if (!m_bAllButtons) {
        // Yes takes No's place and No takes Cancel's.
        QWidget* yes = compat::ui::findControl(this, kReplace);
        QWidget* no = compat::ui::findControl(this, kSkip);
        QWidget* cancel = compat::ui::findControl(this, kCancel);
        // The order matters: Yes must copy No's place before No moves, or both would land on
        // Cancel's.
        if (yes && no && cancel) {
            yes->setGeometry(no->geometry());
            no->setGeometry(cancel->geometry());
        }
        GetDlgItem(kReplaceAll)->ShowWindow(SW_HIDE);
        GetDlgItem(kCancel)->ShowWindow(SW_HIDE);
    }

    GetDlgItem(kNameEdit)->ShowWindow(SW_HIDE);
    GetDlgItem(kSave)->ShowWindow(SW_HIDE);
    // Only the folders are kept; OnSave joins the destination folder with the typed name.
    m_strSrcFolder = fromPath(toPath(m_strSrcPath).parent_path());
    m_strDstFolder = fromPath(toPath(m_strDstPath).parent_path());
    m_strResultPath.Empty();

    // The existing file's icon stands for both.
    const QIcon icon = QFileIconProvider().icon(
        QFileInfo(compat::ui::toQString(std::u16string_view(static_cast<const char16_t*>(m_strDstPath)))));
    for (int id : {kDstIcon, kSrcIcon}) {
        if (auto* label = qobject_cast<QLabel*>(compat::ui::findControl(this, id)))
            label->setPixmap(icon.pixmap(32, 32));
    }

    showName();
    showSizeAndTime(m_strSrcPath, m_nSrcSize, m_lSrcTime, kSrcSize, kSrcTime);
    showSizeAndTime(m_strDstPath, m_nDstSize, m_lDstTime, kDstSize, kDstTime);

    const HWND self = m_hWnd;
    // The message reaches OnWindowCreateOK through the message map. Until then m_picture is null
    // and OnPaint draws nothing.
    compat::ui::IdleHub::instance().whenIdle([self] {
        // The dialog may be gone by then; its handle tells.
        if (::IsWindow(self))
            ::SendMessage(self, modmsg::WM_WINDOW_READY, 0, 0);
    });
    return TRUE;
}

void CReplaceConfirmDlg::showName()
{
    auto* label = qobject_cast<QLabel*>(compat::ui::findControl(this, kNameStatic));
    if (!label)
        return;
    const std::u16string name = compat::utf8ToUtf16(toPath(m_strSrcPath).filename().string());
    const QFontMetrics metrics(label->font());
    // Room left for the name itself: the label's width less the quotes, the dots and 5 pixels.
    // With a 300 pixel label and 40 pixels of such text, 255 remain.
    const int room = label->width() - metrics.horizontalAdvance(QStringLiteral("' ... '")) - 5;
    label->setText(toQ(sundrix::ui::fittedNameText(
        name, room, [&](const std::u16string& text) { return metrics.horizontalAdvance(toQ(text)); })));
}

void CReplaceConfirmDlg::showSizeAndTime(const CxString& path, int size, LONG time, int sizeId, int timeId)
{
    const fs::path file = toPath(path);
    // Widened because a size looked up on disk can exceed an int. If the lookup fails the size is
    // shown as for 0 bytes.
    long long bytes = size;
    if (size == -1) {
        std::error_code error;
        const auto found = fs::file_size(file, error);
        bytes = error ? 0 : static_cast<long long>(found);
    }
    SetDlgItemText(sizeId, sundrix::ui::sizeText(bytes));

    if (time == -1)
        time = sundrix::ui::fileModifiedTime(file);
    SetDlgItemText(timeId, sundrix::ui::modifiedText(time));
}

// A missing check box counts as unchecked.
bool CReplaceConfirmDlg::isRenameChecked() const
{
    auto* box = qobject_cast<QAbstractButton*>(compat::ui::findControl(this, kRenameCheck));
    return box && box->isChecked();
}

void CReplaceConfirmDlg::selectNameEdit()
{
    if (auto* edit = qobject_cast<QLineEdit*>(compat::ui::findControl(this, kNameEdit))) {
        edit->setFocus();
        edit->selectAll();
    }
}

void CReplaceConfirmDlg::showBox(const std::u16string& text, const std::u16string& caption, UINT style)
{
    // The null test must come first, as a string view cannot be built from a null pointer. Arabic
    // gets right-to-left reading and right alignment on top of the given style.
    const char16_t* language = VXLibConfig::GetUILanguage();
    if (language && std::u16string_view(language) == u"Arabic")
        style |= MB_RTLREADING | MB_RIGHT;
    compat::ui::MessageBoxRequest request{m_hWnd, text, caption.empty() ? u"Verdigo" : caption, style};
    compat::ui::MessageBoxService::current().show(request);
}

void CReplaceConfirmDlg::OnReplace()
{
    // The result is the incoming file's path, not the one to be overwritten; the caller has that
    // in m_strDstPath.
    m_strResultPath = m_strSrcPath;
    EndDialog(kReplace);
}

void CReplaceConfirmDlg::OnReplaceAll()
{
    m_strResultPath = m_strSrcPath;
    EndDialog(kReplaceAll);
}

void CReplaceConfirmDlg::OnSkip()
{
    m_strResultPath.Empty();
    EndDialog(kSkip);
}

void CReplaceConfirmDlg::OnCancel()
{
    m_strResultPath.Empty();
    EndDialog(kCancel);
}

void CReplaceConfirmDlg::OnRename()
{
    QWidget* edit = compat::ui::findControl(this, kNameEdit);
    QWidget* save = compat::ui::findControl(this, kSave);
    if (!edit || !save)
        return;
    if (isRenameChecked()) {
        // A free name is suggested only while no result path is set. After OnSave has stored one
        // and stayed open, unticking and ticking the box keeps the typed name.
        if (m_strResultPath.IsEmpty()) {
            const fs::path free
                = sundrix::ui::freeNumberedName(toPath(m_strDstPath).parent_path(), toPath(m_strSrcPath).filename());
            SetDlgItemText(kNameEdit, compat::utf8ToUtf16(free.filename().string()));
        }
        // Grow by the row of the edit box and Save, with the template's margin.
        const int bottom = std::max(edit->geometry().bottom(), save->geometry().bottom()) + 1;
        // QRect::bottom() is the last row inside, hence the +1 above: a box at y 200 with height
        // 20 gives 219, so 220. The maximum keeps the dialog from shrinking below its template
        // height.
        const int grown = std::max(m_baseHeight, bottom + compat::ui::dialogUnitsToPixels(0, 0, 0, 7).height());
        setFixedSize(width(), grown);
        edit->show();
        save->show();
        // Replacing and renaming exclude each other, so both replace buttons stay disabled while
        // the row is open; Skip and Cancel still work.
        GetDlgItem(kReplace)->EnableWindow(FALSE);
        GetDlgItem(kReplaceAll)->EnableWindow(FALSE);
        save->setFocus();
    } else {
        edit->hide();
        save->hide();
        setFixedSize(width(), m_baseHeight);
        GetDlgItem(kReplace)->EnableWindow(TRUE);
        GetDlgItem(kReplaceAll)->EnableWindow(TRUE);
    }
}

void CReplaceConfirmDlg::OnSave()
{
    const std::u16string name = GetDlgItemText(kNameEdit);
    if (name.empty()) {
        GetDlgItem(kNameEdit)->SetFocus();
        return;
    }
    if (!CheckFileNameOnly(name.c_str())) {
        showBox(compat::ResourceChain::process().loadString(kBadNameText), {}, MB_OK | MB_ICONERROR);
        selectNameEdit();
        return;
    }
    const fs::path target = toPath(m_strDstFolder) / compat::utf16ToUtf8(name);
    // Stored before the last two checks, so it can be set while the dialog is still open; OnSkip
    // and OnCancel clear it again.
    m_strResultPath = fromPath(target);
    if (name.rfind(u'.') == 0) {
        // No name before the extension (".txt").
        selectNameEdit();
        return;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    if (fs::exists(fs::symlink_status(target, error))) {
        showBox(compat::ResourceChain::process().loadString(kExistsText),
            compat::ResourceChain::process().loadString(kExistsCaption), MB_OK | MB_ICONEXCLAMATION);
        selectNameEdit();
        return;
    }
    EndDialog(kSave);
}

// Must run inside paintEvent, because it opens a painter on the widget. The placeholder control
// gives only the top left corner; the picture is drawn at its own size.
void CReplaceConfirmDlg::OnPaint()
{
    QWidget* place = compat::ui::findControl(this, kPicturePlace);
    if (m_picture.isNull() || !place)
        return;
    QPainter painter(this);
    painter.drawPixmap(place->geometry().topLeft(), m_picture);
}

void CReplaceConfirmDlg::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the picture ends up on top of the background.
    CDialog::paintEvent(event);
    OnPaint();
}

LRESULT CReplaceConfirmDlg::OnWindowCreateOK(WPARAM, LPARAM)
{
    m_picture = compat::ui::loadModuleBitmap(m_hModule, kPictureBitmap, true);
    // Schedules a repaint, as the dialog may already have been painted without the picture.
    update();
    return 0;
}
