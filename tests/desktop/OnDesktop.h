#pragma once
// The real main window in this test program, on the virtual desktop, fed by
// the simulated analyzer: its controls are read directly while the keys and
// clicks go through the X server as a user's do.
#include <gtest/gtest.h>

#include <QApplication>

#include "desktop/DesktopSession.h"
#include "e2e/MonitoringFixture.h"
#include "service/frmFind.h"

class OnDesktop : public Monitoring {
public:
    // The cases of a table reach the window, the messages and the line.
    using Monitoring::log;
    using Monitoring::sim;
    using Monitoring::w;

    void SetUp() override {
        Monitoring::SetUp();
        start(orvexsim::Options{});
        ASSERT_TRUE(w);
        ASSERT_TRUE(testutil::waitFor([&] { return w->isVisible(); }));
        ASSERT_TRUE(desktop::activate(QString::number(w->winId())));
    }
    // Clicks into a widget, as a user starts typing there, and waits until it
    // has the keyboard.
    bool clickInto(QWidget* target) {
        return desktop::activate(QString::number(target->window()->winId())) && desktop::clickToFocus(target);
    }
    // The finder, shown over the main window with one device in its list
    // (as a scan leaves it), on the simulated analyzer's port.
    frmFind& finder() {
        frmFind& f = w->finder();
        f.setMyComm(&w->comm());
        if (f.cmbDevices()->count() == 0) f.cmbDevices()->addItem(QStringLiteral("000 SN 00000001"));
        f.show();
        testutil::waitFor([&] { return !desktop::waitForWindow(f.windowTitle(), 0, 100).isEmpty(); }, 10000);
        return f;
    }
};
