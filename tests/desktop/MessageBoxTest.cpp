// Every message box is seen: it opens above the window that raised it and
// above every other window of the program, the topmost ones included, as
// the window manager stacks them; it takes the keyboard from the window
// whose action raised it, never from the alarm comment the user is typing;
// and the alarm's comment dialog takes typing whatever else is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include "acquisition/Acquisition.h"
#include "desktop/DesktopSession.h"
#include "e2e/MonitoringFixture.h"
#include "link/ServiceInput.h"
#include "network/NetworkSettings.h"
#include "platform/MessageBox.h"
#include "recording/Recorder.h"
#include "service/ServiceController.h"
#include "service/frmCUST.h"
#include "service/frmCalib.h"
#include "service/frmFind.h"
#include "ui/frmAlarm.h"
#include "ui/frmCOM.h"
#include "ui/frmComment.h"
#include "ui/frmNetwork.h"

namespace {

// The client windows as the window manager stacks them, bottom first.
QList<qulonglong> stacking() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop::display());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    p.waitForFinished(10000);
    QList<qulonglong> out;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const auto& m : hex.globalMatch(QString::fromLatin1(p.readAllStandardOutput())))
        out << m.captured().toULongLong(nullptr, 16);
    return out;
}

// Our windows the window manager stacks, bottom first, by title.
QString stackText() {
    QStringList names;
    for (qulonglong id : stacking())
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->internalWinId() == id)
                names << (t->windowTitle().trimmed().isEmpty() ? t->objectName() : t->windowTitle());
    return names.join(QLatin1String(" < "));
}

// The box is above every other shown window of the program (other boxes
// aside: a full disk fails the daily log too, with a box of its own).
bool onTop(QWidget* box) {
    const QList<qulonglong> order = stacking();
    const int at = order.indexOf(box->internalWinId());
    if (at < 0) return false;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != box && !qobject_cast<QMessageBox*>(t) && t->isVisible() && t->internalWinId() &&
            order.indexOf(t->internalWinId()) > at)
            return false;
    return true;
}

QMessageBox* shownBox(const QString& text) {
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible() && b->text().startsWith(text)) return b;
    return nullptr;
}

// The disk is full for this process while it lives: no file grows any
// more (the write fails as on a full disk, and no signal ends the process).
class DiskFull {
public:
    DiskFull() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = saved_;
        tiny.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    sighandler_t old_ = nullptr;
};

QString winOf(QWidget* w) { return QString::number(w->window()->winId()); }

class MessageBoxes : public Monitoring {
protected:
    void SetUp() override {
        Monitoring::SetUp();
        start(orvexsim::Options{});
        ASSERT_TRUE(w);
        msgbox::installRecorder(nullptr);  // the real boxes
        ASSERT_TRUE(testutil::waitFor([&] { return w->isVisible(); }));
        ASSERT_TRUE(desktop::activate(winOf(w.get())));
    }
    void TearDown() override {
        msgbox::installRecorder(nullptr);  // closes what is left open
        Monitoring::TearDown();
    }
    bool clickInto(QWidget* target) { return desktop::activate(winOf(target)) && desktop::clickToFocus(target); }
    bool shown(QWidget* window) {
        return testutil::waitFor([&] {
            return window->isVisible() && !stacking().isEmpty() && stacking().contains(window->internalWinId());
        });
    }
    // A reading frame of the device type chosen.
    void reading(int v) {
        const char marker = char(st.FrameMarker);
        w->acquisition().receive(QByteArray::number(v).rightJustified(5, '0') + (marker == '\n' ? '\r' : '\n') +
                                 marker);
    }
    // The box with that text opens above all, takes the keyboard, and the
    // user's Return closes it.
    void expectSeenAndAnswered(const QString& text) {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(testutil::waitFor([&] {
            box = shownBox(text);
            return box && onTop(box);
        })) << text.toStdString()
            << ": " << (box ? "" : "no box; ") << stackText().toStdString();
        ASSERT_TRUE(testutil::waitFor([&] { return QApplication::activeWindow() == box; }))
            << text.toStdString() << " has not the keyboard";
        ASSERT_TRUE(desktop::press(QStringLiteral("Return")));
        EXPECT_TRUE(testutil::waitFor([&] { return !shownBox(text); })) << text.toStdString();
    }
};

TEST_F(MessageBoxes, AboveSetAlarm) {
    w->mnuAlarm_Click();
    frmAlarm* a = w->alarmDialog();
    ASSERT_TRUE(shown(a));
    auto* second = a->findChild<QLineEdit*>(QStringLiteral("txtAlarm2"));
    ASSERT_TRUE(clickInto(second));
    ASSERT_TRUE(desktop::press({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("Return")}));
    expectSeenAndAnswered(QStringLiteral("Fill Limit 2 Value"));
    // And once answered, the next one shows again.
    ASSERT_TRUE(clickInto(second));
    ASSERT_TRUE(desktop::press(QStringLiteral("Return")));
    expectSeenAndAnswered(QStringLiteral("Fill Limit 2 Value"));
}

// The calibration and customer-ID dialogs wait in a loop of their own: the
// user's part runs inside it, as the user meets the dialog.
TEST_F(MessageBoxes, AboveTheServiceDialogsThatHoldTheMainWindow) {
    frmCalib* calib = w->service().calibDialog();
    frmCUST* cust = w->service().custForm();
    struct Case {
        const char* name;
        QDialog* dialog;
        const char* field;
        QStringList keys;  // with the bad text on the clipboard
        std::function<void()> run;
    };
    const Case cases[] = {
        {"CALIBR", calib, "txtConc", {QStringLiteral("a")}, [&] { calib->runModal(); }},
        // An ID is Latin-1: a pasted euro sign is not.
        {"SET CUST", cust, "txtCUSTN", {QStringLiteral("ctrl+v")}, [&] { cust->showForWriting(); }},
    };
    QApplication::clipboard()->setText(QStringLiteral("12\u20ac"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        QTimer::singleShot(0, c.dialog, [&] {
            ran = true;
            [&] {
                ASSERT_TRUE(shown(c.dialog));
                ASSERT_TRUE(clickInto(c.dialog->findChild<QLineEdit*>(QLatin1String(c.field))));
                ASSERT_TRUE(desktop::press(c.keys));
                expectSeenAndAnswered(svcinput::BadData);
                // Answered, the keyboard is back in the dialog.
                EXPECT_TRUE(testutil::waitFor([&] { return QApplication::activeWindow() == c.dialog; }));
            }();
            c.dialog->reject();
        });
        c.run();
        EXPECT_TRUE(ran);
    }
}

TEST_F(MessageBoxes, AboveSettings) {
    // Ports 1 and 3 name no device: moving the port either way fails.
    QFile ini(st.IniFile);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("[COMPORTS]\n", "[COMPORTS]\nCOM1=/nonexistent/tty1\nCOM3=/nonexistent/tty3\n");
    ASSERT_TRUE(testutil::writeBytes(st.IniFile, text));
    // The port is open, acquisition off: while it runs a port change does not
    // fail but goes on retrying the new port, with no box.
    w->comm().setPortOpen(true);
    ASSERT_TRUE(w->comm().PortOpen());
    w->mnuSetCom_Click();
    frmCOM* s = w->portDialog();
    ASSERT_TRUE(shown(s));
    ASSERT_TRUE(desktop::activate(winOf(s)));
    // A click on the scroll bar's top arrow.
    auto* scr = s->findChild<QScrollBar*>(QStringLiteral("scrCom"));
    ASSERT_NE(scr, nullptr);
    const QPoint p = scr->mapTo(s, QPoint(scr->width() / 2, 4));
    desktop::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), winOf(s), QString::number(p.x()),
                      QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
    expectSeenAndAnswered(QStringLiteral("scrCom_Change Error"));
}

TEST_F(MessageBoxes, AboveTheFinder) {
    frmFind& f = w->finder();
    f.setMyComm(&w->comm());
    f.show();
    ASSERT_TRUE(shown(&f));
    ASSERT_TRUE(clickInto(f.cmbDevices()));
    ASSERT_TRUE(desktop::typeText(QStringLiteral("x")));
    expectSeenAndAnswered(QStringLiteral("You can select UNDO by right mouse Button"));
}

TEST_F(MessageBoxes, AWriteErrorStaysAboveTheAlarmAndLeavesItsCommentTheKeyboard) {
    trigger("mnuRunSaving");
    ASSERT_TRUE(testutil::waitFor([&] { return w->recorder().isRecording(); }));
    DiskFull full;
    reading(20);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(testutil::waitFor([&] { return (box = shownBox(QStringLiteral("WriteToFile Error"))); }));
    // The alarm comes up after it; the box stays above the alarm's dialog.
    reading(90);
    frmComment* c = w->commentDialog();
    ASSERT_TRUE(shown(c));
    ASSERT_TRUE(testutil::waitFor([&] { return onTop(box); })) << stackText().toStdString();
    // The operator types the comment; a further failure keeps the box above
    // and the keyboard in the comment.
    auto* text1 = c->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_TRUE(clickInto(text1));
    ASSERT_TRUE(testutil::waitFor([&] { return onTop(box); })) << stackText().toStdString();
    ASSERT_TRUE(desktop::typeText(QStringLiteral("gas")));
    reading(95);
    ASSERT_TRUE(desktop::typeText(QStringLiteral(" leak")));
    EXPECT_EQ(text1->toPlainText(), QStringLiteral("gas leak"));
    EXPECT_TRUE(onTop(box)) << stackText().toStdString();
}

TEST_F(MessageBoxes, TheAlarmTakesTypingAndOkWhileAboutIsOpen) {
    w->mnuAbout_Click();
    QWidget* about = nullptr;
    ASSERT_TRUE(testutil::waitFor([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("frmAbout") && t->isVisible()) about = t;
        return about != nullptr;
    }));
    ASSERT_TRUE(shown(about));
    reading(90);
    frmComment* c = w->commentDialog();
    ASSERT_TRUE(shown(c));
    auto* text1 = c->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_TRUE(clickInto(text1));
    ASSERT_TRUE(desktop::typeText(QStringLiteral("checked the valve")));
    EXPECT_EQ(text1->toPlainText(), QStringLiteral("checked the valve"));
    // Tab to OK, Return presses it.
    ASSERT_TRUE(desktop::press({QStringLiteral("Tab"), QStringLiteral("Return")}));
    EXPECT_TRUE(testutil::waitFor([&] { return !c->isVisible(); }));
    EXPECT_FALSE(st.Alarm1Shown);
    EXPECT_TRUE(about->isVisible());
}

// What OK of Set -> Network refuses is said above the dialog, and once
// answered the keyboard is in the box to mend, its text selected.
TEST_F(MessageBoxes, AboveTheNetworkDialogAndBackInTheBoxToMend) {
    const QString pw = dir.filePath(QStringLiteral("mqtt.pw"));
    ASSERT_TRUE(testutil::writeBytes(pw, "not-shown\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(pw).constData(), 0640), 0);
    QString password, why;
    ASSERT_FALSE(network::readPasswordFile(pw, password, why));
    w->mnuSetNetwork_Click();
    frmNetwork* d = w->findChild<frmNetwork*>();
    ASSERT_TRUE(d && shown(d));
    ASSERT_TRUE(desktop::activate(winOf(d)));
    auto* publish = d->findChild<QCheckBox*>(QStringLiteral("chkPublish"));
    auto* broker = d->findChild<QLineEdit*>(QStringLiteral("txtBroker"));
    ASSERT_TRUE(clickInto(publish));
    ASSERT_TRUE(testutil::waitFor([&] { return publish->isChecked(); }));
    auto backIn = [&](QLineEdit* box) {
        return testutil::waitFor([&] {
            return QApplication::activeWindow() == d && QApplication::focusWidget() == box &&
                   box->selectedText() == box->text();
        });
    };

    ASSERT_TRUE(clickInto(broker));
    ASSERT_TRUE(desktop::press({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("Return")}));
    expectSeenAndAnswered(QStringLiteral("Network: no broker given"));
    EXPECT_TRUE(backIn(broker));
    ASSERT_TRUE(desktop::typeText(QStringLiteral("tcp://127.0.0.1:1883")));

    ASSERT_TRUE(desktop::press(QStringLiteral("alt+w")));
    ASSERT_TRUE(desktop::typeText(pw));
    ASSERT_TRUE(desktop::press(QStringLiteral("Return")));
    expectSeenAndAnswered(why);
    EXPECT_TRUE(backIn(d->findChild<QLineEdit*>(QStringLiteral("txtPasswordFile"))));
    EXPECT_EQ(broker->text(), QStringLiteral("tcp://127.0.0.1:1883"));
    d->reject();
}

}  // namespace
