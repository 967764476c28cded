// The status bar along the bottom of the main frame: add and delete buttons
// on the left, list and grid buttons on the right (the active module
// enables them), the engine-status picture, the status text and the search
// box, whose typing it turns into one WM_SEARCH after a pause. The bottom
// right corner is the size grip. GUI thread only.
#pragma once

#include "host/CSkinBarDialog.h"

#include <QElapsedTimer>

#include <array>

class QLabel;
class QLineEdit;
class QMovie;
class SkinButton;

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
    // The search goes out once typing has paused this long.
    static constexpr qint64 kSearchPauseMs = 1000;

    explicit CStatusBarDialog(QWidget* parent = nullptr);
    ~CStatusBarDialog() override;

    BOOL OnInitDialog();
    void SetStatusText(const QString& text);
    QString statusText() const { return m_text; }
    void SetSearchCaption(bool show, const char16_t* text);
    // Asks the frame which of the four buttons the active module allows.
    void UpdateButtons();

    // The engine status whose picture is shown.
    int shownStatus() const { return m_nStatus; }
    QLineEdit* searchBox() const { return m_search; }
    SkinButton* button(int id) const;

    // What is drawn of a status text in `room` pixels: texts of at most ten
    // characters whole, longer ones cut with "...." and their extension.
    static QString fitStatusText(const QString& text, int room, const QFontMetrics& metrics);

    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void onButton(int id);
    void followEngineStatus();
    bool inSizeGrip(const QPoint& point) const;
    LRESULT OnIdleUpdate(WPARAM, LPARAM);

    int m_nStatus = 0;
    QLabel* m_statusPicture = nullptr;
    QMovie* m_movie = nullptr;
    int m_repaintCounter = 20;
    std::array<SkinButton*, 4> m_buttons{};
    QLineEdit* m_search = nullptr;
    QElapsedTimer m_lastEdit;
    bool m_searchPending = false;
    int m_searchTop = 0;
    int m_searchWidth = 200;
    QString m_text;
    QString m_lastSearch;
};
