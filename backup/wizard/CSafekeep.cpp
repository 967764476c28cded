/*
 * Builds a modal wizard of two pages, a select page at index 0 and a process page at index 1,
 * taking the backup or the restore classes by run kind. Launch starts it at the select page and
 * turns the dialog's result into 1 or 0. The process page steers the end of a run: setComplete
 * decides whether Finish is enabled, and reject asks queryCancel before the wizard may close.
 */
#include "backup/wizard/CSafekeep.h"

#include "backup/wizard/CBackupWizProcessPage.h"
#include "backup/wizard/CBackupWizSelModulePage.h"
#include "backup/wizard/CFolderDownloadDlg.h"
#include "backup/wizard/CRestoreWizProcessPage.h"
#include "backup/wizard/CRestoreWizSelModulePage.h"
#include "backup/wizard/WizardShared.h"
#include "compat/ui/CWnd.h"
#include "safekeepdll_ids.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include <QPalette>

namespace safekeep {

namespace {

// The wizard's background behind the pages' own.
const QColor kSheetColour(240, 240, 240);

} // namespace

CSafekeepPage::CSafekeepPage(int index, const QString& caption, QWidget* parent)
    : QWizardPage(parent)
    , m_index(index)
    , m_caption(new QLabel(caption, this))
{
    QFont font(QString::fromStdU16String(LoadStringText(safekeepdll::ids::kPageFontFace)));
    // Qt takes only pixel sizes above zero, so a small or zero table value is raised to 8.
    font.setPixelSize(std::max(LoadStringInt(safekeepdll::ids::kPageTitleSize), 8));
    font.setBold(true);
    m_caption->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addStretch(1);
}

QString CSafekeepPage::caption() const
{
    return m_caption->text();
}

void CSafekeepPage::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

void CSafekeepPage::setCaptionShown(bool shown)
{
    m_caption->setVisible(shown);
}

void CSafekeepProcessPage::initializePage()
{
    SetWizardPageTitle(wizard(), index(), kPageTitleString);
}

void CSafekeepProcessPage::setComplete(bool done)
{
    // An unchanged value sends no signal; a changed one makes QWizard ask isComplete again and
    // update its buttons.
    if (done == m_done)
        return;
    m_done = done;
    Q_EMIT completeChanged();
}

CSafekeep::CSafekeep(RunKind kind, QWidget* parent)
    : QWizard(parent)
    , m_kind(kind)
{
    setWindowTitle(QStringLiteral("Safekeep"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kSheetColour);
    setPalette(colours);
    setAutoFillBackground(true);
    // The property sheet's button ids, so that a person's tools and the
    // test probe reach the buttons as they reach the pages' controls.
    compat::ui::setControlId(button(QWizard::BackButton), 0x3023);
    compat::ui::setControlId(button(QWizard::NextButton), 0x3024);
    compat::ui::setControlId(button(QWizard::FinishButton), 0x3025);
    compat::ui::setControlId(button(QWizard::CancelButton), IDCANCEL);
    const bool backup = kind == RunKind::Backup;
    if (backup) {
        auto* select = new CBackupWizSelModulePage(0);
        // A folder the user opens is listed while the folder dialog waits.
        select->SetFolderLister([](CWnd& page, const relay::ME_FMOBJ& folder) {
            // The dialog lives only for this call, so its reply is taken out before the dialog is
            // destroyed.
            CFolderDownloadDlg dialog(&page);
            dialog.m_folder = folder;
            dialog.DoModal();
            return dialog.TakeReply();
        });
        addPage(select);
        addPage(new CBackupWizProcessPage(1, this));
    } else {
        addPage(new CRestoreWizSelModulePage(0));
        addPage(new CRestoreWizProcessPage(1, this));
    }
}

void CSafekeep::reject()
{
    // On the select page the cast gives null and the wizard closes without a question. A false
    // queryCancel keeps the dialog, and so Launch's exec, running.
    if (auto* page = dynamic_cast<CSafekeepProcessPage*>(currentPage()); page && !page->queryCancel())
        return;
    QWizard::reject();
}

void CSafekeep::showEvent(QShowEvent* event)
{
    QWizard::showEvent(event);
    // The pages are laid out for their own size: the wizard never cuts them.
    setMinimumSize(sizeHint());
}

int CSafekeep::Launch()
{
    // Makes the start page current and runs its initializePage, so a repeated Launch on one object
    // begins at the select page again.
    restart();
    return exec() == QDialog::Accepted ? 1 : 0;
}

} // namespace safekeep
