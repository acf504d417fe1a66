/*
 * Fills the shared state with its built-in start values and turns a serial port number into a
 * device path. The path lookup goes from the most specific source to the most general: a device
 * held in the state, then the settings file, then a numbered system port.
 */
#include "core/Startup.h"

#include <exception>

#include "core/SharedState.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"

void iniDef(SharedState& s) {
    try {
        s.MainComponent = 8;
        s.MDITop = 260;
        s.MDILeft = 260;
        s.frmValLeft = 0;
        s.frmValTop = 360;
        s.Limit1 = 50;
        s.Limit2 = 80;
        s.NofComponents = 1;
        s.INTERVAL = 4;
        s.FullData = true;

        s.CompLen.assign(2, 0);
        s.ComponentNames = QStringList();
        // NofComponents has to be set before this loop, which adds entries 0 to NofComponents.
        // With the value 1 that makes two entries, so ComponentNames[1] exists when it is named
        // below.
        for (int i = 0; i <= s.NofComponents; ++i) s.ComponentNames << QString();
        s.GraphWindows.fill(nullptr);
        s.GraphOpened.fill(false);
        for (auto& sn : s.sSN) sn.clear();
        s.InitScaleYIndexAdd.fill(0);
        s.InitScaleXIndexAdd.fill(0);

        s.FrameMarker = 13;
        s.CompLen[1] = 5;
        s.InitScaleYIndex = 4;
        s.InitScaleYIndexAdd[0] = 4;
        s.InitScaleXIndex = 7;
        s.InitScaleXIndexAdd[0] = 5;

        if (s.myComm) {
            s.myComm->setRxSize(4096);
            s.myComm->setRxThreshold(0);
            s.myComm->setReadLength(0);
        }

        s.CustReplyLen = 14;
        s.FrameLen485 = 73;
        s.ComponentNames[1] = QStringLiteral("CO2");
        s.FieldSep = 9;
        s.ScaleY.fill(10000);
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("iniDef Error ") + QString::fromLocal8Bit(e.what()));
    }
}

QString deviceForPort(const SharedState& s, int port) {
    const auto chosen = s.ComDevices.find(port);
    return chosen != s.ComDevices.end() ? chosen->second : devicePathForPort(s.IniFile, port);
}

QString devicePathForPort(const QString& iniFile, int port) {
    if (!iniFile.isEmpty()) {
        const QString mapped =
            profile::ReadIniValue(iniFile, QStringLiteral("COMPORTS"), QStringLiteral("COM") + QString::number(port))
                .trimmed();
        // A value that is empty after trimming does not count as a device. The numbered port is
        // used then, so port 3 gives /dev/ttyS2.
        if (!mapped.isEmpty()) return mapped;
    }
    return QStringLiteral("/dev/ttyS") + QString::number(port - 1);
}
