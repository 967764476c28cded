// Posted messages through the joined loop: 100,000 PostMessage calls to a
// widget's window, dispatched by Qt's event loop through the message pump,
// against 100,000 QCoreApplication::postEvent calls to a plain QObject in the
// same run (the floor). Each iteration posts everything, then runs the loop
// until the last one arrived.
// And the idle round of a shown frame at rest: a bar of buttons and four
// form pages of a few hundred controls (lists with their viewports, scroll
// bars and headers among them), some attached to window objects, one list
// of 500 rows whose selection count enables buttons; and that count alone.
#include "compat/ui/CCmdUI.h"
#include "compat/ui/CFrameWnd.h"
#include "compat/ui/CListCtrl.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/DialogBuilder.h"
#include "compat/ui/IdleHub.h"
#include "compat/ui/MessagePump.h"

#include <QApplication>
#include <QEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <malloc.h>
#include <string>

namespace {

constexpr int kMessages = 100000;
constexpr UINT kCount = WM_APP + 1;
const QEvent::Type kEventType = static_cast<QEvent::Type>(QEvent::User + 1);

double g_pumpSeconds = 0;
double g_postEventSeconds = 0;

class Counter : public CWndT<QWidget>
{
public:
    LRESULT OnCount(WPARAM, LPARAM)
    {
        if (++count == kMessages)
            QCoreApplication::exit(0);
        return 0;
    }
    int count = 0;

private:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Counter, CWnd)
ON_MESSAGE(kCount, &Counter::OnCount)
END_MESSAGE_MAP()

class EventCounter : public QObject
{
public:
    int count = 0;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == kEventType && ++count == kMessages)
            QCoreApplication::exit(0);
    }
};

void BM_PostMessageThroughPump(benchmark::State& state)
{
    Counter counter;
    for (auto _ : state) {
        counter.count = 0;
        for (int i = 0; i < kMessages; ++i)
            ::PostMessage(counter.m_hWnd, kCount, 0, i);
        QCoreApplication::exec();
        if (counter.count != kMessages)
            state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_QtPostEvent(benchmark::State& state)
{
    EventCounter counter;
    for (auto _ : state) {
        counter.count = 0;
        for (int i = 0; i < kMessages; ++i)
            QCoreApplication::postEvent(&counter, new QEvent(kEventType));
        QCoreApplication::exec();
        if (counter.count != kMessages)
            state.SkipWithError("events lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK(BM_PostMessageThroughPump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtPostEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kPages = 4;
constexpr int kBarButtons = 30;
constexpr UINT kFirstBarId = 3000;
constexpr UINT kSelectedId = 1000; // enabled with any row selected
constexpr UINT kOneId = 1001; // enabled with exactly one

// A form page: its controls take their states at each round, as a form
// view's do.
class IdlePage : public CWndT<QWidget>
{
public:
    explicit IdlePage(bool withList)
    {
        using compat::ControlKind;
        int y = 0;
        auto make = [&](ControlKind kind, int id) {
            compat::DialogControl c;
            c.kind = kind;
            c.id = id;
            c.text = u"Text";
            const QRect at((y % 8) * 80, (y / 8) * 24, 76, 22);
            ++y;
            return compat::ui::createControlAt(this, c, at);
        };
        for (int i = 0; i < 20; ++i) {
            const int id = i >= 10 ? 1020 + i : static_cast<int>(i % 2 ? kOneId : kSelectedId);
            m_attached.emplace_back().Attach(make(ControlKind::Button, id));
        }
        for (int i = 0; i < 20; ++i)
            make(ControlKind::Edit, 1100 + i);
        for (int i = 0; i < 10; ++i)
            m_attached.emplace_back().Attach(make(ControlKind::CheckBox, 1200 + i));
        for (int i = 0; i < 15; ++i)
            make(ControlKind::Static, compat::kStaticControlId);
        for (int i = 0; i < 5; ++i)
            make(ControlKind::ComboBox, 1300 + i);
        for (int i = 0; i < 4; ++i)
            m_attached.emplace_back().Attach(make(ControlKind::ListView, 1400 + i));
        if (withList) {
            RECT at{0, 300, 400, 500};
            m_list.Create(0, at, this, 1500);
            m_list.InsertColumn(0, u"Name");
            m_list.InsertColumn(1, u"Number");
            for (int row = 0; row < 500; ++row)
                m_list.InsertItem(row, u"Somebody");
            m_list.SetItemState(7, LVIS_SELECTED, LVIS_SELECTED);
        }
        resize(640, 520);
    }

    LRESULT OnIdleUpdate(WPARAM, LPARAM)
    {
        UpdateDialogControls(this, FALSE);
        return 0;
    }
    void OnUpdateSelected(CCmdUI* ui) { ui->Enable(m_list.GetSelectedCount() > 0); }
    void OnUpdateOne(CCmdUI* ui) { ui->Enable(m_list.GetSelectedCount() == 1); }

private:
    std::deque<CWnd> m_attached;
    CListCtrl m_list;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IdlePage, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &IdlePage::OnIdleUpdate)
ON_UPDATE_COMMAND_UI(kSelectedId, &IdlePage::OnUpdateSelected)
ON_UPDATE_COMMAND_UI(kOneId, &IdlePage::OnUpdateOne)
END_MESSAGE_MAP()

class IdleFrame : public CFrameWnd
{
public:
    IdleFrame()
    {
        auto* bar = new QWidget(this);
        for (UINT i = 0; i < kBarButtons; ++i) {
            compat::DialogControl c;
            c.kind = compat::ControlKind::Button;
            c.id = static_cast<int>(kFirstBarId + i);
            c.text = u"Bar";
            compat::ui::createControlAt(bar, c, QRect(static_cast<int>(i) * 20, 0, 18, 18));
        }
        AddBar(bar, BarSide::Top);
        auto* client = new QWidget;
        auto* layout = new QVBoxLayout(client);
        for (int i = 0; i < kPages; ++i)
            layout->addWidget(new IdlePage(i == 0));
        SetClient(client);
        resize(800, 2200);
    }

    void OnBarCommand(UINT) { }

private:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IdleFrame, CFrameWnd)
ON_COMMAND_RANGE(kFirstBarId, kFirstBarId + kBarButtons / 2, &IdleFrame::OnBarCommand)
END_MESSAGE_MAP()

void BM_IdleRoundAtRest(benchmark::State& state)
{
    IdleFrame frame;
    frame.show();
    QCoreApplication::processEvents();
    auto& hub = compat::ui::IdleHub::instance();
    std::size_t controls = 0;
    for (QWidget* w : frame.findChildren<QWidget*>())
        controls += compat::ui::controlId(w) > 0 ? 1 : 0;
    for (auto _ : state)
        hub.runIdle();
    state.counters["controls"] = static_cast<double>(controls);
    state.counters["widgets"] = static_cast<double>(frame.findChildren<QWidget*>().size());
}

BENCHMARK(BM_IdleRoundAtRest)->Unit(benchmark::kMicrosecond);

// The count the update handlers ask for, with one row selected and with
// every row of a list of 500 (four columns).
void BM_ListSelectedCount(benchmark::State& state)
{
    CWndT<QWidget> parent;
    CListCtrl list;
    list.Create(0, RECT{0, 0, 400, 300}, &parent, 1500);
    for (int column = 0; column < 4; ++column)
        list.InsertColumn(column, u"Column");
    for (int row = 0; row < 500; ++row)
        list.InsertItem(row, u"Somebody");
    const int selected = static_cast<int>(state.range(0));
    for (int row = 0; row < selected; ++row)
        list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.GetSelectedCount());
    if (list.GetSelectedCount() != static_cast<UINT>(selected))
        state.SkipWithError("wrong count");
}

BENCHMARK(BM_ListSelectedCount)->Arg(1)->Arg(500)->Unit(benchmark::kNanosecond);

// A music library's list at start: 5,000 rows of 18 columns, the texts a
// song without tags beyond title, artist, album and genre has (the others
// set empty, as the view sets every column). Counters: heap held a row
// while the list lives, and the bytes of the row's texts themselves.
void BM_ListRowsFill(benchmark::State& state)
{
    constexpr int kRows = 5000;
    constexpr int kColumns = 18;
    CWndT<QWidget> parent;
    double heapPerRow = 0;
    double textPerRow = 0;
    for (auto _ : state) {
        CListCtrl list;
        list.Create(0, RECT{0, 0, 400, 300}, &parent, 1500);
        for (int column = 0; column < kColumns; ++column)
            list.InsertColumn(column, u"Column");
        const std::size_t before = mallinfo2().uordblks;
        std::size_t textBytes = 0;
        for (int row = 0; row < kRows; ++row) {
            const std::u16string number = QString::number(row).toStdU16String();
            const std::u16string cells[kColumns] = {u"", u"Song " + number, u"Artist " + number.substr(0, 2),
                u"Album " + number.substr(0, 2), u"", u"", u"0", u"", u"", u"Blues", u"", u"", u"", u"",
                u"/music/artist/album/track " + number + u".mp3", u"3:20", u"", u"2023-11-14 22:13"};
            list.InsertItem(row, u"");
            for (int column = 1; column < kColumns; ++column) {
                list.SetItemText(row, column, cells[column].c_str());
                textBytes += cells[column].size() * sizeof(char16_t);
            }
            list.SetItemData(row, static_cast<DWORD_PTR>(row));
        }
        heapPerRow = static_cast<double>(mallinfo2().uordblks - before) / kRows;
        textPerRow = static_cast<double>(textBytes) / kRows;
        list.DestroyWindow();
    }
    state.counters["heap_bytes_a_row"] = heapPerRow;
    state.counters["text_bytes_a_row"] = textPerRow;
}

BENCHMARK(BM_ListRowsFill)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median")
                continue;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_PostMessageThroughPump", 0) == 0)
                g_pumpSeconds = run.GetAdjustedRealTime();
            else if (name.rfind("BM_QtPostEvent", 0) == 0)
                g_postEventSeconds = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    compat::ui::MessagePump::joinCurrentThread();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_postEventSeconds > 0)
        std::printf("pump / postEvent: %.2f\n", g_pumpSeconds / g_postEventSeconds);
    benchmark::Shutdown();
    return 0;
}
