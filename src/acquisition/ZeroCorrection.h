#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/Colors.h"

class CommControl;
struct SharedState;

// The analyzer's zero position ("Z-pos"): setting it ("AMB nnnn"), reading it
// back ("AMB?"), the setpoint box and the difference ZCorr that every data
// record carries.
class ZeroCorrection {
public:
    // The two boxes of the main window's toolbar as the rule sees them.
    class Boxes {
    public:
        virtual ~Boxes() = default;
        virtual QString zText() const = 0;  // txtZ
        // Changing txtZ's text runs txtZ_Change, as the user's typing does.
        virtual void setZText(const QString& text) = 0;
        virtual void setZColor(std::int32_t rgb) = 0;      // txtZ's background
        virtual void setValText(const QString& text) = 0;  // lblToZ
    };

    static constexpr std::int32_t LightOrange = rgb::make(255, 224, 192);  // changed, not confirmed
    static constexpr std::int32_t LightGreen = rgb::make(192, 255, 192);   // confirmed by the analyzer
    static constexpr int ReplyLength = 11;
    // How long the reply may take after the command went out.
    static constexpr int ReplyLimitMs = 510;

    ZeroCorrection(SharedState& state, CommControl& port, Boxes& boxes);

    // Sends txtZ's setpoint; ok when the analyzer confirms it.
    bool MakeZCorr(QString& zNow, QString& zSet);
    // Reads the zero position back into txtZ.
    bool GetZParam(QString& zNow, QString& zSet);

    // Every change of txtZ's text: digits only, at most four.
    void txtZ_Change();

    // Toolbar "Z" ("&Z-COR"), toolbar "Z0" ("ZR&q=?"), menu "&2ppmNow" (F5).
    void zeroCorrect();
    void zeroQuery();
    void mnu2ppmNow_Click();

    // The current value and the zero position of the analyzer's last reply.
    QString ZNow, ZSet;

private:
    // Sends cmd and takes the reply: 11 bytes from an "A" to a CR, after
    // whatever stream readings came first; false (the threshold put back)
    // when none came within the limit.
    bool exchange(const QString& cmd, QByteArray& reply);

    SharedState& st_;
    CommControl& port_;
    Boxes& boxes_;
    bool errorShown_ = false;  // GetZParam has already said why it failed
};
