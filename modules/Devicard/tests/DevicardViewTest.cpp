// The handset information page offscreen against the scripted phone: the
// request on connect and on Refresh, the page filled from the reply, reset
// on disconnect, a failed reply, a phone without a memory card, the Refresh
// button and the sidebar command's states, the layout, the rows' values on
// the gauges' card, printing and a skin without the button's constants.
// Grabs of each state under $VERDIGO_ARTIFACTS.
#include "compat/commonry/Commonry.h"
#include "compat/commonry/CommonryState.h"
#include "compat/ui/CCmdUI.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "devicard_ids.h"
#include "modules/Devicard/CDevicardDoc.h"
#include "modules/Devicard/tests/support/FakeRelay.h"
#include "modules/Devicard/view/CDevicardChildFrame.h"
#include "modules/Devicard/view/CDevicardView.h"
#include "sdk/ModuleMessages.h"
#include "sdk/tests/support/LogRecorder.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace devicard;
using devicard::test::FakeRelay;
using devicard::test::Storage;
using verdigo::test::ScriptedPhone;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
// The page's client area in the suite's main window at its default size,
// as the suite's grab of the page shows it.
const QSize kSuitePageSize(592, 505);
// The fill of the pale card the gauges' ground draws under their rows.
const QColor kCardFill(0xE8, 0xF7, 0xF5);

// The first pixel of rect's outline in ground that is not the card's fill,
// as "x,y #colour"; empty when the whole outline is on the card.
std::string offTheCard(const QImage& ground, const QRect& rect)
{
    const auto off = [&](int x, int y) -> std::string {
        if (!ground.rect().contains(x, y))
            return std::to_string(x) + "," + std::to_string(y) + " outside the gauge";
        const QColor colour = ground.pixelColor(x, y);
        if (colour == kCardFill)
            return "";
        return std::to_string(x) + "," + std::to_string(y) + " " + colour.name().toStdString();
    };
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y : {rect.top(), rect.bottom()})
            if (std::string where = off(x, y); !where.empty())
                return where;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x : {rect.left(), rect.right()})
            if (std::string where = off(x, y); !where.empty())
                return where;
    return "";
}

// What the view answers for one command id.
class RecordingCmdUI : public CCmdUI
{
public:
    explicit RecordingCmdUI(UINT id)
        : CCmdUI(id)
    { }
    void Enable(BOOL on) override { enabled = on != FALSE; }
    bool enabled = true;
};

class DevicardView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_hSkinInstance = LoadLibraryW(u"Lacquer");
        ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
        g_nEngineStatus = 3;
        relay = std::make_unique<FakeRelay>(phone);
        relay->SetStorages(Storage(32 * kGiB, 20 * kGiB, 2 * kGiB, 3 * kGiB, kGiB, kGiB / 2), Storage(0, 0));
    }

    void TearDown() override
    {
        view.reset();
        doc.reset();
        relay.reset();
        g_nEngineStatus = 0;
    }

    void open(QSize size = QSize(760, 520))
    {
        doc = std::make_unique<CDevicardDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        view = std::make_unique<CDevicardView>();
        doc->AddView(view.get());
        view->resize(size);
        view->show();
        view->OnInitialUpdate();
        QApplication::processEvents();
    }

    // Sends WM_ENGINE_CONNECT and waits for the replies of the requests it
    // set off.
    void connect(WPARAM connected)
    {
        const std::size_t before = relay->Served();
        view->SendMessage(modmsg::WM_ENGINE_CONNECT, connected, 0);
        if (connected)
            ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay->Served() > before && !doc->m_bPending; }));
    }

    bool refreshButtonAfterQuery()
    {
        RecordingCmdUI ui(919);
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, 919, reinterpret_cast<LPARAM>(&ui));
        EXPECT_FALSE(ui.enabled) << "the host's status-bar button stays on";
        return view->refreshButton().IsWindowEnabled() != FALSE;
    }

    bool sidebarRefreshEnabled()
    {
        RecordingCmdUI ui(ids::kCmdRefresh);
        ui.DoUpdate(view.get(), FALSE);
        return ui.enabled;
    }

    std::string gaugeTitle(int index) { return test::Utf8(view->gauge(index).title().leftText()); }
    std::string row(int index, int r) { return test::Utf8(view->gauge(index).row(r).rightText()); }

    void grab(const std::string& name)
    {
        QApplication::processEvents();
        verdigo::test::grab(view.get(), name);
    }

    ScriptedPhone phone;
    std::unique_ptr<FakeRelay> relay;
    std::unique_ptr<CDevicardDoc> doc;
    std::unique_ptr<CDevicardView> view;
};

TEST_F(DevicardView, ConnectAsksOnceAndFillsThePage)
{
    open();
    ASSERT_TRUE(view->IsReady());
    EXPECT_EQ(test::Utf8(view->identityPanel().title().leftText()), "Unknown Device");
    connect(1);
    const auto requests = relay->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 1);
    EXPECT_TRUE(requests[0].answered);
    EXPECT_TRUE(doc->m_bShown);

    auto& panel = view->identityPanel();
    EXPECT_EQ(test::Utf8(panel.title().leftText()), "Test Phone");
    EXPECT_EQ(test::Utf8(panel.row(0).rightText()), "14");
    EXPECT_EQ(test::Utf8(panel.row(1).rightText()), "SCRIPTED-0001");
    EXPECT_EQ(test::Utf8(panel.row(2).rightText()), "TEST.1");
    EXPECT_EQ(gaugeTitle(0), "Internal Memory : 32.00 GB");
    EXPECT_EQ(row(0, 0), "20.00 GB (62.50%)");
    EXPECT_EQ(row(0, 1), "2.00 GB (6.25%)");
    EXPECT_EQ(row(0, 5), "5.50 GB (17.19%)");
    // The card's state 1 with an empty total: shown, not refused.
    EXPECT_EQ(gaugeTitle(1), "External Memory : 0 Byte");
    grab("devicard-connected");
}

// Every picture the page asks of the main window's skin is there: the
// Refresh button's face, both gauges' ground and each row's icon. A
// missing one would only be logged and the part drawn without it.
TEST_F(DevicardView, TakesEveryPictureFromTheSkin)
{
    open();
    ASSERT_TRUE(view->IsReady());
    EXPECT_EQ(view->refreshButton().GetBmpWidth(), 46);
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g == 0 ? "internal gauge" : "external gauge");
        ASSERT_FALSE(view->gauge(g).background().isNull());
        for (int r = 0; r < kStorageRows; ++r)
            EXPECT_EQ(view->gauge(g).row(r).icon().picture().size(), QSize(16, 16)) << "row " << r;
    }
    // The ground is drawn on the gauge's grid (14 columns, 9 rows): both
    // columns of rows lie on its pale card, the title does not.
    const QImage ground = view->gauge(0).background();
    const auto at = [&](double column, double row) {
        return ground.pixelColor(int(ground.width() * column / 14), int(ground.height() * row / 9))
            .name()
            .toStdString();
    };
    EXPECT_EQ(at(4, 6.5), "#e8f7f5") << "left column of rows";
    EXPECT_EQ(at(11, 6.5), "#e8f7f5") << "right column of rows";
    EXPECT_NE(at(7, 1.5), "#e8f7f5") << "title";
    grab("devicard-gauge-ground");
}

// At the size the page has in the suite's window at its default size, the
// value of every row lies on the pale card the gauge's ground draws (the
// right column's values run to the gauge's right edge) and reads whole, the
// longest value too.
TEST_F(DevicardView, ValuesLieOnTheGaugeCardAtTheSuitesSize)
{
    constexpr std::uint64_t kKiB = 1024;
    // Long values of both kinds: 15.94 GB (24.91%) and 1023.99 MB (100.00%).
    relay->SetStorages(Storage(64 * kGiB, 49348971704, 118006, 49551, 34970, 2254857830),
        Storage(kGiB, 1073731338, 2 * kKiB, 3 * kKiB, kKiB));
    open(kSuitePageSize);
    connect(1);
    EXPECT_EQ(row(0, 3), "34.15 KB (0.00%)");
    EXPECT_EQ(row(0, 5), "15.94 GB (24.91%)");
    EXPECT_EQ(row(1, 0), "1023.99 MB (100.00%)");
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g == 0 ? "internal gauge" : "external gauge");
        CStorageGauge& gauge = view->gauge(g);
        // The ground as the gauge paints it, without its children.
        QImage ground(gauge.size(), QImage::Format_RGB32);
        ground.fill(Qt::black);
        gauge.render(&ground, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (int r = 0; r < kStorageRows; ++r) {
            QWidget* value = gauge.row(r).rightLabel().widget();
            const QRect field(value->mapTo(&gauge, QPoint(0, 0)), value->size());
            EXPECT_EQ(offTheCard(ground, field), "")
                << "row " << r << " at " << field.x() << "," << field.y() << " " << field.width() << "x"
                << field.height() << " in a gauge " << gauge.width() << " wide";
            // Label and value are read whole, not cut at their field's end.
            for (CInfoLabel* label : {&gauge.row(r).leftLabel(), &gauge.row(r).rightLabel()}) {
                const QString text = label->control()->text();
                EXPECT_LE(QFontMetrics(label->textFont()).horizontalAdvance(text), label->widget()->width())
                    << "row " << r << " \"" << text.toStdString() << "\" in a field " << label->widget()->width()
                    << " wide";
            }
        }
    }
    grab("devicard-suite-size");
}

TEST_F(DevicardView, DisconnectShowsNothingKnown)
{
    open();
    connect(1);
    connect(0);
    // A request sent by the disconnection counts once the relay's thread takes it.
    ASSERT_TRUE(verdigo::test::pumpUntilSettled(*relay));
    EXPECT_FALSE(doc->m_bShown);
    EXPECT_FALSE(doc->m_bPending);
    auto& panel = view->identityPanel();
    EXPECT_EQ(test::Utf8(panel.title().leftText()), "Unknown Device");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(panel.row(k).rightText(), u"");
    EXPECT_EQ(gaugeTitle(0), "Internal Memory : Not available!");
    EXPECT_EQ(gaugeTitle(1), "External Memory : Not available!");
    for (int g = 0; g < 2; ++g) {
        for (int r = 0; r < kStorageRows; ++r)
            EXPECT_EQ(row(g, r), "Unknown");
        EXPECT_EQ(view->gauge(g).bar().edges(100).front(), 0) << "the bar is not all grey";
    }
    EXPECT_EQ(relay->Requests().size(), 1u) << "a disconnection asked the phone";
    EXPECT_FALSE(refreshButtonAfterQuery());
    grab("devicard-disconnected");
}

TEST_F(DevicardView, FailedReplyKeepsThePageAndFreesRefresh)
{
    open();
    connect(1);
    const std::string before = row(0, 0);
    relay->WithPhone([](ScriptedPhone& p) { p.device.FailOn(1, 0, 18); });
    relay->SetStorages(Storage(kGiB, kGiB), Storage(kGiB, 0));
    EXPECT_TRUE(sidebarRefreshEnabled());
    view->SendMessage(WM_COMMAND, ids::kCmdRefresh, 0);
    EXPECT_TRUE(doc->m_bPending);
    EXPECT_FALSE(sidebarRefreshEnabled()) << "Refresh stays on while a request is out";
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !doc->m_bPending; }));
    // The page as it was; Refresh may be asked again.
    EXPECT_EQ(row(0, 0), before);
    EXPECT_EQ(test::Utf8(view->identityPanel().title().leftText()), "Test Phone");
    EXPECT_TRUE(sidebarRefreshEnabled());

    // The phone away (the relay's 54) is one more failed reply.
    relay->WithPhone([](ScriptedPhone& p) {
        p.device.FailOn(1, 0, 0);
        p.absent = true;
    });
    view->SendMessage(WM_COMMAND, ids::kCmdRefresh, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !doc->m_bPending; }));
    EXPECT_EQ(row(0, 0), before);
    EXPECT_EQ(relay->Requests().size(), 3u);
}

TEST_F(DevicardView, UnansweredRequestKeepsRefreshOffUntilDisconnect)
{
    open();
    relay->SwallowAt(1, 1);
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay->Served() == 1; }));
    EXPECT_TRUE(doc->m_bPending);
    EXPECT_FALSE(sidebarRefreshEnabled());
    // The button follows the link, not the request.
    EXPECT_TRUE(refreshButtonAfterQuery());
    connect(0);
    EXPECT_TRUE(sidebarRefreshEnabled());
}

TEST_F(DevicardView, PhoneWithoutMemoryCard)
{
    relay->SetStorages(Storage(16 * kGiB, 4 * kGiB, kGiB, kGiB, kGiB, kGiB), STORAGE_INFO{});
    open();
    connect(1);
    EXPECT_EQ(gaugeTitle(0), "Internal Memory : 16.00 GB");
    EXPECT_EQ(gaugeTitle(1), "External Memory : Not available!");
    for (int r = 0; r < kStorageRows; ++r)
        EXPECT_EQ(row(1, r), "Unknown");
    grab("devicard-no-card");
}

// A card the phone reports in another state than measured (unmounted,
// being checked) shows nothing of its earlier figures under its
// "Not available!" title.
TEST_F(DevicardView, CardNoLongerMeasuredShowsNothingOfItsEarlierFigures)
{
    relay->SetStorages(Storage(16 * kGiB, 4 * kGiB), Storage(64 * kGiB, 0, 0, 64 * kGiB));
    open();
    connect(1);
    ASSERT_EQ(row(1, 2), "64.00 GB (100.00%)");
    for (const std::uint32_t state : {2u, 0xFFu}) {
        SCOPED_TRACE(state);
        STORAGE_INFO odd = Storage(64 * kGiB, 0, 0, 64 * kGiB);
        odd.state = state;
        relay->SetStorages(Storage(16 * kGiB, 4 * kGiB), odd);
        view->SendMessage(WM_COMMAND, ids::kCmdRefresh, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !doc->m_bPending && doc->m_bShown; }));
        EXPECT_EQ(gaugeTitle(1), "External Memory : Not available!");
        for (int r = 0; r < kStorageRows; ++r)
            EXPECT_EQ(row(1, r), "Unknown") << "row " << r;
        EXPECT_EQ(view->gauge(1).bar().edges(100).front(), 0) << "the bar is not all grey";
        EXPECT_EQ(gaugeTitle(0), "Internal Memory : 16.00 GB");
    }
    grab("devicard-card-not-measured");
}

TEST_F(DevicardView, GaugesEmptyPartialAndFull)
{
    const struct
    {
        const char* name;
        STORAGE_INFO internal;
        STORAGE_INFO external;
        std::array<std::uint32_t, 6> internalBar;
    } cases[] = {
        {"devicard-gauges-empty", Storage(8 * kGiB, 8 * kGiB), Storage(64 * kGiB, 64 * kGiB), {0, 0, 0, 0, 0, 10000}},
        {"devicard-gauges-partial", Storage(8 * kGiB, 2 * kGiB, kGiB, kGiB, kGiB, kGiB),
            Storage(64 * kGiB, 48 * kGiB, 8 * kGiB), {1250, 1250, 1250, 1250, 2500, 2500}},
        {"devicard-gauges-full", Storage(8 * kGiB, 0, 2 * kGiB, 2 * kGiB, 2 * kGiB, 2 * kGiB),
            Storage(64 * kGiB, 0, 0, 64 * kGiB), {2500, 2500, 2500, 2500, 0, 0}},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay->SetStorages(c.internal, c.external);
        view->SendMessage(WM_COMMAND, ids::kCmdRefresh, 0);
        ASSERT_TRUE(verdigo::test::pumpUntil([&] { return !doc->m_bPending && doc->m_bShown; }));
        std::array<std::uint32_t, 6> bar{};
        for (int i = 0; i < kSegments; ++i)
            bar[std::size_t(i)] = view->gauge(0).bar().segments()[std::size_t(i)].value;
        EXPECT_EQ(bar, c.internalBar);
        grab(c.name);
    }
}

TEST_F(DevicardView, RefreshButtonFollowsLinkAndEngine)
{
    open();
    EXPECT_FALSE(view->refreshButton().IsWindowEnabled()) << "the button starts on";
    connect(1);
    const struct
    {
        int status;
        bool enabled;
    } cases[] = {{3, true}, {4, false}, {2, false}, {1, false}, {3, true}};
    for (const auto& c : cases) {
        g_nEngineStatus = c.status;
        EXPECT_EQ(refreshButtonAfterQuery(), c.enabled) << "engine status " << c.status;
    }
    grab("devicard-refresh-on");
    // The button sends a request of its own.
    verdigo::test::click(view->refreshButton().widget());
    ASSERT_TRUE(verdigo::test::pumpUntil([&] { return relay->Requests().size() == 2 && !doc->m_bPending; }));
    for (UINT id : {920u, 921u, 922u, 924u}) {
        RecordingCmdUI ui(id);
        view->SendMessage(modmsg::WM_QUERY_CMD_UI, id, reinterpret_cast<LPARAM>(&ui));
        EXPECT_FALSE(ui.enabled) << id;
    }
    RecordingCmdUI other(900);
    view->SendMessage(modmsg::WM_QUERY_CMD_UI, 900, reinterpret_cast<LPARAM>(&other));
    EXPECT_TRUE(other.enabled) << "a host command not the page's to change";
}

TEST_F(DevicardView, LayoutInThirdsBelowTheBand)
{
    open(QSize(760, 520));
    // The skin's button: y 6, 46 x 44; third = (520 - 44 - 6) / 3 = 156.
    EXPECT_EQ(view->refreshButton().widget()->geometry(), QRect(690, 6, 46, 44));
    EXPECT_EQ(view->identityPanel().widget()->geometry(), QRect(0, 55, 760, 145));
    EXPECT_EQ(view->gauge(0).widget()->geometry(), QRect(0, 211, 760, 156));
    EXPECT_EQ(view->gauge(1).widget()->geometry(), QRect(0, 367, 760, 156));
    // Too small for the panels: they keep their places; the button moves.
    view->resize(300, 40);
    QApplication::processEvents();
    EXPECT_EQ(view->refreshButton().widget()->geometry(), QRect(230, 6, 46, 44));
    EXPECT_EQ(view->gauge(0).widget()->geometry(), QRect(0, 211, 760, 156));
}

TEST_F(DevicardView, WithoutQueueRefreshSendsNothing)
{
    open();
    CxMsgQueue* queue = g_pQueue;
    g_pQueue = nullptr;
    view->SendMessage(WM_COMMAND, ids::kCmdRefresh, 0);
    g_pQueue = queue;
    EXPECT_FALSE(doc->m_bPending);
    EXPECT_EQ(relay->Served(), 0u);
}

TEST_F(DevicardView, FramePassesTheHostsQuestionsToItsView)
{
    open();
    CChildFrame frame;
    EXPECT_EQ(frame.GetWindowText(), u"");
    RecordingCmdUI none(919);
    EXPECT_EQ(frame.SendMessage(modmsg::WM_QUERY_CMD_UI, 919, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_TRUE(none.enabled) << "answered without a view";
    frame.SetActiveView(view.get(), FALSE);
    RecordingCmdUI ui(924);
    EXPECT_EQ(frame.SendMessage(modmsg::WM_QUERY_CMD_UI, 924, reinterpret_cast<LPARAM>(&ui)), 0);
    EXPECT_FALSE(ui.enabled) << "the search box stays on";
    EXPECT_EQ(frame.SendMessage(modmsg::WM_SEARCH, 0, reinterpret_cast<LPARAM>(u"abc")), 0);
    frame.SetActiveView(nullptr, FALSE);
}

TEST_F(DevicardView, PrintsWhatItShows)
{
    open();
    connect(1);
    verdigo::test::expectPrintCommandsWriteOnePage(*view, "devicard");
}

TEST_F(DevicardView, SkinWithoutButtonConstantsFailsThePageAlone)
{
    g_hSkinInstance = LoadLibraryW(u"DevicardSkinWithoutButton");
    ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
    LogRecorder log;
    open();
    EXPECT_FALSE(view->IsReady());
    EXPECT_TRUE(doc->m_bFailed);
    EXPECT_EQ(log.count(u"Devicard: the skin has no AppSkinFuncBtn_H"), 1);
    // Connected or asked, the page asks the phone nothing and stays whole.
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 1, 0);
    view->SendMessage(WM_COMMAND, ids::kCmdRefresh, 0);
    EXPECT_FALSE(refreshButtonAfterQuery());
    EXPECT_FALSE(sidebarRefreshEnabled());
    view->SendMessage(modmsg::WM_ENGINE_CONNECT, 0, 0);
    // A request sent counts once the relay's thread takes it.
    EXPECT_TRUE(verdigo::test::pumpUntilSettled(*relay));
    EXPECT_EQ(relay->Served(), 0u);
}

} // namespace
