/*
 * Carries the part of a run that backup and restore share, as a loop of requests and replies.
 * Start, in the derived page, begins the run; requests pass through SendRaw, and replies enter at
 * WindowProc, where OnReply hands each record to its module's handler. m_state ties this together:
 * it decides whether SendRaw queues, parks or deletes a record, and Pause, the exit question and
 * stopping work by changing it. m_current names the module under way, with 0 for none.
 */
#include "backup/wizard/ProcessPage.h"

#include "backup/wizard/WizardShared.h"
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/ResourceImages.h"
#include "compat/win/Messages.h"
#include "datamodel/SundrixGlobals.h"
#include "datamodel/ui/LanguageMessageBox.h"
#include "safekeepdll_ids.h"
#include "sdk/CxMsgQueue.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QWizard>

#include <algorithm>

namespace safekeep {

namespace {

constexpr UINT kBackground = 10622;
// A face without words: the button writes "Pause" or "Continue" on it.
constexpr UINT kPauseFace = 10623;
constexpr int kPauseWidth = 78;
constexpr int kPauseHeight = 23;
const QColor kStatusColour(0x64, 0x64, 0x64);
const QColor kPageColour(240, 240, 240);

QFont pageFont(int sizeOffset)
{
    QFont font(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kPageFontFace)));
    // Sizes here are in points, unlike the title's pixels: a table size of 10 with offset -3 gives
    // 7, and nothing goes below 6.
    font.setPointSize(std::max(LoadStringInt(safekeepdll::ids::kPageTextSize) + sizeOffset, 6));
    return font;
}

} // namespace

std::u16string FormatText(std::u16string pattern, std::initializer_list<std::u16string> args)
{
    std::u16string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A placeholder with no argument left is copied as it stands, as is a "%" at the end of
        // the pattern; surplus arguments are ignored. Inserted text is not scanned again, so a
        // "%s" inside an argument survives.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u's' || pattern[i + 1] == u'd')
            && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::u16string ModuleName(std::uint32_t module)
{
    // Matches one bit exactly: a mask of several modules, such as 3, gives the empty text.
    switch (module) {
    case 1:
        return LoadStringText(safekeepdll::ids::kStrContacts);
    case 8:
        return LoadStringText(safekeepdll::ids::kStrMessages);
    case 2:
        return LoadStringText(safekeepdll::ids::kStrCalendar);
    case 16:
        return LoadStringText(safekeepdll::ids::kStrBookmarks);
    case 4:
        return LoadStringText(safekeepdll::ids::kStrFiles);
    default:
        return {};
    }
}

std::uint32_t NextModule(std::uint32_t mask)
{
    // Follows the table, not the size of the bits: mask 12 gives 8 before 4. The mask is not
    // changed, so the caller must clear the bit it has worked or it gets the same module again.
    for (std::uint32_t module : kModuleOrder)
        if (mask & module)
            return module;
    return 0;
}

CProcessPage::CProcessPage(int index, const QString& caption, const std::u16string& title, QWidget* parent)
    : CWndT<CSafekeepProcessPage>(index, caption, parent)
    , m_parked(nullptr, [](Parked* p) {
        // The record is held as void*, so only the deleter stored beside it knows its type. A null
        // record means that it has been handed on, and just the holder is freed.
        if (p && p->record)
            p->deleter(p->record);
        delete p;
    })
{
    // The large title below takes the caption's place on the page.
    captionLabel()->hide();
    // The labels and the bar are children of the page, which deletes them; the raw pointers own
    // nothing.
    m_title = new QLabel(QString::fromStdU16String(title), this);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont titleFont(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kPageFontFace)));
    titleFont.setPixelSize(std::max(LoadStringInt(safekeepdll::ids::kPageTitleSize), 8));
    m_title->setFont(titleFont);
    m_captionLabel = new QLabel(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kProgressCaption)), this);
    m_captionLabel->setFont(pageFont(-2));
    m_status = new QLabel(this);
    m_status->setFont(pageFont(-3));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setWordWrap(true);
    QPalette statusColours = m_status->palette();
    statusColours.setColor(QPalette::WindowText, kStatusColour);
    m_status->setPalette(statusColours);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 0);
    // A range of 0..0 reads as busy in Qt; the page shows it empty until a
    // module sets a range.
    m_progress->setMaximum(1);
    m_progress->setValue(0);
    m_pause.Create(LoadStringText(safekeepdll::ids::kPauseText).c_str(), 0x50000000,
        RECT{0, 0, kPauseWidth, kPauseHeight}, this, kPauseButton);
    m_pause.SetTransparentBG(0xFF00FF);
    m_pause.SetSkin(g_hSkinInstance, kPauseFace, kPauseFace, 0, 0);
    m_pause.SetDrawText(TRUE);
    QObject::connect(m_pause.control(), &QAbstractButton::clicked, [this] { OnPause(); });
    m_background = compat::ui::loadModuleBitmap(g_hSkinInstance, compat::ResourceId(kBackground)).toImage();
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kPageColour);
    setPalette(colours);
    // Must stay after the controls are made, since layOut uses each of them without a null check.
    layOut();
}

CProcessPage::~CProcessPage() = default;

QPushButton* CProcessPage::pauseButton() const
{
    return qobject_cast<QPushButton*>(m_pause.widget());
}

void CProcessPage::initializePage()
{
    CSafekeepProcessPage::initializePage();
    // The run goes one way: no Back, Finish shown but offered only at the end.
    if (QWizard* sheet = wizard())
        sheet->setButtonLayout({QWizard::Stretch, QWizard::FinishButton, QWizard::CancelButton});
    // Clears completion left from an earlier showing. Start comes last, so that it finds the
    // title, buttons and layout ready and may change them at once.
    setComplete(false);
    layOut();
    Start();
}

bool CProcessPage::SendRaw(void* record, Deleter deleter)
{
    // Ownership passes in at the call: on every path the record is queued, parked or deleted, so
    // the caller must not touch it afterwards, whatever the result. This check comes first so that
    // nothing is parked when there is no queue to send it to later.
    if (!g_pQueue) {
        deleter(record);
        return false;
    }
    if (m_state == kPaused) {
        // One request at a time: a parked one is never replaced.
        if (m_parked)
            deleter(record);
        else
            m_parked.reset(new Parked{record, deleter});
        return true;
    }
    if (m_state == kStopping) {
        deleter(record);
        return false;
    }
    // A negative result means the queue did not take the record, so it is still ours to delete.
    if (g_pQueue->InsertMessage(record, 0, 0, nullptr) < 0) {
        deleter(record);
        return false;
    }
    return true;
}

void CProcessPage::OnPause()
{
    // Only running and paused swap; in the other states the call changes neither state nor text.
    if (m_state == kRunning) {
        m_state = kPaused;
        setPauseText(true);
    } else if (m_state == kPaused) {
        // The state must change before the resend below, or SendRaw would see kPaused and park the
        // record again.
        m_state = kRunning;
        setPauseText(false);
        if (m_parked) {
            // The record is copied out and cleared in the holder before reset; otherwise the
            // holder's deleter would free it and SendRaw would pass on a dangling pointer.
            Parked parked = *m_parked;
            m_parked->record = nullptr;
            m_parked.reset();
            SendRaw(parked.record, parked.deleter);
        }
    }
    m_pause.widget()->update();
}

void CProcessPage::setPauseText(bool paused)
{
    m_pause.SetWindowText(LoadStringText(paused ? safekeepdll::ids::kContinueText : safekeepdll::ids::kPauseText));
}

bool CProcessPage::OnQueryCancel()
{
    // With no module under way there is nothing to lose, so the wizard closes without a question.
    if (m_current == 0)
        return true;
    // The run is held while the question is open, so a request sent meanwhile is parked. On any
    // answer but Yes, OnPause resumes the run and sends the parked request; a run the user had
    // already paused stays paused.
    const bool wasRunning = m_state == kRunning;
    if (wasRunning)
        m_state = kPaused;
    const int answer = ShowMessage(kExitQuestionText, MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) {
        if (wasRunning)
            OnPause();
        return false;
    }
    // From here SendRaw refuses further requests, and the parked one is freed because no Continue
    // will follow.
    m_state = kStopping;
    m_parked.reset();
    OnCancel();
    return true;
}

void CProcessPage::OnCancel()
{
    m_cancel = true;
    // The close request needs the module's bit, so m_current is cleared only afterwards. With it
    // at 0, a second call sends no second close request and OnQueryCancel no longer asks.
    if (g_pQueue && m_current != 0)
        SendCloseRequest(m_current);
    m_current = 0;
    SetEngineCancel(true);
    EnableCancel(true);
    EnablePause(false);
}

LRESULT CProcessPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only timer 100 belongs to the page; other timers go on to the base class.
    if (message == WM_TIMER && wParam == 100) {
        OnTimerTick();
        return 0;
    }
    // A handled reply must stop here: its record already belongs to a handler and may be gone.
    if (OnReply(message, lParam))
        return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CProcessPage::resizeEvent(QResizeEvent* event)
{
    CWndT<CSafekeepProcessPage>::resizeEvent(event);
    layOut();
}

void CProcessPage::paintEvent(QPaintEvent* event)
{
    // The picture is stretched over the whole page. Without one, the window colour set in the
    // constructor shows.
    if (!m_background.isNull()) {
        QPainter painter(this);
        painter.drawImage(rect(), m_background);
        return;
    }
    CWndT<CSafekeepProcessPage>::paintEvent(event);
}

void CProcessPage::layOut()
{
    // A page of 412 by 453 gives b = 370, a = 21 and c = 226. The status text is then 292 wide and
    // ends at 313, just where the Pause button begins, so the two never share space.
    const int w = width();
    const int h = height();
    const int b = w * 90 / 100;
    const int a = (w - b) / 2;
    const int c = h / 2;
    // The title sits in the background's band, which stretches with the page.
    const int band = m_background.isNull() ? 49 : std::max(49 * h / std::max(m_background.height(), 1), 24);
    // The band is 49 pixels scaled by page height over picture height: a picture 400 high gives 24
    // on a page of 200, and 98 on a page of 800, which the label cuts to 49.
    m_title->setGeometry(16, 0, b, std::min(band, 49));
    m_progress->setGeometry(a, c, b, 17);
    m_captionLabel->setGeometry(a, c - 34, b, 30);
    m_status->setGeometry(a, c + 34, std::max(b - kPauseWidth, 0), c);
    m_pause.MoveWindow(a + b - kPauseWidth, c + 34, kPauseWidth, kPauseHeight);
}

void CProcessPage::SetStatus(const std::u16string& text)
{
    m_status->setText(QString::fromStdU16String(text));
    m_status->update();
}

void CProcessPage::SetRange(std::uint32_t upper)
{
    // The bar's range is 16 bits wide.
    m_progress->setRange(0, std::max<int>(int(upper & 0xFFFF), 1));
    // Each new range starts from empty; an upper value of 0 has become 1 above, which keeps Qt
    // from showing the busy bar.
    m_progress->setValue(0);
}

void CProcessPage::SetPos(std::uint32_t position)
{
    // QProgressBar ignores a value beyond its maximum, so a position past the end is lowered to
    // the maximum and fills the bar.
    m_progress->setValue(std::min<int>(int(position & 0xFFFF), m_progress->maximum()));
}

void CProcessPage::Advance()
{
    SetPos(std::uint32_t(m_progress->value() + 1));
}

void CProcessPage::SetFinish(bool finish)
{
    setComplete(finish);
}

void CProcessPage::EnableCancel(bool enable)
{
    EnableWizardCancel(wizard(), enable);
}

void CProcessPage::EnablePause(bool enable)
{
    m_pause.EnableWindow(enable ? TRUE : FALSE);
}

void CProcessPage::SetEngineCancel(bool cancel)
{
    // The flag is changed inside update's callback; without the shared block the call does
    // nothing.
    if (g_pCommunicationInfo)
        g_pCommunicationInfo->update([cancel](COMMUNICATION_INFO_DATA& p) { p.bCancel = cancel ? 1 : 0; });
}

int CProcessPage::ShowMessage(const std::u16string& text, UINT style)
{
    return sundrix::ui::ShowLanguageMessage(text, style, 0);
}

bool CProcessPage::OnReply(UINT message, LPARAM lParam)
{
    // A zero lParam carries no record, so the message is left to the base class.
    if (lParam == 0)
        return false;
    // The message number alone picks the type that lParam is cast to, so a request must name the
    // reply message of its own record type. Each record may be adopted only once, as the handler's
    // unique_ptr then owns it.
    switch (message) {
    case WM_PBOOK_REPLY:
        onContacts(compat::adoptPosted<CPbCmdBlk>(lParam));
        return true;
    case WM_EMS_REPLY:
        onMessages(compat::adoptPosted<CEmsCmdBlk>(lParam));
        return true;
    case relay::WM_CAL_REPLY:
        onCalendar(compat::adoptPosted<relay::CCalCmdBlk>(lParam));
        return true;
    case relay::WM_BOOKMARK_REPLY:
        onBookmarks(compat::adoptPosted<relay::CBookmarkCmdBlk>(lParam));
        return true;
    case relay::WM_FMGR_REPLY:
        onFiles(compat::adoptPosted<relay::CFmgrCmdBlk>(lParam));
        return true;
    default:
        return false;
    }
}

} // namespace safekeep
