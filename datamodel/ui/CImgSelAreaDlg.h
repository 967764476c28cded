// "Select Area": cuts a picture for the phone. The user zooms, scrolls,
// mirrors and rotates the source and drags a selection over it; the result
// (m_pCaptureBmp) is the selection at one of four phone sizes and the chosen
// colour depth, previewed live with its estimated size as JPEG. An animated
// source is not cut: it plays in the source area and the result is its
// player (m_pAniGif). The caller sets the public members, runs DoModal and
// after IDOK owns the capture or the player.
// GUI thread only.
#pragma once

#include "sundrixui_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CDialog.h"
#include "datamodel/ui/CxRectTracker.h"
#include "datamodel/ui/SelAreaGeometry.h"
#include "sdk/CxString.h"

#include <QImage>

#include <memory>

#include <vector>

class CPixmill;
class CxGIFAni;
class QScrollBar;
class QSlider;

namespace sundrix::ui {
class ImgSourceWnd;
}

class SUNDRIXUI_EXPORT CImgSelAreaDlg : public CDialog
{
public:
    enum { IDD = 535 };
    static constexpr UINT kCaptureReady = 0x04C9;
    static constexpr UINT kGifFrame = 0x04CA;

    explicit CImgSelAreaDlg(UINT templateId = IDD, CWnd* parent = nullptr);
    ~CImgSelAreaDlg() override;

    INT_PTR DoModal() override;

    CxString m_strSrcFile;
    CxString m_strTitle = u"Select Area";
    int m_nColorBits = 24;
    int m_nTargetWidth = 160;
    int m_nTargetHeight = 120;
    QImage* m_pCaptureBmp = nullptr; // the result after IDOK; the caller deletes it
    CxGIFAni* m_pAniGif = nullptr; // the result for an animated source; the caller deletes it
    int m_bFreeResult = 1;

    // For the test harness.
    sundrix::ui::CxRectTracker& tracker() { return m_tracker; }
    QWidget* sourceWindow() const;
    double zoomFactor() const { return m_dZoom; }
    bool captureNeeded() const { return m_bNeedCapture; }
    QRect previewFrame() const { return m_previewFrame; }
    CPixmill* sourceImage() const { return m_pSrcImage.get(); }
    bool animatedSource() const;

    // A record of 0x04C9 (lParam); the handler takes the bitmap.
    struct CaptureRecord
    {
        DWORD unused = 0;
        QImage* bitmap = nullptr;
        int width = 0;
        int height = 0;
    };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual void _UpdateFileListBox() { }
    // Takes a new source (may be null) and resets the view.
    virtual void _UpdateImageView(std::unique_ptr<CPixmill> source);
    virtual void OnDestroy();
    // Moves and grows the controls for a new client size.
    virtual void relayout(int dx, int dy);
    void moveControl(int id, int dx, int dy, int dw, int dh);

    LRESULT OnWindowCreateOK(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptureReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnGifFrame(WPARAM wParam, LPARAM lParam);
    void OnResolution();
    void OnReset();
    void OnMirror();
    void OnRotate();
    void OnPreview();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CPixmill> m_pSrcImage;
    bool m_destroyed = false;

private:
    void applyResolution();
    // Controls that only a still source uses: off (and the zoom row hidden)
    // while an animated source plays.
    void applySourceKind();
    // Plays the animated source in the source window; a running player goes.
    void startPlayer();
    void freeResults();
    void resetView();
    void onZoom(int position);
    void onScroll();
    void placeSourceWindow();
    void centrePreview();
    void paintSource(QPainter& painter);
    void sourceMouse(int kind, QPoint point, Qt::MouseButton button);
    void makeCapture();
    void updateResetButton();
    void showSourceSize();
    int sourceW() const;
    int sourceH() const;

    sundrix::ui::ImgSourceWnd* m_source = nullptr;
    CxSkinButton m_btnMirror;
    CxSkinButton m_btnRotate;
    CxSkinButton m_btnReset;
    sundrix::ui::CxRectTracker m_tracker;
    QSlider* m_slider = nullptr;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    double m_dZoom = 0.01;
    bool m_bNeedCapture = true;
    bool m_bTrackerScroll = false;
    bool m_bEmptyAnnounced = false;
    QRect m_previewFrame;
    QSize m_startSize;
    std::vector<std::pair<int, QRect>> m_startGeometry;
};
