// The receiver against the simulated analyzer and its line faults: every
// well-formed frame the analyzer sent is taken, in order, and nothing else.
#include <gtest/gtest.h>

#include "acquisition/Acquisition.h"
#include "acquisition/Fakes.h"
#include "core/SharedState.h"
#include "engine/SimHost.h"
#include "platform/Beep.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"

namespace {

// One row of the table below. The fault is a plain function pointer, which a lambda without
// captures converts to, and it edits the options in place.
struct SimCase {
    const char* name;
    orvexsim::DeviceType type;
    void (*fault)(orvexsim::FaultOptions&);
};

// The readings of the frames a receiver must take: seven bytes, five
// digits, the type's marker last.
std::vector<std::int32_t> wellFormed(const QList<QByteArray>& frames, char marker) {
    std::vector<std::int32_t> out;
    for (const QByteArray& f : frames) {
        // The size test comes first so that at(6) stays within the frame. Byte 5 is not compared:
        // with marker 10, "00040" followed by any byte and a line feed still counts.
        if (f.size() != 7 || f.at(6) != marker) continue;
        bool digits = true;
        for (int i = 0; i < 5; ++i) digits = digits && f.at(i) >= '0' && f.at(i) <= '9';
        // Base 10 is the default, so leading zeros do no harm: "00040" gives 40.
        if (digits) out.push_back(f.left(5).toInt());
    }
    return out;
}

TEST(ReceiverWithSimulatedAnalyzer, TakesEveryWellFormedFrameWhateverTheLineDoes) {
    // clang-format off
    const SimCase cases[] = {
        {"clean line, Velt-045M", orvexsim::DeviceType::Velt045M, [](orvexsim::FaultOptions&) {}},
        {"clean line, Orvex-014", orvexsim::DeviceType::Orvex014, [](orvexsim::FaultOptions&) {}},
        {"out of step", orvexsim::DeviceType::Velt045M, [](orvexsim::FaultOptions& f) { f.outOfStep = true; f.every = 7; }},
        {"wrong marker", orvexsim::DeviceType::Orvex014, [](orvexsim::FaultOptions& f) { f.badMarker = true; f.every = 5; }},
        {"non-digits", orvexsim::DeviceType::Velt045M, [](orvexsim::FaultOptions& f) { f.nonDigit = true; f.every = 4; }},
        {"bursts of frames", orvexsim::DeviceType::Orvex014, [](orvexsim::FaultOptions& f) { f.burst = 40; }},
        {"frames split across writes", orvexsim::DeviceType::Velt045M, [](orvexsim::FaultOptions& f) { f.split = true; f.splitAt = 4; f.splitGapMs = 2; }},
    };
    // clang-format on
    testutil::MessageLog log;
    sound::setBeepHook([] {});
    for (const SimCase& c : cases) {
        SCOPED_TRACE(c.name);
        orvexsim::Options o;
        o.type = c.type;
        o.rate = 800;
        o.count = 200;
        o.profile.kind = orvexsim::ProfileKind::Noise;
        o.profile.value = 40;
        o.profile.noise = 30;
        // Applied after the common settings and before the host is built from them, so a row
        // changes only its own fault fields.
        c.fault(o.faults);
        orvexsim::SimHost sim(o);
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();

        // Fresh state and windows for each row: main.values starts empty and can be compared whole
        // with what this row's simulator sent.
        SharedState st;
        FakeGraph main, add;
        FakeValueWindow val;
        FakeComment comment;
        st.MainGraph = &main;
        st.GraphWindows[0] = &add;
        st.ValueWindow = &val;
        st.CommentDialog = &comment;
        // The receiver and wellFormed() both take the marker from here, so the expected readings
        // follow the same rule as the ones taken.
        st.FrameMarker = c.type == orvexsim::DeviceType::Orvex014 ? 10 : 13;
        CommControl port;
        // The port number is ignored. The lambda holds sim by reference, which is sound because
        // sim is declared before port and outlives it.
        port.setDeviceResolver([&](int) { return sim.slavePath(); });
        Acquisition acq(st, port, nullptr);
        QObject::connect(&port, &CommControl::OnComm, &acq, &Acquisition::myComm_OnComm);

        acq.mnuRun_Click();
        ASSERT_TRUE(testutil::waitFor([&] { return sim.framesSent() == 200 && !sim.streaming(); }, 10000));
        // Read only after streaming has ended, when the list is complete. It includes the spoiled
        // frames, hence the filter.
        const std::vector<std::int32_t> expected = wellFormed(sim.sentFrames(), static_cast<char>(st.FrameMarker));
        // The analyzer has stopped: once the port holds nothing more, every
        // byte it sent has been through the receiver.
        ASSERT_TRUE(
            testutil::waitFor([&] { return main.values.size() >= expected.size() && port.InBufferCount() == 0; }, 5000))
            << main.values.size() << " of " << expected.size();
        // The wait above accepts surplus readings; this equality rejects them, along with any
        // change of order.
        EXPECT_EQ(main.values, expected);
        EXPECT_EQ(add.values, expected);
        sim.stop();
    }
    // The hook is shared by the whole process, so it is cleared for the tests that follow.
    sound::setBeepHook(nullptr);
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
