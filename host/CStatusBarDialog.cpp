#include "host/CStatusBarDialog.h"

#include "compat/commonry/Commonry.h"
#include "compat/commonry/HostServices.h"
#include "compat/mfc/ResourceChain.h"
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CWinApp.h"
#include "compat/ui/MessageMap.h"
#include "host/CFuncDialog.h"
#include "host/HostGlobals.h"
#include "host/HostMessages.h"
#include "host/SkinButton.h"
#include "host/SkinConstants.h"
#include "host/SkinImages.h"
#include "sdk/CxLogMsg.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QWindow>

namespace {

struct ButtonSkin
{
    int id;
    unsigned normal, down, over, disabled;
    unsigned tip;
};

constexpr ButtonSkin kButtons[] = {
    {CStatusBarDialog::IDC_ADD, 799, 798, 800, 797, 57346},
    {CStatusBarDialog::IDC_DELETE, 803, 802, 804, 801, 57345},
    {CStatusBarDialog::IDC_LIST, 807, 806, 808, 805, 57347},
    {CStatusBarDialog::IDC_GRID, 810, 812, 811, 809, 57348},
};

unsigned statusPicture(int status)
{
    switch (status) {
    case host::kEngineNoPhone:
        return 786;
    case host::kEngineConnecting:
        return 785;
    case host::kEngineConnected:
        return 784;
    case host::kEngineBusy:
        return 783;
    default:
        return 0;
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CStatusBarDialog, CWnd)
ON_WM_TIMER()
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CStatusBarDialog::OnIdleUpdate)
END_MESSAGE_MAP()

CStatusBarDialog::CStatusBarDialog(QWidget* parent)
    : CSkinBarDialog(parent)
{
    setMouseTracking(true);
    for (std::size_t i = 0; i < std::size(kButtons); ++i)
        m_buttons[i] = new SkinButton(kButtons[i].id, this, [this](int id) { onButton(id); });
    m_statusPicture = new QLabel(this);
    compat::ui::setControlId(m_statusPicture, IDC_STATUS);
    m_statusPicture->setAlignment(Qt::AlignCenter);
    m_statusPicture->hide();
    m_search = new QLineEdit(this);
    compat::ui::setControlId(m_search, IDC_SEARCH);
    m_search->hide();
    QObject::connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_lastEdit.start();
        m_searchPending = true;
    });
}

CStatusBarDialog::~CStatusBarDialog()
{
    if (host::g_pStatusBar == this)
        host::g_pStatusBar = nullptr;
}

SkinButton* CStatusBarDialog::button(int id) const
{
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].id == id)
            return m_buttons[i];
    }
    return nullptr;
}

BOOL CStatusBarDialog::OnInitDialog()
{
    HOST_LOG(u"init status dialog >>>\n");
    host::g_pStatusBar = this;
    m_nStatus = g_nEngineStatus + 1;
    const host::SkinConstants& skin = host::hostSkin();
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        const QString tip = compat::ui::toQString(compat::ResourceChain::process().loadString(kButtons[i].tip));
        m_buttons[i]->setToolTip(GetTipText(tip));
        m_buttons[i]->SetSkin(kButtons[i].normal, kButtons[i].down, kButtons[i].over, kButtons[i].disabled);
        m_buttons[i]->resize(skin.StatusBtn_W, skin.StatusBtn_H);
    }
    m_search->clear();
    m_searchPending = false;
    // A larger system font gets the larger search strip.
    if (m_search->fontMetrics().height() > 16) {
        m_searchTop = skin.StatusWnd_Y - 3;
        m_searchWidth = 200 - 40;
    } else {
        m_searchTop = skin.StatusWnd_Y;
        m_searchWidth = 200 - 50;
    }
    SetTimer(kRepaintTimer, 100);
    SetTimer(kSearchTimer, 500);
    followEngineStatus();
    HOST_LOG(u"init status dialog <<<\n");
    return TRUE;
}

void CStatusBarDialog::SetStatusText(const QString& text)
{
    m_text = text;
    update();
}

void CStatusBarDialog::SetSearchCaption(bool show, const char16_t* text)
{
    m_lastSearch = text ? compat::ui::toQString(text) : QString();
    m_search->setText(m_lastSearch);
    m_search->setVisible(show);
}

void CStatusBarDialog::UpdateButtons()
{
    CWnd* main = AfxGetMainWnd();
    for (SkinButton* b : m_buttons) {
        CCmdUI ui(static_cast<UINT>(compat::ui::controlId(b)));
        if (main)
            main->SendMessage(host::WM_QUERY_CMD_UI, ui.m_nID, reinterpret_cast<LPARAM>(&ui));
        b->setEnabled(ui.enabled.value_or(false));
    }
}

LRESULT CStatusBarDialog::OnIdleUpdate(WPARAM, LPARAM)
{
    UpdateButtons();
    return 0;
}

void CStatusBarDialog::onButton(int id)
{
    CFuncDialog* sidebar = host::g_pFuncDialog;
    if (!sidebar)
        return;
    switch (id) {
    case IDC_ADD:
        sidebar->AddTreeItem(1, nullptr);
        break;
    case IDC_DELETE:
        sidebar->DeleteTreeItem(nullptr);
        break;
    case IDC_LIST:
    case IDC_GRID:
        sidebar->ChangeViewMode(static_cast<UINT>(id));
        break;
    default:
        break;
    }
}

void CStatusBarDialog::followEngineStatus()
{
    const int status = g_nEngineStatus;
    if (status == m_nStatus)
        return;
    m_nStatus = status;
    const unsigned picture = statusPicture(status);
    if (picture != 0) {
        const QString path = host::skinPicturePath(picture);
        if (!path.isEmpty()) {
            if (m_movie)
                m_movie->stop();
            delete m_movie;
            m_movie = new QMovie(path, QByteArray(), this);
            m_statusPicture->setMovie(m_movie);
            m_movie->start();
        }
        m_statusPicture->setProperty("picture", picture);
    }
    m_statusPicture->show();
    update();
}

void CStatusBarDialog::OnTimer(UINT_PTR id)
{
    if (id == kRepaintTimer) {
        if (m_repaintCounter != 0) {
            if ((m_repaintCounter > 10 && m_repaintCounter % 3 == 0)
                || (m_repaintCounter <= 10 && m_repaintCounter % 2 == 0))
                update();
            --m_repaintCounter;
        }
        followEngineStatus();
        return;
    }
    if (id == kSearchTimer && m_searchPending && m_lastEdit.isValid() && m_lastEdit.elapsed() > kSearchPauseMs) {
        m_searchPending = false;
        std::u16string text = compat::ui::fromQString(m_search->text().trimmed());
        ReplaceChars(text, u",-_*?:;|&!~", u' ');
        const QString cleaned = compat::ui::toQString(text);
        const bool changed = cleaned != m_lastSearch;
        m_lastSearch = cleaned;
        if (changed) {
            if (CWnd* main = AfxGetMainWnd())
                main->SendMessage(host::WM_SEARCH, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
}

void CStatusBarDialog::resizeEvent(QResizeEvent* event)
{
    CSkinBarDialog::resizeEvent(event);
    const host::SkinConstants& skin = host::hostSkin();
    const int r = width();
    const int y = skin.StatusWnd_Y;
    button(IDC_ADD)->setGeometry(skin.StatusBtn_L, y, skin.StatusBtn_W, skin.StatusBtn_H);
    button(IDC_DELETE)->setGeometry(skin.StatusBtn_L + skin.StatusBtn_W, y, skin.StatusBtn_W, skin.StatusBtn_H);
    button(IDC_LIST)->setGeometry(r - skin.StatusBtn_R, y, skin.StatusBtn_W, skin.StatusBtn_H);
    button(IDC_GRID)->setGeometry(r - skin.StatusBtn_R + skin.StatusBtn_W, y, skin.StatusBtn_W, skin.StatusBtn_H);
    m_search->setGeometry(r - m_searchWidth - skin.StatusWnd_R + 8, m_searchTop, m_searchWidth,
        std::max(m_search->sizeHint().height(), 18));
    m_statusPicture->setGeometry(static_cast<int>(skin.StatusBtn_W * 3.5 + skin.StatusBtn_L), 0, 46, 28);
}

QString CStatusBarDialog::fitStatusText(const QString& text, int room, const QFontMetrics& metrics)
{
    if (text.size() <= 10)
        return text;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("....") + (dot >= 0 ? text.mid(dot + 1) : QString());
    const int limit = room - metrics.horizontalAdvance(suffix);
    for (qsizetype n = 10; n <= text.size(); ++n) {
        if (metrics.horizontalAdvance(text.left(n)) > limit)
            return text.left(n) + suffix;
    }
    return text;
}

void CStatusBarDialog::paintEvent(QPaintEvent* event)
{
    CSkinBarDialog::paintEvent(event);
    const int room = button(IDC_LIST)->x() - 220;
    if (room <= 30 || m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    const QFontMetrics metrics(font());
    painter.drawText(QPoint(200, 7 + metrics.ascent()), fitStatusText(m_text, room, metrics));
}

bool CStatusBarDialog::inSizeGrip(const QPoint& point) const
{
    const host::SkinConstants& skin = host::hostSkin();
    return host::g_nLastSizeType != 2 && point.x() >= width() - skin.Resize_W && point.y() >= height() - skin.Resize_H;
}

void CStatusBarDialog::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(inSizeGrip(event->position().toPoint()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    CSkinBarDialog::mouseMoveEvent(event);
}

void CStatusBarDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && inSizeGrip(event->position().toPoint())) {
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return;
    }
    CSkinBarDialog::mousePressEvent(event);
}
