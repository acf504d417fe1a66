// Choosing the serial device by name in the port dialog: the devices
// present (here a folder of links to pseudo-terminals standing in for /dev),
// the device a port number stands for, the choice taking effect at once and
// written by Save, and adapters plugged in and out while the dialog is open.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "DialogFixture.h"
#include "core/Startup.h"
#include "platform/CommControl.h"
#include "platform/Profile.h"
#include "support/Pty.h"
#include "ui/frmCOM.h"

namespace {

class frmCOMDevices : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("serial/by-id")));
        qputenv("NIVARO_DEV_ROOT", root.path().toLocal8Bit());
        port.setDeviceResolver([this](int n) { return deviceForPort(st, n); });
    }
    void TearDown() override {
        qunsetenv("NIVARO_DEV_ROOT");
        st.myComm = nullptr;
        DialogTest::TearDown();
    }
    QString at(const char* name) const { return root.filePath(QLatin1String(name)); }
    bool link(const QString& target, const char* name) const { return QFile::link(target, at(name)); }
    QStringList rows(QListWidget* l) const {
        QStringList r;
        for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
        return r;
    }

    QTemporaryDir root;
    PtyPair adapter, builtIn, other;
    CommControl port;
    QTimer HTmr;
};

TEST_F(frmCOMDevices, ListsTheDevicesAndMapsThePortToTheOneChosen) {
    ASSERT_TRUE(adapter.ok() && builtIn.ok());
    const char* byId = "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X-if00-port0";
    ASSERT_TRUE(link(adapter.slavePath(), byId));
    ASSERT_TRUE(link(adapter.slavePath(), "ttyUSB0"));  // the same adapter: listed once, by its link
    ASSERT_TRUE(link(builtIn.slavePath(), "ttyS0"));
    load(("[COMPORTS]\nCOM2=" + at("ttyS0") + "\n").toLocal8Bit().constData());
    st.myComm = &port;
    port.setCommPort(2);
    port.setPortOpen(true);

    frmCOM d(st, HTmr);
    auto* list = d.findChild<QListWidget*>(QStringLiteral("lstDevices"));
    auto* shown = d.findChild<QLabel*>(QStringLiteral("lblDevice"));
    auto* use = d.findChild<QPushButton*>(QStringLiteral("cmdUseDevice"));
    ASSERT_TRUE(list && shown && use);
    EXPECT_EQ(shown->text(), QStringLiteral("COM2 is ") + at("ttyS0"));
    EXPECT_EQ(rows(list), (QStringList{at(byId) + QStringLiteral("  (= ") + adapter.slavePath() + ')',
                                       at("ttyS0") + QStringLiteral("  (= ") + builtIn.slavePath() + ')'}));

    list->setCurrentRow(0);
    use->click();
    EXPECT_EQ(shown->text(), QStringLiteral("COM2 is ") + at(byId));
    // At once: the open port now reads the adapter.
    EXPECT_TRUE(port.PortOpen());
    EXPECT_EQ(port.devicePath(), at(byId));
    adapter.write("00061\r\n");
    EXPECT_TRUE(testutil::waitFor([&] { return port.InBufferCount() == 7; }));
    // Written by Save, as the dialog's other values are.
    EXPECT_EQ(profile::ReadIniValue(st.IniFile, QStringLiteral("COMPORTS"), QStringLiteral("COM2")), at("ttyS0"));
    d.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    EXPECT_EQ(profile::ReadIniValue(st.IniFile, QStringLiteral("COMPORTS"), QStringLiteral("COM2")), at(byId));
    port.setPortOpen(false);
}

TEST_F(frmCOMDevices, AnAdapterPluggedInOrOutShowsWhileTheDialogIsOpen) {
    ASSERT_TRUE(builtIn.ok() && other.ok());
    ASSERT_TRUE(link(builtIn.slavePath(), "ttyS0"));
    load(nullptr);
    frmCOM d(st, HTmr);
    auto* list = d.findChild<QListWidget*>(QStringLiteral("lstDevices"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lblDevice"))->text(), QStringLiteral("COM2 is /dev/ttyS1"));

    ASSERT_TRUE(link(other.slavePath(), "ttyACM0"));
    EXPECT_TRUE(testutil::waitFor([&] { return list->count() == 2; }, 5000));
    EXPECT_TRUE(rows(list).contains(at("ttyACM0") + QStringLiteral("  (= ") + other.slavePath() + ')'));
    list->setCurrentRow(1);
    ASSERT_TRUE(QFile::remove(at("ttyACM0")));
    EXPECT_TRUE(testutil::waitFor([&] { return list->count() == 1; }, 5000));
    EXPECT_EQ(list->item(0)->text().section(QLatin1Char(' '), 0, 0), at("ttyS0"));
}

}  // namespace
