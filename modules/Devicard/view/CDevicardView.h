// The handset information page: a header band with the Refresh button, the
// identity panel and one gauge per storage below it. It asks the phone for
// its figures when the host reports the phone connected and on Refresh, one
// CDevInfoCmdBlk through g_pQueue, and shows the reply. What it knows lives
// in its document. Prints what it shows. Host UI thread only.
#pragma once

#include "devicard_export.h"

#include "compat/trellis/CxSkinButton.h"
#include "compat/ui/CFormView.h"
#include "modules/Devicard/view/InfoPanels.h"

#include <QImage>

#include <memory>

class CCmdUI;
class CDevicardDoc;

class DEVICARD_EXPORT CDevicardView : public CFormView
{
public:
    // The header band's height, above the panels.
    static constexpr int kHeaderHeight = 55;
    // The Refresh button's distance from the right edge.
    static constexpr int kButtonFromRight = 70;

    CDevicardView();
    ~CDevicardView() override;

    CDevicardDoc* GetDocument() const;
    void OnInitialUpdate() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CxSkinButton& refreshButton() { return m_btnRefresh; }
    devicard::CDeviceInfoPanel& identityPanel() { return m_infoPanel; }
    devicard::CStorageGauge& gauge(int index) { return index == 0 ? m_intGauge : m_extGauge; }
    // The panels stand (the skin gave every constant).
    bool IsReady() const { return m_ready; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void OnRefresh();
    void OnUpdateRefresh(CCmdUI* ui);
    LRESULT OnEngineConnect(WPARAM wParam, LPARAM lParam);
    LRESULT OnDevInfoReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryCmdUI(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    struct SkinMetrics
    {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
    };

    // False, logged, when the skin lacks one of the button's constants.
    bool readSkin();
    void setupButton();
    // Replaces the template's placeholder of that id by window.
    template<class Panel>
    bool replacePlaceholder(UINT id, Panel& window);
    void RecalcLayout();
    void showDeviceInfo();

    CxSkinButton m_btnRefresh;
    devicard::CDeviceInfoPanel m_infoPanel;
    devicard::CStorageGauge m_intGauge;
    devicard::CStorageGauge m_extGauge;
    QImage m_header;
    QRect m_lastLayout;
    SkinMetrics m_skin;
    bool m_ready = false;
    // Stands in for the document's state when the view has none.
    std::unique_ptr<CDevicardDoc> m_ownState;
    CDevicardDoc& state();
};
