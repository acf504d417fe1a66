/*
 * Checks that flush requests are held per object and run later from the event loop, in one pass,
 * and that a destroyed object's request is dropped.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "platform/RepaintPacer.h"
#include "support/Helpers.h"

using testutil::waitFor;

TEST(RepaintPacer, ViewsThatChangedFlushTogetherOncePerTick) {
    QObject a, b;
    int flushA = 0, flushB = 0, order = 0, seenA = 0, seenB = 0;
    RepaintPacer::request(&a, [&] {
        ++flushA;
        seenA = ++order;
    });
    RepaintPacer::request(&b, [&] {
        ++flushB;
        seenB = ++order;
    });
    RepaintPacer::request(&a, [&] { flushA += 100; });  // merged into the first request
    // Exactly 2 means one flush each. Had the merged callback run as well or instead, 100 would be
    // added and the wait would fail.
    ASSERT_TRUE(waitFor([&] { return flushA + flushB == 2; }));
    EXPECT_EQ(flushA, 1);
    EXPECT_EQ(flushB, 1);
    EXPECT_EQ(seenA, 1);  // in the order they changed, in one pass
    EXPECT_EQ(seenB, 2);

    // After the tick a new change is taken again.
    RepaintPacer::request(&a, [&] { ++flushA; });
    ASSERT_TRUE(waitFor([&] { return flushA == 2; }));
}

TEST(RepaintPacer, AViewClosedBeforeTheTickIsLeftAlone) {
    auto gone = std::make_unique<QObject>();
    QObject stays;
    bool goneFlushed = false, staysFlushed = false;
    RepaintPacer::request(gone.get(), [&] { goneFlushed = true; });
    RepaintPacer::request(&stays, [&] { staysFlushed = true; });
    // Destroyed before any events are processed, so its request is still pending. The other view's
    // flush then proves the tick has passed.
    gone.reset();
    ASSERT_TRUE(waitFor([&] { return staysFlushed; }));
    EXPECT_FALSE(goneFlushed);
}
