#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "core/WindowApi.h"

class CommControl;

// A point as the graph windows and the receiver pass it around.
struct PlotPoint {
    std::int32_t X = 0;
    QString Y;
    std::int32_t Color = 0;
    std::int32_t Width = 0;
};

// Program-wide state: created once by Main and handed by reference to what
// needs it; tests make their own. "Long" values are 32-bit, "Integer" 16-bit.
struct SharedState {
    // --- settings-backed values
    std::int32_t NCOM = 2;
    // Devices chosen for port numbers in the port dialog during this run
    // (port number -> device path); they count before the settings file's
    // COM<n> keys, which Save writes.
    std::map<int, QString> ComDevices;
    QString CommSettings;
    QString DataPath;
    QString DbPath;
    std::int32_t INTERVAL = 4;
    std::int32_t MDITop = 260, MDILeft = 260, MDIWidth = 0, MDIHeight = 0;
    std::int32_t frmValLeft = 0, frmValTop = 360;
    std::int32_t frmValWidth = 0, frmValHeight = 0;  // 0: the first-start size
    std::int32_t W1State = 0, W1X1 = 0, W1X2 = 0, W1Y1 = 0, W1Y2 = 0;
    std::int32_t W2State = 0, W2X1 = 0, W2X2 = 0, W2Y1 = 0, W2Y2 = 0;
    std::int32_t InitScaleYIndex = 4, InitScaleXIndex = 7;
    std::array<std::int32_t, 256> InitScaleYIndexAdd{};  // entry 0 = 4
    std::array<std::int32_t, 256> InitScaleXIndexAdd{};  // entry 0 = 5
    std::array<std::int32_t, 10> ScaleY{};               // 10000 each
    std::int32_t Limit1 = 50, Limit2 = 80;
    bool RusFormat = false;
    std::int32_t NofComponents = 1;

    // --- acquisition, alarm and recording state
    bool SyncFromTimer = false;
    bool FullData = true;
    QByteArray RxBytes;
    QStringList LastValueText{QString()};
    PlotPoint PtNew{0, QStringLiteral("50"), 255, 2};
    PlotPoint PtOld{0, QString(), 0, 2};
    std::int32_t ZCorr = 0;
    bool Alarm1Shown = false, Alarm2Shown = false;
    std::int16_t DatFileNo = 0;  // 0: no file open
    std::int16_t TxtFileNo = 0;
    std::int32_t RecordNo = 0;
    std::uint8_t FieldSep = 9;

    // --- frame layout and protocol state
    std::uint8_t FrameMarker = 13;
    std::vector<std::int32_t> CompLen{0, 5};
    QStringList ComponentNames{QString(), QStringLiteral("CO2")};
    QString CmdZero, CmdInit, CmdSerial, CmdCustQuery, CmdCust, CmdCalib, CmdData, CmdContData;
    QString LastCommand;
    std::int32_t CustReplyLen = 14;
    QString CustId;
    QString CalibConc;
    bool TypeChosen = false;
    std::int32_t FrameLen485 = 73;

    // --- windows and the device list
    GraphWindowApi* MainGraph = nullptr;  // frmOscil, the main graph window
    std::array<GraphWindowApi*, 256> GraphWindows{};
    std::array<bool, 256> GraphOpened{};
    std::int32_t MainComponent = 8, ExtraComponent = 0;
    std::array<QString, 256> sSN;
    bool ScanStop = false;
    bool AppClosing = false;
    QString BaseCaption = QStringLiteral("Orvex CH4 - Monitoring");

    // Not program state in the strict sense, but what every Part reaches:
    CommControl* myComm = nullptr;              // owned by the main window
    ValueWindowApi* ValueWindow = nullptr;      // frmVal
    CommentDialogApi* CommentDialog = nullptr;  // frmComment
    StatusLineApi* StatusLine = nullptr;        // first status-bar panel

    // The settings file; start-up sets it to the user's Meridax.ini.
    QString IniFile;

    SharedState() {
        InitScaleYIndexAdd[0] = 4;
        InitScaleXIndexAdd[0] = 5;
        ScaleY.fill(10000);
    }

    void setStatus(const QString& text) const {
        if (StatusLine) StatusLine->setStatusText(text);
    }
};
