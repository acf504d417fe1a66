#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>

#include "platform/EndRequests.h"
#include "support/Helpers.h"

// Each request to end reaches the event loop as its own signal number, and
// the earlier actions are back once the object is gone.
TEST(EndRequests, SignalsArriveOnTheEventLoop) {
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &before), 0);
    {
        EndRequests requests;
        ASSERT_TRUE(requests.isActive());
        QSignalSpy spy(&requests, &EndRequests::endRequested);
        for (int s : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(s);
            spy.clear();
            ASSERT_EQ(raise(s), 0);  // the process lives on
            ASSERT_TRUE(testutil::waitFor([&] { return spy.count() == 1; }));
            EXPECT_EQ(spy.at(0).at(0).toInt(), s);
        }
        // A second object while one is installed does nothing.
        EndRequests second;
        EXPECT_FALSE(second.isActive());
    }
    struct sigaction after = {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
