// The tool bar along the top of the main frame: the title picture, the menu
// buttons (File, Edit, Options of the active module; Settings and Help of
// the host) and the minimise, maximise and close buttons. Its top band
// moves the window and maximises it on a double click. GUI thread only.
#pragma once

#include "host/CSkinBarDialog.h"

#include "compat/trellis/CLabel.h"
#include "compat/trellis/CxSkinButton.h"

#include <array>

class CFunDLLInfo;

class KEYSTONEFRAME_EXPORT CToolBarDialog : public CSkinBarDialog
{
public:
    enum : int {
        IDC_FILE = 900,
        IDC_EDIT = 901,
        IDC_OPTIONS = 902,
        IDC_HELP = 903,
        IDC_MINIMIZE = 904,
        IDC_MAXIMIZE = 905,
        IDC_CLOSE = 906,
        IDC_SETTINGS = 907,
        IDC_LABEL = 936,
    };

    explicit CToolBarDialog(QWidget* parent = nullptr);
    ~CToolBarDialog() override;

    // Loads the pictures and tool tips; false when the title picture's
    // rectangle (string 10044) is malformed.
    BOOL OnInitDialog();
    // Places the menu buttons for the active module, then the system ones.
    void LayoutButtons(UINT funcButtons);
    void LayoutSystemButtons();

    CxSkinButton* button(int id);
    QRect titleRect() const { return m_title; }
    // The picture widths of File, Edit, Options, Settings and Help.
    const std::array<int, 5>& menuButtonWidths() const { return m_menuWidths; }

    void OnButton(UINT id);

    DECLARE_MESSAGE_MAP()

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void trackMenu(CxSkinButton& button, UINT menuId, bool addBackup);
    void refreshMaximizeButton();
    CFunDLLInfo* activeModule() const;

    std::array<CxSkinButton, 8> m_buttons;
    CLabel m_label;
    std::array<int, 5> m_menuWidths{};
    QRect m_title;
    QImage m_titlePicture;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
};
