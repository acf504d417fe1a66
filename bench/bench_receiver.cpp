// One reading through the whole path the receiver takes: the frame cut from
// the bytes, both graph windows' append (each at 24000 points per screen,
// plots of 1200 x 500 px), the value window's text and the alarm rule.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>

#include "acquisition/Acquisition.h"
#include "core/SharedState.h"
#include "graph/GraphEngine.h"
#include "graph/frmOscil.h"
#include "platform/Clock.h"
#include "platform/CommControl.h"
#include "platform/PictureBox.h"
#include "views/frmVal.h"

namespace {

struct Path {
    Path() : main(st), add(st) {
        for (frmOscil* w : {&main, &add}) {
            w->cmbScaleX()->setCurrentIndex(0);  // "24000"
            w->cmbScaleY()->setCurrentIndex(9);  // "250"
            w->MyPict()->surface().setSize(QSize(1200, 500));
            w->show();
        }
        val.show();
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
        st.ValueWindow = &val;
        st.Limit1 = 50;
        st.Limit2 = 80;
    }
    SharedState st;
    frmOscil main, add;
    frmVal val;
    CommControl port;
    Acquisition acq{st, port, nullptr};
};

// Readings below the first threshold, a few tenths apart, as a calm day gives.
QByteArray frameFor(int i) {
    const int v = 20 + (i * 7) % 25;
    return QByteArray::number(v).rightJustified(5, '0') + "\n\r";
}

void BM_ReadingThroughTheWholePath(benchmark::State& s) {
    Path p;
    QList<QByteArray> frames;
    for (int i = 0; i < 1000; ++i) frames << frameFor(i);
    int i = 0;
    for (auto _ : s) {
        p.acq.receive(frames[i]);
        if (++i == frames.size()) i = 0;
    }
    s.SetItemsProcessed(s.iterations());
    s.counters["scrolls incl."] = benchmark::Counter(double(s.iterations()) / 4800.0);
}
BENCHMARK(BM_ReadingThroughTheWholePath);

// The same with the event loop running between deliveries, as in the
// program: the plots' and the value window's repaints are included, once
// per event-loop pass however many readings came.
void BM_ReadingsWithRepaints(benchmark::State& s) {
    Path p;
    int i = 0;
    const int perPass = static_cast<int>(s.range(0));
    for (auto _ : s) {
        for (int k = 0; k < perPass; ++k) p.acq.receive(frameFor(i++));
        QCoreApplication::processEvents();
    }
    s.SetItemsProcessed(s.iterations() * perPass);
}
BENCHMARK(BM_ReadingsWithRepaints)->Arg(1)->Arg(16);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    Clock::pinLocalZone();  // as the program does
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
