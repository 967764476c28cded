// The wizard of one backup or restore run: a select page and a process page
// on a QWizard captioned "Safekeep". The library stays loaded between runs,
// so each launch makes its wizard and pages afresh and nothing of a run
// outlives it. UI thread.
#pragma once

#include "safekeepdll_export.h"

#include <QWizard>
#include <QWizardPage>

class QLabel;

namespace safekeep {

enum class RunKind { Backup, Restore };

// A page of the run: its index is its place in the wizard. It draws its
// caption itself, in the page font of the string table.
class SAFEKEEPDLL_EXPORT CSafekeepPage : public QWizardPage
{
public:
    CSafekeepPage(int index, const QString& caption, QWidget* parent = nullptr);
    int index() const { return m_index; }
    QString caption() const;
    void setCaption(const QString& caption);
    // Pages that draw a title of their own keep the caption as text only.
    void setCaptionShown(bool shown);

protected:
    QLabel* captionLabel() const { return m_caption; }

private:
    int m_index;
    QLabel* m_caption;
};

// The process page. Until it carries a run it never completes, so the
// wizard offers no Finish and nothing is reported as done.
class SAFEKEEPDLL_EXPORT CSafekeepProcessPage : public CSafekeepPage
{
public:
    using CSafekeepPage::CSafekeepPage;
    bool isComplete() const override { return m_done; }
    void initializePage() override;
    // The exit question of a run in progress; true lets the wizard close.
    virtual bool queryCancel() { return true; }

protected:
    void setComplete(bool done);

private:
    bool m_done = false;
};

class SAFEKEEPDLL_EXPORT CSafekeep : public QWizard
{
public:
    explicit CSafekeep(RunKind kind, QWidget* parent = nullptr);
    RunKind kind() const { return m_kind; }
    // Runs modally: 1 when ended with Finish, else 0.
    int Launch();
    // Cancel, Esc and the window's close ask the process page first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    RunKind m_kind;
};

} // namespace safekeep
