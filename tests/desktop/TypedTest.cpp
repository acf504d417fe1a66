// What is typed is what is taken: each case types into a box of the real
// main window on the virtual desktop, key by key, and checks what the
// program took.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "desktop/DesktopSession.h"
#include "e2e/MonitoringFixture.h"
#include "graph/frmOscil.h"

namespace {

class Typed : public Monitoring {
protected:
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
        desktop::click(target);
        return testutil::waitFor([&] {
            QWidget* f = QApplication::focusWidget();
            return f && (f == target || target->isAncestorOf(f));
        });
    }
};

TEST_F(Typed, GraphWindowYBoxTakesTheTypedValue) {
    frmOscil* g = w->graphWindow();
    QComboBox* y = g->cmbScaleY();
    ASSERT_TRUE(clickInto(y));
    ASSERT_TRUE(desktop::press(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(desktop::typeText(QStringLiteral("250")));
    ASSERT_TRUE(desktop::press(QStringLiteral("Return")));
    EXPECT_EQ(y->currentText(), QStringLiteral("250"));
    EXPECT_EQ(g->engine().PlotTop(), 250);
}

}  // namespace
