// Posted messages through the joined loop: 100,000 PostMessage calls to a
// widget's window, dispatched by Qt's event loop through the message pump,
// against 100,000 QCoreApplication::postEvent calls to a plain QObject in the
// same run (the floor). Each iteration posts everything, then runs the loop
// until the last one arrived.
#include "compat/ui/CWnd.h"
#include "compat/ui/MessagePump.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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
