/*
 * Wires a ServiceController to a port whose device is a simulated analyzer, so that tests can give
 * service commands and check both ends. The constructor starts the simulator, prepares the shared
 * state and attaches the two zero boxes. A test then calls the controller, takes the bytes that
 * went out from lineShows, and finds the status texts and box contents in the members.
 */
#pragma once
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>

#include "core/SharedState.h"
#include "engine/SimHost.h"
#include "link/orvex_cmnd.h"
#include "platform/CommControl.h"
#include "service/ServiceController.h"
#include "support/Helpers.h"

class StatusRecorder : public StatusLineApi {
public:
    void setStatusText(const QString& text) override {
        last = text;
        texts << text;
    }
    QString last;
    QStringList texts;
};

// The service controller on a port to a simulated analyzer, with the two
// zero boxes as real line edits.
struct ServiceBench {
    explicit ServiceBench(orvexsim::Options o, Recorder* recorder = nullptr, Acquisition* acq = nullptr)
        : sim(std::move(o)) {
        EXPECT_TRUE(sim.start()) << sim.errorString().toStdString();
        path = sim.slavePath();
        // Any port number leads to the simulator. The lambda holds this, so a bench must stay
        // where it was built.
        port.setDeviceResolver([this](int) { return path; });
        orvex::InitCommands(state);
        state.StatusLine = &status;
        txtZ.setObjectName(QStringLiteral("txtZ"));
        txtZ.setText(QStringLiteral("0"));
        lblToZ.setObjectName(QStringLiteral("lblToZ"));
        lblToZ.setText(QStringLiteral("?"));
        controller = std::make_unique<ServiceController>(state, port, recorder, acq, nullptr);
        controller->attachZeroBoxes(&txtZ, &lblToZ);
        svc::Timing& t = controller->commands().timing();
        t.pauseMs = 100;
        t.custReplyMs = 400;
    }

    // What the analyzer received since the last call, once `expected` has
    // come (or the limit has passed).
    QByteArray lineShows(const QByteArray& expected) {
        testutil::waitFor([&] { return sim.bytesReceived().size() >= expected.size(); }, 2000);
        const QByteArray got = sim.bytesReceived();
        sim.clearReceived();
        return got;
    }

    std::int32_t zColor() const { return txtZ.property("backColor").toInt(); }

    orvexsim::SimHost sim;
    QString path;
    CommControl port;
    SharedState state;
    StatusRecorder status;
    QLineEdit txtZ;
    QLineEdit lblToZ;
    // Declared last, so it is destroyed first, while the port, the state and the boxes it was
    // given still exist.
    std::unique_ptr<ServiceController> controller;
};
