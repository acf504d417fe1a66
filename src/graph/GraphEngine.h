#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

struct SharedState;
class PictureSurface;
class PictureLine;
class GraphEngine;

// What the graph rules read from and write to the window's controls. The
// window implements it over its check boxes and combo boxes; tests give a
// plain one.
class GraphControls {
public:
    virtual ~GraphControls() = default;
    virtual bool logY() const = 0;     // "Log Y" checked
    virtual bool synchro() const = 0;  // "Synchro" checked
    virtual QString scaleYText() const = 0;
    virtual void setScaleYText(const QString& text) = 0;
    virtual QString scaleXText() const = 0;
    virtual void setScaleXText(const QString& text) = 0;
    // The graph windows held in GraphWindows, by address (Synchro coupling).
    virtual std::vector<GraphEngine*> synchroPeers() const { return {}; }
};

// One graph window's point history, plot frame, scales and trace: the rules
// of the strip chart, drawn into the window's picture surface.
//
// The point table abData holds 10 rows (components) by PntPerScreen columns
// (points), column by column: value (row, col) is abData[col * 10 + row].
// abTime holds one time stamp per column in ms since the epoch, 0 where
// nothing was written.
class GraphEngine {
public:
    static constexpr int kRows = 10;
    static constexpr int kGrid = 4;

    GraphEngine(SharedState& state, PictureSurface& pict, GraphControls& controls);

    // --- state
    std::int32_t curValue() const { return curValue_; }
    void setCurValue(std::int32_t v) { curValue_ = v; }
    std::int32_t curPoint() const { return curPoint_; }
    void setCurPoint(std::int32_t c) { curPoint_ = c; }
    std::int32_t PntPerScreen() const { return pntPerScreen_; }
    void setPntPerScreen(std::int32_t p) { pntPerScreen_ = p; }
    float PlotTop() const { return plotTop_; }
    void setPlotTop(float t) { plotTop_ = t; }
    std::int32_t FullScale() const { return fullScale_; }
    void setFullScale(std::int32_t v) { fullScale_ = v; }
    const std::vector<std::int32_t>& abData() const { return abData_; }
    std::vector<std::int32_t>& abData() { return abData_; }
    const std::vector<qint64>& abTime() const { return abTime_; }
    std::vector<qint64>& abTime() { return abTime_; }
    // Row 0 of column col; throws std::out_of_range outside the table.
    std::int32_t value(std::int32_t col, int row = 0) const;
    std::int32_t columns() const { return static_cast<std::int32_t>(abTime_.size()); }
    const std::array<std::int16_t, 10>& CompsToShow() const { return comps_; }
    PictureSurface& pict() { return pict_; }

    // --- point history
    // Appends LastValueText(0) as a new point and draws it. An append that
    // arrives while a scroll lets window events run is queued and carried
    // out, in order, once the scroll has finished.
    void SetNewPointA();
    // Sizes both buffers to `cols` columns, all empty; the cursor to 0.
    void sizeBuffers(std::int32_t cols);
    // New points per screen: keeps the first columns, redraws the frame, then
    // the kept points, or empties the table when the cursor is not below P.
    void changeCapacity(std::int32_t P);
    void ClsOscil();

    // --- plot frame and scales
    bool InitPictLine(std::int32_t W, std::int32_t H, std::int16_t grdX = kGrid, std::int32_t grdY = kGrid);
    bool InitPict(std::int32_t W, std::int32_t H, std::int16_t grdX = kGrid, std::int32_t grdY = kGrid);
    // The frame of the current mode ("Log Y" decides), 4 x 4 divisions.
    bool initFrame(std::int32_t W, std::int32_t H);
    void ReInitPict();
    void SetYLbl(std::int32_t CurLbl, float LblPosY, const QString& lblVal);
    void SetLimit1Y(std::int32_t limit);
    void SetLimit2Y(std::int32_t limit);
    void SetScalesX(std::int32_t scX);
    void SetScalesY(std::int32_t scY);
    static float Log10(float x);
    std::int32_t GetabScaleY(std::int32_t NComp) const;
    void SetabScaleY(std::int32_t NComp, float NewScale);
    // The fixed entries of the two scale lists, in list order; the Y list
    // starts on entry kScaleYDefault ("1000").
    static QStringList scaleYList();
    static QStringList scaleXList();
    static constexpr int kScaleYDefault = 7;

    // --- trace
    bool showArray(std::int32_t MaxPnt, const std::vector<std::int32_t>& table, PictureSurface& pict);
    bool showArray(std::int32_t MaxPnt) { return showArray(MaxPnt, abData_, pict_); }
    void ReShowArray() { showArray(curPoint_); }
    void SetCompsToShow(std::int32_t MainComp, std::int32_t AddComp);

    // --- the window's controls
    void cmbScaleY_Change();  // also "Log Y" clicked
    void cmbScaleY_Click();
    void cmbScaleY_KeyPress(int keyAscii);
    // A full scale (ppm x10) from a coupled window: written into this
    // window's Y box and applied in this window's own mode.
    void takeFullScaleY(std::int32_t fullScale);
    void cmbScaleX_Change();
    void cmbScaleX_Click();
    void chkLog_Click() { cmbScaleY_Change(); }
    // The plot got a new size: clear and redraw frame and trace.
    void redrawAfterResize();
    // Mouse read-out at user X: "CH4(ppm)=<value> (<time stamp>)", or ""
    // outside the table.
    QString readoutText(double x) const;
    // Puts the cursor line lnX at user X and shows it.
    void placeCursorLine(double x);
    void hideCursorLine();

    PictureLine& lnX() { return *lnX_; }
    PictureLine& lnY1() { return *lnY1_; }
    PictureLine& lnY2() { return *lnY2_; }

private:
    bool takeScaleYText();
    void placeFrameLines(double width, double top);
    struct Reading {
        QString text;
        qint64 stamp;
    };
    void appendOne(const Reading& r);
    void drawSegment(std::int32_t c);
    double mapY(std::int32_t v) const;
    float scaleYTop() const;
    void SetScaleTop(float top);
    void setLimitLine(PictureLine& line, std::int32_t limit);
    void applyScalesY();
    void coupleScaleY();
    void setTopLabel();
    void drawGridColumns(std::int16_t grdX);

    SharedState& state_;
    PictureSurface& pict_;
    GraphControls& controls_;
    PictureLine* lnY1_;
    PictureLine* lnY2_;
    PictureLine* lnX_;

    std::int32_t curValue_ = 0;
    std::int32_t curPoint_ = 0;
    std::int32_t pntPerScreen_ = 1000;
    float plotTop_ = 1000;
    std::int32_t fullScale_ = 0;
    std::vector<std::int32_t> abData_;
    std::vector<qint64> abTime_;
    std::array<float, 10> abScaleY_{};
    std::array<std::int16_t, 10> comps_{};

    unsigned layoutGen_ = 0;  // counts re-layouts of the buffers
    bool appending_ = false;
    std::deque<Reading> deferred_;
};
