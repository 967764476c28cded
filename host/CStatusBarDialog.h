// The status bar along the bottom of the main frame: add and delete buttons
// on the left, list and grid buttons on the right (the active module
// enables them), the engine-status picture, the status text and the search
// box, whose typing it turns into one WM_SEARCH after a pause. The bottom
// right corner is the size grip. GUI thread only.
#pragma once

#include "host/CSkinBarDialog.h"

#include "compat/trellis/CxSkinButton.h"
#include "host/panes/CxFindEdit.h"
#include "host/panes/SearchDebounce.h"

#include <array>
#include <functional>

class KEYSTONEFRAME_EXPORT CStatusBarDialog : public CSkinBarDialog
{
public:
    enum : int {
        IDC_DELETE = 919,
        IDC_ADD = 920,
        IDC_LIST = 921,
        IDC_GRID = 922,
        IDC_STATUS = 923,
        IDC_SEARCH = 924,
    };
    static constexpr UINT_PTR kRepaintTimer = 200;
    static constexpr UINT_PTR kSearchTimer = 400;

    explicit CStatusBarDialog(QWidget* parent = nullptr);
    ~CStatusBarDialog() override;

    BOOL OnInitDialog();
    void SetStatusText(const QString& text);
    QString statusText() const { return m_text; }
    void SetSearchCaption(bool show, const char16_t* text);
    // Asks the frame which of the four buttons the active module allows.
    void UpdateButtons();
    // Shows the picture of the engine's status when it changed; the
    // sidebar's status tick calls it.
    void followEngineStatus();

    // The engine status whose picture is shown, and the picture's id.
    int shownStatus() const { return m_nStatus; }
    UINT shownPicture() const { return m_nPicture; }
    // Start-up repaints still to come; the repaint timer stops at 0.
    int pendingRepaints() const { return m_repaintCounter; }
    CxFindEdit& searchBox() { return m_search; }
    CxSkinButton* button(int id);
    CxSkinButton& statusButton() { return m_statusButton; }
    keystone::SearchDebounce& debounce() { return m_debounce; }
    // Called once for each status change to 3 or 4 (the WiFi first-run
    // record); the frame sets it.
    void setConnectedHook(std::function<void()> hook) { m_onConnected = std::move(hook); }

    // What is drawn of a status text in `room` pixels: texts of at most ten
    // characters whole, longer ones cut with "...." and their extension.
    static QString fitStatusText(const QString& text, int room, const QFontMetrics& metrics);

    void OnTimer(UINT_PTR id);
    void OnButton(UINT id);
    void OnSearchChange();

    DECLARE_MESSAGE_MAP()

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool inSizeGrip(const QPoint& point) const;
    LRESULT OnIdleUpdate(WPARAM, LPARAM);

    int m_nStatus = 0;
    UINT m_nPicture = 0;
    CxSkinButton m_statusButton;
    int m_repaintCounter = 20;
    std::array<CxSkinButton, 4> m_buttons;
    CxFindEdit m_search;
    keystone::SearchDebounce m_debounce;
    bool m_searchTicking = false;
    int m_searchTop = 0;
    int m_searchWidth = 200;
    QString m_text;
    std::function<void()> m_onConnected;
};
