// Graph engine figures: the append, the full redraw and the scroll of a
// 1200 x 500 px plot at 24000 points per screen (the largest X scale).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <memory>
#include <random>

#include "core/SharedState.h"
#include "graph/GraphEngine.h"
#include "graph/frmOscil.h"
#include "platform/Clock.h"
#include "platform/PictureBox.h"

namespace {

constexpr int kPoints = 24000;
const QSize kPlot(1200, 500);

// A graph window at 24000 points per screen, full scale 10000, its plot
// 1200 x 500 px, holding a full screen of noisy readings around 500 ppm.
struct Window {
    explicit Window(SharedState& st) : w(st) {
        w.cmbScaleX()->setCurrentIndex(0);  // "24000"
        w.cmbScaleY()->setCurrentIndex(4);  // "10000"
        w.MyPict()->surface().setSize(kPlot);
        fill();
    }
    void fill() {
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(5000, 800);
        auto& d = w.engine().abData();
        for (int j = 0; j < kPoints; ++j) d[std::size_t(j) * GraphEngine::kRows] = int(noise(rng));
    }
    GraphEngine& g() { return w.engine(); }
    frmOscil w;
};

void BM_AppendOnTwoWindows(benchmark::State& s) {
    SharedState st;
    Window a(st), b(st);
    a.w.show();
    b.w.show();
    std::int32_t v = 4000;
    for (auto _ : s) {
        // Stay clear of the right edge: this measures the plain append.
        if (a.g().curPoint() >= kPoints - 1) {
            a.g().setCurPoint(1);
            b.g().setCurPoint(1);
        }
        v = 4000 + (v * 7 + 13) % 2000;
        st.LastValueText[0] = QString::number(v);
        a.w.setCurValue(v);
        a.w.SetNewPointA();
        b.w.setCurValue(v);
        b.w.SetNewPointA();
    }
    s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_AppendOnTwoWindows);

void BM_ShowArray24000(benchmark::State& s) {
    SharedState st;
    Window a(st);
    for (auto _ : s) {
        a.g().ReInitPict();
        benchmark::DoNotOptimize(a.g().showArray(kPoints));
    }
    s.SetItemsProcessed(s.iterations() * kPoints);
}
BENCHMARK(BM_ShowArray24000)->Unit(benchmark::kMillisecond);

void BM_ShowArray24000NoFrame(benchmark::State& s) {
    SharedState st;
    Window a(st);
    for (auto _ : s) benchmark::DoNotOptimize(a.g().showArray(kPoints));
    s.SetItemsProcessed(s.iterations() * kPoints);
}
BENCHMARK(BM_ShowArray24000NoFrame)->Unit(benchmark::kMillisecond);

// The append that reaches the right edge: frame, shift, redraw of 19200
// points, the new segment.
void BM_Scroll24000(benchmark::State& s) {
    SharedState st;
    Window a(st);
    st.LastValueText[0] = QStringLiteral("05000");
    for (auto _ : s) {
        s.PauseTiming();
        a.fill();
        a.g().setCurPoint(kPoints);
        s.ResumeTiming();
        a.w.SetNewPointA();
    }
}
BENCHMARK(BM_Scroll24000)->Unit(benchmark::kMillisecond);

// The buffers a window holds beyond its image, from their sizes.
void BM_WindowMemory24000(benchmark::State& s) {
    SharedState st;
    Window a(st);
    const double table = double(a.g().abData().size() * sizeof(std::int32_t));
    const double stamps = double(a.g().abTime().size() * sizeof(qint64));
    for (auto _ : s) benchmark::DoNotOptimize(a.g().abData().data());
    s.counters["table_bytes"] = table;
    s.counters["stamps_bytes"] = stamps;
    s.counters["steady_bytes"] = table + stamps;
    // During a scroll the shift holds a scratch copy of the buffer it shifts.
    s.counters["scroll_peak_bytes"] = table + stamps + table;
    // During a full redraw: one point and one pixel line per column.
    s.counters["redraw_scratch_bytes"] = double(kPoints * (sizeof(QPointF) + sizeof(QLine)));
}
BENCHMARK(BM_WindowMemory24000)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Clock::pinLocalZone();  // as the program does
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
