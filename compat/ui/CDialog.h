// A dialog built from a dialog template of the resource chain. DoModal runs
// it (OnInitDialog first) and returns what EndDialog was given, any int;
// Esc and the close box send IDCANCEL (OnCancel), Enter the default push
// button's id or IDOK when there is none (OnOK saves the data and ends).
// Create makes it modeless; a template with the CHILD style is embedded in
// its parent. GUI thread only.
#pragma once

#include "compat/ui/CWnd.h"

#include <QDialog>

class QEventLoop;

namespace compat {
struct DialogTemplate;
}

using INT_PTR = std::intptr_t;

class VERDIGOUI_EXPORT CDialog : public CWndT<QDialog>
{
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // -1 when the template is missing.
    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    virtual void EndDialog(int result);

    // Default: loads the data into the controls (UpdateData(FALSE)); TRUE.
    virtual BOOL OnInitDialog();
    // For a dialog that runs modal only to wait for replies: call from
    // OnInitDialog. It still blocks the program's other windows, but a window
    // manager neither places nor frames it, so nothing shows on screen.
    void KeepOutOfSight();
    // For a dialog run modal once per step of a batch: a run that ends
    // leaves it on screen, so the next run shows no new window. Hide it
    // when the batch is over.
    void StayShownBetweenRuns(bool stay) { m_stayShown = stay; }
    // Default: UpdateData(TRUE), and EndDialog(IDOK) when it passed.
    virtual void OnOK();
    // Default: EndDialog(IDCANCEL).
    virtual void OnCancel();

    UINT templateId() const { return m_nIDTemplate; }
    const compat::DialogTemplate* dialogTemplate() const;
    // The id of the default push button; IDOK when there is none.
    UINT GetDefID() const;
    void SetDefID(UINT id);
    bool isModal() const { return m_modal; }

    DECLARE_MESSAGE_MAP()

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool build();

    UINT m_nIDTemplate = 0;
    bool m_modal = false;
    bool m_ended = false;
    bool m_stayShown = false;
    bool m_built = false;
    int m_result = 0;
    QEventLoop* m_runLoop = nullptr;
};
