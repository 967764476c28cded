// The two kinds of panel of the handset information page, white with a
// sunken edge: the identity panel (the model as its title, then the system
// version, IMEI and firmware version) and a storage gauge (its title with the
// total size, the share bar and six rows of figures). Host UI thread only.
#pragma once

#include "devicard_export.h"

#include "modules/Devicard/info/StorageInfo.h"
#include "modules/Devicard/view/InfoLabels.h"

#include <QImage>

#include <array>

namespace devicard {

class DEVICARD_EXPORT CInfoPanel : public CWndT<QWidget>
{
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Places the children in a client area of that size; true when the
    // size differs from the one laid out last.
    virtual void layout(int width, int height) = 0;
    bool takeSize(int width, int height);
    // The background under the children: white by default.
    virtual void paintBackground(QPainter& painter);

    QRect m_lastLayout;
};

class DEVICARD_EXPORT CDeviceInfoPanel : public CInfoPanel
{
public:
    static constexpr int kRows = 3;
    static constexpr double kTitleRatio = 0.66;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void ShowDeviceInfo(const DEVICE_STAT& info);
    void ResetDeviceInfo();
    void SetRowRatio(double ratio);

    CLabelPair& title() { return m_title; }
    CLabelPair& row(int k) { return m_rows[static_cast<std::size_t>(k)]; }

protected:
    void layout(int width, int height) override;

private:
    CLabelPair m_title;
    std::array<CLabelPair, kRows> m_rows;
};

class DEVICARD_EXPORT CStorageGauge : public CInfoPanel
{
public:
    // The colours of the bar's segments: music, photos, video,
    // applications, others, available space.
    static constexpr std::array<COLORREF, kSegments> kColours
        = {0xFF516E, 0xFFAF27, 0x24DC7E, 0x00D2FF, 0x0069FF, 0xEDEDED};

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void LoadBackground(UINT bitmapId);
    // index 0: internal storage, 1: external.
    void ShowStorage(int index, const STORAGE_INFO& storage);
    void ShowStorageUnavailable(int index);

    CLabelPair& title() { return m_title; }
    CIconLabelPair& row(int r) { return m_rows[static_cast<std::size_t>(r)]; }
    CSegmentBar& bar() { return m_bar; }
    const std::array<std::uint64_t, kStorageRows>& figures() const { return m_figures; }
    // Null when the skin has no such picture: the gauge is then plain white.
    const QImage& background() const { return m_background; }

protected:
    void layout(int width, int height) override;
    void paintBackground(QPainter& painter) override;

private:
    CSegmentBar m_bar;
    CLabelPair m_title;
    std::array<std::uint64_t, kStorageRows> m_figures{};
    std::array<CIconLabelPair, kStorageRows> m_rows;
    QImage m_background;
};

// "Internal Memory : <detail>" (index 0) or "External Memory : <detail>".
DEVICARD_EXPORT std::u16string StorageTitle(int index, const std::u16string& detail);

} // namespace devicard
