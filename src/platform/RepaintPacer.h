#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

// One clock for every live view that repaints as readings arrive. Views
// that changed hand in their update at the next tick, so the plots (and
// whatever else shares a top-level window) go to the screen in one paint
// and one flush instead of one each at their own times.
class RepaintPacer {
public:
    // Longest-standing change waits at most this long; ticks are at least
    // this far apart.
    static constexpr int kPeriodMs = 40;

    // Calls `flush` at the next tick unless `owner` is gone by then. A
    // second request from the same owner before the tick is merged.
    static void request(QObject* owner, std::function<void()> flush);

private:
    RepaintPacer();
    static RepaintPacer& instance();
    void tick();

    struct Pending {
        QPointer<QObject> owner;
        std::function<void()> flush;
    };
    QTimer timer_;
    QElapsedTimer sinceTick_;
    std::vector<Pending> pending_;
};
