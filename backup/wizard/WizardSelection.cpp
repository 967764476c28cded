/*
 * Finds a run's choices by casting the wizard's first page to the source interface at call time,
 * so it keeps no copy of them.
 */
#include "backup/wizard/WizardSelection.h"

#include <QWizard>
#include <QWizardPage>

namespace safekeep {

namespace {

QWizardPage* firstPage(const QWizard* wizard)
{
    if (!wizard)
        return nullptr;
    // QWizard lists its page ids in ascending order, so this is the page with the lowest id.
    const QList<int> ids = wizard->pageIds();
    return ids.isEmpty() ? nullptr : wizard->page(ids.first());
}

} // namespace

BackupSelection backupSelectionOf(const QWizard* wizard)
{
    if (const auto* source = dynamic_cast<const BackupSelectionSource*>(firstPage(wizard)))
        return source->backupSelection();
    return {};
}

RestoreSelection restoreSelectionOf(const QWizard* wizard)
{
    if (const auto* source = dynamic_cast<const RestoreSelectionSource*>(firstPage(wizard)))
        return source->restoreSelection();
    return {};
}

} // namespace safekeep
