/*
 * Fills two kinds of panel with captions and values: one for a device's identity, one for the use
 * of a storage. Create makes the panel's own window first, then the children with empty
 * rectangles, and finally clears m_lastLayout and calls layout to place them. Later size changes
 * reach the same layout through resizeEvent, and takeSize filters out repeats. The Show and Reset
 * methods only replace texts and segment values in children that already exist, so Create has to
 * succeed before they are used.
 */
#include "modules/Devicard/view/InfoPanels.h"

#include "compat/trellis/TrellisGdi.h"
#include "compat/ui/UiStrings.h"
#include "datamodel/SundrixGlobals.h"
#include "devicard_ids.h"

#include <QPainter>
#include <QResizeEvent>

#include <cstdlib>

namespace devicard {

namespace {

struct GaugeRow
{
    UINT label;
    UINT icon; // a skin bitmap
};

// The position in this table is the row number, and ShowStorage uses the same number to pick the
// row's text, so both orders must agree.
constexpr std::array<GaugeRow, kStorageRows> kGaugeRows = {{
    {ids::kAvailableLabel, 16349},
    {ids::kMusicLabel, 16350},
    {ids::kPhotosLabel, 16351},
    {ids::kVideoLabel, 16352},
    {ids::kApplicationsLabel, 16353},
    {ids::kOthersLabel, 16354},
}};

// Must stay in the order of the values array in ShowDeviceInfo, which pairs captions and values by
// index.
constexpr std::array<UINT, CDeviceInfoPanel::kRows> kDetailLabels
    = {ids::kOsVersion, ids::kImei, ids::kFirmwareVersion};

std::u16string str(UINT id)
{
    return compat::ui::loadString(id);
}

// Text that does not start with a number gives 0.
int intString(UINT id)
{
    return std::atoi(QString::fromStdU16String(str(id)).toUtf8().constData());
}

void placePanelChild(CWnd& child, int x, int y, int w, int h)
{
    if (child.widget())
        child.MoveWindow(x, y, std::max(w, 0), std::max(h, 0));
}

} // namespace

// Any index other than 0 gets the external title. Only the first %s is replaced, by plain text
// substitution, so percent signs in detail have no effect; a title without %s comes back
// unchanged.
std::u16string StorageTitle(int index, const std::u16string& detail)
{
    std::u16string title = str(index == 0 ? ids::kInternalTitle : ids::kExternalTitle);
    const auto at = title.find(u"%s");
    if (at != std::u16string::npos)
        title.replace(at, 2, detail);
    return title;
}

// ---- CInfoPanel

BOOL CInfoPanel::Create(DWORD, const RECT& rect, CWnd* parent, UINT id)
{
    return createChildWindow(*this, *this, parent, rect, id) ? TRUE : FALSE;
}

// Records the size as it accepts it, so a caller that gets true must place its children then; the
// same size is refused next time.
bool CInfoPanel::takeSize(int w, int h)
{
    if ((w == 0 && h == 0) || QRect(0, 0, w, h) == m_lastLayout)
        return false;
    m_lastLayout = QRect(0, 0, w, h);
    return true;
}

void CInfoPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout(width(), height());
}

void CInfoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Goes through the virtual method so that a derived panel can change the background without
    // its own paintEvent.
    paintBackground(painter);
}

void CInfoPanel::paintBackground(QPainter& painter)
{
    painter.fillRect(rect(), Qt::white);
}

// ---- CDeviceInfoPanel

BOOL CDeviceInfoPanel::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The children need this panel's widget as their parent, so it has to exist before any of
    // them.
    if (!CInfoPanel::Create(style, rect, parent, id))
        return FALSE;
    const std::u16string face = str(ids::kLabelFace);
    if (!m_title.Create(kChildStyle, RECT{}, this, 0))
        return FALSE;
    m_title.SetLabelFont(labelFont(intString(ids::kTitleFontHeight), face));
    m_title.SetRatio(kTitleRatio);
    m_title.SetTexts(str(ids::kUnknownDevice), u"");
    const LOGFONT rowFont = labelFont(intString(ids::kRowFontHeight), face);
    for (int k = 0; k < kRows; ++k) {
        if (!row(k).Create(kChildStyle, RECT{}, this, 0))
            return FALSE;
        row(k).SetLabelFont(rowFont);
        row(k).SetTexts(str(kDetailLabels[static_cast<std::size_t>(k)]), u"");
    }
    // The panel may have recorded its size before the children existed; without this reset layout
    // would return early and leave them at zero size.
    m_lastLayout = QRect();
    layout(width(), height());
    return TRUE;
}

void CDeviceInfoPanel::ShowDeviceInfo(const DEVICE_STAT& info)
{
    m_title.SetTexts(info.m_sPhoneModelName, u"");
    const std::array<const std::u16string*, kRows> values
        = {&info.m_sSysVerName, &info.m_sPhoneDeviceId, &info.m_sSysBuildNum};
    // Passes each row's own left text back in, so the captions stay and only the values change.
    for (int k = 0; k < kRows; ++k)
        row(k).SetTexts(row(k).leftText(), *values[static_cast<std::size_t>(k)]);
}

void CDeviceInfoPanel::ResetDeviceInfo()
{
    m_title.SetTexts(str(ids::kUnknownDevice), u"");
    for (int k = 0; k < kRows; ++k)
        row(k).SetTexts(row(k).leftText(), u"");
}

// The rows read the ratio only when they are laid out, so it shows after their next size change.
void CDeviceInfoPanel::SetRowRatio(double ratio)
{
    for (int k = 0; k < kRows; ++k)
        row(k).SetRatio(ratio);
}

// Divides the height into sevenths: at 280 by 140 the margin and row height are both 20, the title
// sits at y = 20 and the rows at 60, 80 and 100, with one seventh left empty between title and
// rows.
void CDeviceInfoPanel::layout(int w, int h)
{
    if (!takeSize(w, h))
        return;
    const int u = w / 14;
    const int rowHeight = h / 7;
    m_title.SetRatio(kTitleRatio);
    placePanelChild(m_title, u, rowHeight, w - u, rowHeight);
    for (int k = 0; k < kRows; ++k)
        placePanelChild(row(k), u, (3 + k) * rowHeight, w - u, rowHeight);
}

// ---- CStorageGauge

BOOL CStorageGauge::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CInfoPanel::Create(style, rect, parent, id))
        return FALSE;
    if (!m_title.Create(kChildStyle, RECT{}, this, 0))
        return FALSE;
    m_title.SetTexts(str(ids::kUnknownDevice), u"");
    if (!m_bar.Create(this, RECT{}))
        return FALSE;
    // Adds all segments now, because later updates use SetSegment, which refuses an index that
    // does not exist. Only the last has a value, so the bar starts out entirely in the last
    // colour.
    for (int i = 0; i < kSegments; ++i)
        m_bar.AddSegment(i + 1 == kSegments ? kWholeBar : 0, kColours[static_cast<std::size_t>(i)]);
    const std::u16string unknown = str(ids::kUnknownValue);
    for (int r = 0; r < kStorageRows; ++r) {
        const GaugeRow& spec = kGaugeRows[static_cast<std::size_t>(r)];
        if (!row(r).Create(kChildStyle, RECT{}, this, spec.icon, spec.label, unknown, 0))
            return FALSE;
    }
    m_lastLayout = QRect();
    layout(width(), height());
    return TRUE;
}

// A missing skin or bitmap leaves a null image, which makes paintBackground fall back to white.
void CStorageGauge::LoadBackground(UINT bitmapId)
{
    HBITMAP bitmap = g_hSkinInstance ? LoadBitmap(g_hSkinInstance, bitmapId) : nullptr;
    m_background = bitmap ? BitmapImage(bitmap) : QImage();
    if (bitmap)
        DeleteObject(bitmap);
    update();
}

void CStorageGauge::ShowStorage(int index, const STORAGE_INFO& s)
{
    if (s.state != 1) {
        // Only the title says so; rows and bar keep what they showed.
        m_title.SetTexts(StorageTitle(index, str(ids::kNotAvailable)), u"");
        return;
    }
    // Rows and bar are both filled from this one result, so they describe the same reading.
    const StorageFigures figures = ComputeStorageFigures(s);
    m_figures = figures.rows;
    m_title.SetTexts(StorageTitle(index, FormatByteSize(static_cast<std::int64_t>(s.total))), u"");
    for (int r = 0; r < kStorageRows; ++r)
        row(r).SetTexts(row(r).leftText(), figures.texts[static_cast<std::size_t>(r)]);
    // Shares are recomputed after each call and mix old and new values until the last one. That is
    // not seen, since update() only schedules a repaint for later.
    for (int i = 0; i < kSegments; ++i)
        m_bar.SetSegment(figures.segments[static_cast<std::size_t>(i)], i, kColours[static_cast<std::size_t>(i)]);
}

// Unlike ShowStorage with a state other than 1, this also sets the rows to the unknown text and
// the bar to its last colour.
void CStorageGauge::ShowStorageUnavailable(int index)
{
    m_title.SetTexts(StorageTitle(index, str(ids::kNotAvailable)), u"");
    const std::u16string unknown = str(ids::kUnknownValue);
    for (int r = 0; r < kStorageRows; ++r)
        row(r).SetTexts(row(r).leftText(), unknown);
    for (int i = 0; i < kSegments; ++i)
        m_bar.SetSegment(i + 1 == kSegments ? kWholeBar : 0, i, kColours[static_cast<std::size_t>(i)]);
}

void CStorageGauge::layout(int w, int h)
{
    if (!takeSize(w, h))
        return;
    const int u = w / 14;
    const int rowHeight = h / 9;
    placePanelChild(m_title, u, rowHeight, 12 * u, rowHeight);
    placePanelChild(m_bar, u, 3 * rowHeight, 12 * u, rowHeight);
    // Rows 0 to 2 form the left column and 3 to 5 the right. At 280 by 180 the unit and row height
    // are 20: row 1 is at x = 20, y = 120, and row 4 beside it at x = 160, both 120 wide.
    for (int r = 0; r < kStorageRows; ++r) {
        const int x = r < 3 ? u : 8 * u;
        const int right = r < 3 ? 7 * u : w;
        placePanelChild(row(r), x, (5 + r % 3) * rowHeight, right - x, rowHeight);
    }
}

void CStorageGauge::paintBackground(QPainter& painter)
{
    if (m_background.isNull()) {
        CInfoPanel::paintBackground(painter);
        return;
    }
    // Stretches the picture to the panel's current size.
    painter.drawImage(rect(), m_background);
}

} // namespace devicard
