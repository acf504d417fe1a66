#pragma once
#include <QString>
#include <cstdint>

// The windows as the rules see them. The rules (acquisition, recording, the
// settings loader) talk to windows only through these, so they run and are
// tested without a screen; the widgets implement them.

class GraphWindowApi {
public:
    virtual ~GraphWindowApi() = default;
    virtual std::int32_t curValue() const = 0;
    virtual void setCurValue(std::int32_t v) = 0;
    // Append LastValueText(0) as a new point and draw it.
    virtual void SetNewPointA() = 0;
    virtual void SetLimit1Y(std::int32_t limit) = 0;
    virtual void SetLimit2Y(std::int32_t limit) = 0;
};

class ValueWindowApi {
public:
    virtual ~ValueWindowApi() = default;
    virtual QString valueText() const = 0;
    virtual void setValueText(const QString& text) = 0;  // Label1's caption
    virtual std::int32_t backColor() const = 0;          // 32-bit RGB, red lowest
    virtual void setBackColor(std::int32_t rgb) = 0;
    // No reading has come for a while: the number shown is the last one.
    virtual void setNoData(bool on) { (void)on; }
    // The alarm state of the last reading (0 below the first threshold, 1
    // above it, 2 above the second), for those who cannot see the colours.
    virtual void setAlarmLevel(int level) { (void)level; }
};

class CommentDialogApi {
public:
    virtual ~CommentDialogApi() = default;
    virtual QString lblTxt() const = 0;
    virtual void setLblTxt(const QString& text) = 0;
    // Show without taking the focus.
    virtual void showNoFocus() = 0;
};

class StatusLineApi {
public:
    virtual ~StatusLineApi() = default;
    // The first panel of the main window's status bar.
    virtual void setStatusText(const QString& text) = 0;
};
