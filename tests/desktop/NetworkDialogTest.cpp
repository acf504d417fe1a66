// Set -> Network as a user meets it: opened from the menu by keyboard, filled
// in by typing and Tab, closed with Return or Escape; what was typed is what
// the boxes hold and, after OK, what the settings file holds. "Test" against
// a real broker says what happened; the password never shows and never
// reaches the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "desktop/OnDesktop.h"
#include "network/BrokerRig.h"
#include "network/NetworkSettings.h"
#include "platform/Profile.h"
#include "ui/Accessibility.h"
#include "ui/frmNetwork.h"

namespace {

const char* const kPassword = "s3cret-Pa55";

class NetworkDialog : public OnDesktop {
protected:
    void SetUp() override {
        // Publishing switched on by a case queues on disk: in the test's
        // folder, never in the home of whoever runs the tests.
        savedDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
        OnDesktop::SetUp();
        passwordFile = dir.filePath(QStringLiteral("mqtt.pw"));
        ASSERT_TRUE(testutil::writeBytes(passwordFile, QByteArray(kPassword) + "\n"));
        ASSERT_EQ(::chmod(QFile::encodeName(passwordFile).constData(), 0600), 0);
    }
    void TearDown() override {
        OnDesktop::TearDown();
        if (savedDataHome_.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", savedDataHome_);
    }

    // Set -> Network from the main window's menu by its mnemonics; the
    // dialog once it is shown and has the keyboard.
    frmNetwork* open() {
        if (!desktop::menu(QString::number(w->winId()), QCoreApplication::applicationPid(), QStringLiteral("e"),
                           QStringLiteral("n")))
            return nullptr;
        frmNetwork* d = nullptr;
        testutil::waitFor([&] {
            // A dialog closed before waits hidden for its deletion.
            for (frmNetwork* f : w->findChildren<frmNetwork*>())
                if (f->isVisible()) d = f;
            return d && QApplication::activeWindow() == d && QApplication::focusWidget();
        });
        dialog = d;
        return d;
    }
    template <class T>
    T* box(const char* name) const {
        return dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    static std::string focusName() {
        const QWidget* f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : "(none)";
    }
    bool closed() const {
        return testutil::waitFor([&] { return !dialog || !dialog->isVisible(); });
    }
    QString setting(const char* key) const {
        return profile::ReadIniValue(st.IniFile, QStringLiteral("NETWORK"), QLatin1String(key));
    }
    // Every text the dialog shows or tells a screen reader.
    QStringList shownTexts() const {
        QStringList out{dialog->windowTitle()};
        for (QWidget* c : dialog->findChildren<QWidget*>()) {
            out << c->accessibleName() << c->accessibleDescription() << c->toolTip();
            if (auto* e = qobject_cast<QLineEdit*>(c)) out << e->text() << e->placeholderText();
            if (auto* l = qobject_cast<QLabel*>(c)) out << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(c)) out << b->text();
        }
        return out;
    }

    QString passwordFile;
    QPointer<frmNetwork> dialog;

private:
    QByteArray savedDataHome_;
};

// The boxes a user fills in, top to bottom, and what is typed into each.
struct Field {
    const char* box;
    const char* key;
    QString typed;
};

TEST_F(NetworkDialog, TabWalksTheBoxesInOrderAndWhatIsTypedIsWhatIsStored) {
    ASSERT_TRUE(open());
    // Nobody listens there: publishing, switched on by OK, only waits.
    const QString broker = QStringLiteral("tcp://127.0.0.1:%1").arg(testutil::freePort());
    const std::vector<Field> fields = {
        {"txtBroker", "Broker", broker},
        {"txtStation", "Station", QStringLiteral("Nord-Ost 3")},
        {"txtDevice", "Device", QStringLiteral("ttyUSB1")},
        {"txtUser", "User", QStringLiteral("ops.station@site-4")},
        {"txtPasswordFile", "PasswordFile", passwordFile},
        {"txtCAFile", "CAFile", dir.filePath(QStringLiteral("ca.pem"))},
        {"txtQueueMB", "QueueMB", QStringLiteral("250")},
    };
    EXPECT_EQ(focusName(), "chkPublish");
    ASSERT_TRUE(desktop::press(QStringLiteral("space")));
    EXPECT_TRUE(box<QCheckBox>("chkPublish")->isChecked());
    for (const Field& f : fields) {
        SCOPED_TRACE(f.box);
        ASSERT_TRUE(desktop::press(QStringLiteral("Tab")));
        ASSERT_EQ(focusName(), f.box);
        // Tab selects what the box held: typing replaces it.
        ASSERT_TRUE(desktop::typeText(f.typed));
        if (auto* e = box<QLineEdit>(f.box)) EXPECT_EQ(e->text().toStdString(), f.typed.toStdString());
        else EXPECT_EQ(box<QSpinBox>(f.box)->text().toStdString(), f.typed.toStdString());
    }

    // On from the last box through the buttons and round to the first; the
    // walk is the dialog's top-to-bottom, left-to-right order, both ways.
    QStringList walk{QStringLiteral("chkPublish")};
    for (const Field& f : fields) walk << QLatin1String(f.box);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(desktop::press(QStringLiteral("Tab")));
        walk << QString::fromStdString(focusName());
    }
    EXPECT_EQ(walk.mid(walk.size() - 4), (QStringList{QStringLiteral("cmdTest"), QStringLiteral("cmdOK"),
                                                      QStringLiteral("cmdCancel"), QStringLiteral("chkPublish")}));
    QList<QWidget*> visual;
    for (QWidget* c : dialog->findChildren<QWidget*>())
        if (c->isVisible() && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy()) visual << c;
    std::sort(visual.begin(), visual.end(), [&](QWidget* a, QWidget* b) {
        const QRect ra(a->mapTo(dialog, QPoint()), a->size()), rb(b->mapTo(dialog, QPoint()), b->size());
        // One row when they overlap up and down.
        if (ra.bottom() >= rb.top() && rb.bottom() >= ra.top()) return ra.left() < rb.left();
        return ra.top() < rb.top();
    });
    QStringList visualNames;
    for (QWidget* c : visual) visualNames << c->objectName();
    EXPECT_EQ(walk.mid(0, walk.size() - 1).join(QLatin1Char(' ')).toStdString(),
              visualNames.join(QLatin1Char(' ')).toStdString());
    QStringList back{QStringLiteral("chkPublish")};
    for (int i = 0; i < walk.size() - 1; ++i) {
        ASSERT_TRUE(desktop::press(QStringLiteral("shift+Tab")));
        back.prepend(QString::fromStdString(focusName()));
    }
    EXPECT_EQ(back.join(QLatin1Char(' ')).toStdString(),
              (walk.mid(0, walk.size() - 1) << QStringLiteral("chkPublish")).join(QLatin1Char(' ')).toStdString());

    // Return in a box is the dialog's OK.
    ASSERT_TRUE(desktop::press(QStringLiteral("Tab")));
    ASSERT_EQ(focusName(), "txtBroker");
    ASSERT_TRUE(desktop::press(QStringLiteral("Return")));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(log.messages.empty()) << log.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(setting("Publish"), QStringLiteral("1"));
    for (const Field& f : fields) EXPECT_EQ(setting(f.key).toStdString(), f.typed.toStdString()) << f.key;
    EXPECT_FALSE(testutil::readBytes(st.IniFile).contains(kPassword));
}

// Escape, and Return on the focused Cancel, close the dialog and write
// nothing.
TEST_F(NetworkDialog, EscapeAndCancelWriteNothing) {
    for (const QStringList& keys :
         {QStringList{QStringLiteral("Escape")}, QStringList{QStringLiteral("shift+Tab"), QStringLiteral("Return")}}) {
        SCOPED_TRACE(keys.join(QLatin1Char(' ')).toStdString());
        const QByteArray before = testutil::readBytes(st.IniFile);
        ASSERT_TRUE(open());
        ASSERT_TRUE(desktop::press({QStringLiteral("space"), QStringLiteral("Tab")}));
        ASSERT_TRUE(desktop::typeText(QStringLiteral("tcp://elsewhere:1883")));
        // Shift+Tab from the first box is the last button.
        ASSERT_TRUE(desktop::press(QStringLiteral("shift+Tab")));
        ASSERT_TRUE(desktop::press(keys));
        ASSERT_TRUE(closed());
        EXPECT_EQ(testutil::readBytes(st.IniFile), before);
    }
}

// Each box has a label whose mnemonic reaches it and which names it to a
// screen reader.
TEST_F(NetworkDialog, EachBoxIsNamedByItsLabelAndReachedByItsMnemonic) {
    ASSERT_TRUE(open());
    const struct {
        const char* box;
        const char* chord;
        const char* name;
    } boxes[] = {
        {"txtBroker", "alt+b", "Broker"},
        {"txtStation", "alt+s", "Station"},
        {"txtDevice", "alt+d", "Device"},
        {"txtUser", "alt+u", "User"},
        {"txtPasswordFile", "alt+w", "Password file"},
        {"txtCAFile", "alt+c", "CA file"},
        {"txtQueueMB", "alt+q", "Queue on disk (MB)"},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        QWidget* target = box<QWidget>(b.box);
        ASSERT_NE(target, nullptr);
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == target; });
        ASSERT_NE(label, labels.end());
        EXPECT_TRUE((*label)->isVisible());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(target)->text(QAccessible::Name), QLatin1String(b.name));
        ASSERT_TRUE(desktop::press(QLatin1String(b.chord)));
        EXPECT_EQ(focusName(), b.box);
    }
    // The check box is its own label.
    ASSERT_TRUE(desktop::press(QStringLiteral("alt+p")));
    EXPECT_EQ(focusName(), "chkPublish");
    // A button's mnemonic clicks it a moment later, as it shows the press.
    EXPECT_TRUE(testutil::waitFor([&] { return box<QCheckBox>("chkPublish")->isChecked(); }));
}

// Nothing of the dialog is squeezed or cut off: every box at its full
// height, the test result's lines all shown, the buttons below it.
void expectAllShown(QWidget* dialog) {
    for (QWidget* c : dialog->findChildren<QWidget*>()) {
        if (!c->isVisible() || c->parentWidget() != dialog) continue;
        const int need = c->hasHeightForWidth() ? c->heightForWidth(c->width()) : c->sizeHint().height();
        auto* label = qobject_cast<QLabel*>(c);
        EXPECT_GE(c->height(), need) << c->objectName().toStdString() << " "
                                     << (label ? label->text().toStdString() : std::string());
        EXPECT_TRUE(dialog->rect().contains(c->geometry())) << c->objectName().toStdString();
    }
}

// "Test" against a port where nobody listens, then (the address mended) a
// real broker that wants a user and a password, then with a password file
// others can read.
TEST_F(NetworkDialog, TestSaysWhatHappenedAndThePasswordNeverShows) {
    rig::Broker broker(dir.path());
    ASSERT_TRUE(broker.addUser(QStringLiteral("station"), QString::fromLatin1(kPassword)));
    ASSERT_TRUE(broker.start());
    // A name long enough that the refusal below takes several lines.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("secrets")));
    const QString pw = dir.filePath(QStringLiteral("secrets/password-of-this-station-for-the-broker.txt"));
    ASSERT_TRUE(QFile::rename(passwordFile, pw));
    ASSERT_TRUE(open());
    auto* result = box<QLabel>("lblTest");
    ASSERT_NE(result, nullptr);
    // What a screen reader hears of the result.
    auto* heard = w->findChild<a11y::Announcer*>();
    ASSERT_NE(heard, nullptr);
    auto fill = [&](const char* mnemonic, const QString& text) {
        return desktop::press(QLatin1String(mnemonic)) && desktop::typeText(text);
    };
    ASSERT_TRUE(fill("alt+u", QStringLiteral("station")));
    ASSERT_TRUE(fill("alt+w", pw));
    const QString closedPort = QStringLiteral("tcp://127.0.0.1:%1").arg(testutil::freePort());
    ASSERT_TRUE(fill("alt+b", closedPort));
    ASSERT_TRUE(desktop::press(QStringLiteral("alt+t")));
    EXPECT_TRUE(testutil::waitFor(
        [&] { return result->text().startsWith(QStringLiteral("Could not connect to ") + closedPort); }, 20000))
        << result->text().toStdString();
    EXPECT_TRUE(testutil::waitFor([&] { return heard->text() == result->text(); })) << heard->text().toStdString();
    EXPECT_EQ(focusName(), "txtBroker");

    // The box's mnemonic again, while the box has the keyboard: what is
    // typed replaces the address.
    ASSERT_TRUE(fill("alt+b", broker.url()));
    EXPECT_EQ(box<QLineEdit>("txtBroker")->text().toStdString(), broker.url().toStdString());
    ASSERT_TRUE(desktop::press(QStringLiteral("alt+t")));
    EXPECT_TRUE(
        testutil::waitFor([&] { return result->text() == QStringLiteral("Connected to ") + broker.url(); }, 20000))
        << result->text().toStdString();
    EXPECT_TRUE(testutil::waitFor([&] { return heard->text() == result->text(); })) << heard->text().toStdString();
    for (const QString& t : shownTexts()) EXPECT_FALSE(t.contains(QLatin1String(kPassword))) << t.toStdString();

    // The group may read it: refused with the reason, by Test and by OK.
    ASSERT_EQ(::chmod(QFile::encodeName(pw).constData(), 0640), 0);
    QString password, why;
    ASSERT_FALSE(network::readPasswordFile(pw, password, why));
    ASSERT_TRUE(desktop::press(QStringLiteral("alt+t")));
    EXPECT_TRUE(testutil::waitFor([&] { return result->text() == why; }, 20000)) << result->text().toStdString();
    EXPECT_TRUE(testutil::waitFor([&] { return result->height() >= result->heightForWidth(result->width()); }));
    expectAllShown(dialog);
    const QByteArray before = testutil::readBytes(st.IniFile);
    ASSERT_TRUE(desktop::press(QStringLiteral("alt+p")));
    ASSERT_TRUE(testutil::waitFor([&] { return box<QCheckBox>("chkPublish")->isChecked(); }));
    ASSERT_TRUE(desktop::press(QStringLiteral("alt+k")));
    EXPECT_TRUE(testutil::waitFor([&] { return log.texts().contains(why); })) << log.texts().join('\n').toStdString();
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(focusName(), "txtPasswordFile");
    EXPECT_EQ(testutil::readBytes(st.IniFile), before);
    for (const QString& t : shownTexts()) EXPECT_FALSE(t.contains(QLatin1String(kPassword))) << t.toStdString();
}

// What the settings file cannot keep as typed is refused, not cut or
// changed: a path longer than the 127 characters it reads back, a name in
// quotes (it reads back without them).
TEST_F(NetworkDialog, WhatTheSettingsFileWouldChangeIsRefused) {
    const struct {
        const char* mnemonic;
        const char* box;
        QString typed;
        const char* message;
    } cases[] = {
        {"alt+c", "txtCAFile",
         QStringLiteral("/srv/nivaro/stations/north-east-3/certificates/") + QString(80, QLatin1Char('c')) +
             QStringLiteral(".pem"),
         "Network: CA file: longer than the 127 characters the settings file keeps (fewer with accented letters)"},
        {"alt+s", "txtStation", QStringLiteral("\"north\""),
         "Network: Station: the settings file takes the quotes around it off"},
    };
    ASSERT_TRUE(open());
    const QByteArray before = testutil::readBytes(st.IniFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        ASSERT_TRUE(desktop::press(QLatin1String(c.mnemonic)));
        ASSERT_TRUE(desktop::typeText(c.typed));
        ASSERT_EQ(box<QLineEdit>(c.box)->text().toStdString(), c.typed.toStdString());
        log.messages.clear();
        ASSERT_TRUE(desktop::press(QStringLiteral("Return")));
        ASSERT_TRUE(testutil::waitFor([&] { return !log.messages.empty(); }));
        EXPECT_EQ(log.messages.back().text.toStdString(), c.message);
        EXPECT_TRUE(dialog && dialog->isVisible());
        EXPECT_EQ(focusName(), c.box);
        EXPECT_EQ(testutil::readBytes(st.IniFile), before);
        // Mended, the next case.
        ASSERT_TRUE(desktop::press(QStringLiteral("BackSpace")));
    }
}

}  // namespace
