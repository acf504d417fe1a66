/*
 * Checks two steps of starting up: iniDef filling the shared state and the serial port with start
 * values, and devicePathForPort turning a port number into a device path by way of a settings
 * file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/SharedState.h"
#include "core/Startup.h"
#include "platform/CommControl.h"
#include "support/Helpers.h"

TEST(Startup, iniDefSetsTheDefaultsAndThePortsStartValues) {
    SharedState s;
    CommControl port;
    port.setRxSize(14);
    port.setRxThreshold(7);
    // iniDef is expected to change the port through this pointer, so it is set before the call.
    s.myComm = &port;
    // These start away from the expected defaults, so the checks below show that iniDef overwrites
    // what was there.
    s.Limit1 = 1;
    s.MDITop = 0;
    s.ScaleY.fill(0);
    s.GraphOpened[5] = true;
    s.FrameMarker = 10;
    iniDef(s);
    EXPECT_EQ(s.Limit1, 50);
    EXPECT_EQ(s.Limit2, 80);
    EXPECT_EQ(s.MDITop, 260);
    EXPECT_EQ(s.MDILeft, 260);
    EXPECT_EQ(s.frmValTop, 360);
    EXPECT_EQ(s.INTERVAL, 4);
    EXPECT_EQ(s.MainComponent, 8);
    EXPECT_EQ(s.FrameMarker, 13);
    EXPECT_EQ(s.CompLen.at(1), 5);
    EXPECT_EQ(s.ComponentNames.at(1), QStringLiteral("CO2"));
    EXPECT_EQ(s.InitScaleYIndexAdd[0], 4);
    EXPECT_EQ(s.InitScaleXIndexAdd[0], 5);
    EXPECT_EQ(s.FieldSep, 9);
    EXPECT_FALSE(s.GraphOpened[5]);
    for (int v : s.ScaleY) EXPECT_EQ(v, 10000);
    EXPECT_EQ(port.RxSize(), 4096);
    EXPECT_EQ(port.RxThreshold(), 0);
    EXPECT_EQ(port.ReadLength(), 0);
}

TEST(Startup, PortNumbersNameDevicesThroughTheSettingsFile) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Meridax.ini"));
    ASSERT_TRUE(testutil::writeBytes(ini, "[comports]\r\ncom2 = /dev/ttyUSB0\r\nCOM3=\r\n"));
    EXPECT_EQ(devicePathForPort(ini, 2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(devicePathForPort(ini, 3), QStringLiteral("/dev/ttyS2"));  // empty: the default
    // A port without a key falls back to ttyS and the number less one: port 1 gives ttyS0. A file
    // that does not exist gives the same fallback.
    EXPECT_EQ(devicePathForPort(ini, 1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(devicePathForPort(dir.filePath(QStringLiteral("none.ini")), 2), QStringLiteral("/dev/ttyS1"));
    // Reading never writes the keys.
    EXPECT_EQ(testutil::readBytes(ini), QByteArray("[comports]\r\ncom2 = /dev/ttyUSB0\r\nCOM3=\r\n"));
}
