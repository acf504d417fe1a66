#include "link/orvex_cmnd.h"

#include <exception>

#include "core/SharedState.h"
#include "platform/MessageBox.h"

namespace orvex {

bool InitCommands(SharedState& state) {
    const QString cr(QChar(13));
    state.CmdSerial = QStringLiteral("SRAL?") + cr;
    state.CmdZero = QStringLiteral("ZERO") + cr;
    state.CmdInit = QStringLiteral("INIT") + cr;
    state.CmdCustQuery = QStringLiteral("CUST?") + cr;
    // These two get their argument and the CR where they are used.
    state.CmdCust = QStringLiteral("CUST");
    state.CmdCalib = QStringLiteral("CALB");
    state.CmdData = QStringLiteral("DATA?") + cr;
    state.CmdContData = QStringLiteral("CDAT?") + cr;
    return true;
}

QStringList DeviceTypes() { return {TypeOrvex014, TypeVelt045M}; }

bool InitDataFormat(SharedState& state, const QString& typeText) {
    try {
        if (typeText == TypeOrvex014) state.FrameMarker = 10;
        else if (typeText == TypeVelt045M) state.FrameMarker = 13;
        return true;
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("InitDataFormat Error ") + QString::fromUtf8(e.what()));
    } catch (...) {
        msgbox::show(QStringLiteral("InitDataFormat Error Unknown error"));
    }
    return false;
}

void cmbType_Click(SharedState& state, const QString& typeText, const std::function<void()>& stop) {
    InitDataFormat(state, typeText);
    // The choice made at start-up only sets the marker; a later change of
    // type must not leave a stream running with the old one.
    if (state.TypeChosen && stop) stop();
    state.TypeChosen = true;
}

}  // namespace orvex
