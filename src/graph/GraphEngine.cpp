/*
 * Keeps one screen of readings with their times and draws them as a trace over a linear or
 * logarithmic frame. A reading is stored at the cursor column and drawn as one segment; when the
 * cursor reaches the plot width, the tables are shifted, frame and trace are drawn again and the
 * cursor moves back. Scale changes pass from the controls into the plot top, the full scale or the
 * column count, then into a new frame and trace. The frame comes first, because drawing it clears
 * the plot. Events that run during a yield can enter these methods again, so an interrupted append
 * has to check cursor and layout afterwards.
 */
#include "graph/GraphEngine.h"

#include <QDateTime>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>

#include "core/DateText.h"
#include "core/SharedState.h"
#include "core/ShownNumber.h"
#include "core/TextNum.h"
#include "graph/showArr.h"
#include "platform/Clock.h"
#include "platform/Colors.h"
#include "platform/MessageBox.h"
#include "platform/PictureBox.h"
#include "platform/Waits.h"

namespace {
constexpr std::int32_t kBlue = rgb::make(0, 0, 255);
constexpr std::int32_t kBackground = rgb::make(224, 224, 224);

// Thrown as a standard exception, so the handlers of the drawing methods turn a bad index into a
// message instead of reading outside the tables.
[[noreturn]] void outOfRange() { throw std::out_of_range("Subscript out of range"); }

QString describe(const std::exception& e) {
    // The what() text of bad_alloc depends on the standard library, so this case gets a fixed
    // wording.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("Out of memory");
    return QString::fromLocal8Bit(e.what());
}

void report(const QString& label, const std::exception& e) { msgbox::show(label + describe(e)); }
// Drawing runs for every reading, so its failures can repeat at the rate of
// the readings: one box of the kind at a time, and at most one a minute.
void reportDrawing(const QString& label, const std::exception& e) {
    msgbox::showRepeating(label.trimmed(), label + describe(e));
}

// Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4). A result outside 32 bits throws
// ConversionError, so a caller needs a try block or has to pass the error on.
std::int32_t roundToLong(double v) { return textnum::toLong(v); }
}  // namespace

GraphEngine::GraphEngine(SharedState& state, PictureSurface& pict, GraphControls& controls)
    : state_(state), pict_(pict), controls_(controls) {
    pict_.setBackColor(kBackground);
    pict_.Cls();
    pict_.setForeColor(rgb::Red);
    pict_.setDrawWidth(2);

    // Design-time contents of the plot: the full-scale label in the top left
    // corner and the three line controls.
    PictureLabel& top = pict_.labelAt(0);
    top.setLeft(pict_.ScaleLeft());
    top.setTop(pict_.ScaleTop());
    // The frame and limit methods use the three line pointers without a null check, so they have
    // to be set before the first frame is drawn.
    lnY1_ = &pict_.addLine(QStringLiteral("lnY1"));
    lnY1_->setColor(rgb::make(255, 0, 255));
    lnY1_->setStyle(PenStyle::Dotted);
    lnY1_->setWidth(2);
    lnY2_ = &pict_.addLine(QStringLiteral("lnY2"));
    lnY2_->setColor(rgb::make(255, 128, 0));
    lnY2_->setStyle(PenStyle::Solid);
    lnY2_->setWidth(4);
    lnX_ = &pict_.addLine(QStringLiteral("lnX"));
    lnX_->setStyle(PenStyle::Dotted);
    lnX_->setInvert(true);
    lnX_->setVisible(false);

    abScaleY_.fill(10000.0f);
    // One column is the least that showArray accepts, as it rejects an empty table. changeCapacity
    // later lays out the real screen.
    sizeBuffers(1);
}

std::int32_t GraphEngine::value(std::int32_t col, int row) const {
    if (col < 0 || col >= columns() || row < 0 || row >= kRows) outOfRange();
    // The table is flat, with the kRows cells of a column side by side. Row 0 of a column holds
    // the reading that the trace shows.
    return abData_[static_cast<std::size_t>(col) * kRows + static_cast<std::size_t>(row)];
}

// ---------------------------------------------------------------- point history

void GraphEngine::sizeBuffers(std::int32_t cols) {
    // A negative count becomes zero columns; cast to size_t as it is, it would ask for an enormous
    // table.
    cols = std::max(cols, 0);
    abData_.assign(static_cast<std::size_t>(cols) * kRows, 0);
    abTime_.assign(static_cast<std::size_t>(cols), 0);
    curPoint_ = 0;
    // appendOne compares this counter before and after its yield, so a change of the layout has to
    // raise it.
    ++layoutGen_;
}

void GraphEngine::SetNewPointA() {
    // Take the reading as it is now: during a scroll's yield the receiver may
    // already put the next reading into LastValueText.
    const QString text = state_.LastValueText.isEmpty() ? QString() : state_.LastValueText.front();
    Reading r{text, Clock::current().msecsSinceEpoch()};
    // appendOne can yield to other events, and one of those can bring the next reading here. That
    // inner call only queues its reading, already stamped with its own arrival time, and the outer
    // call draws the queue in order of arrival.
    if (appending_) {
        deferred_.push_back(std::move(r));
        return;
    }
    appending_ = true;
    appendOne(r);
    while (!deferred_.empty()) {
        // The reading leaves the queue before it is drawn, because appendOne may yield again and
        // let further readings be pushed.
        const Reading next = std::move(deferred_.front());
        deferred_.pop_front();
        appendOne(next);
    }
    // While this flag is set, readings are only queued, so it has to be cleared once the queue is
    // empty.
    appending_ = false;
}

void GraphEngine::appendOne(const Reading& r) {
    try {
        bool scrolled = false;
        // A capacity change or a clear during the yield below lays the
        // buffers out anew with its own cursor; then look again whether the
        // screen is full.
        for (;;) {
            const double W = pict_.ScaleWidth();
            pict_.setForeColor(rgb::Red);
            if (!(curPoint_ >= W)) break;
            // Four fifths of the width, rounded to a whole column: a width of 600 gives 2400 / 5 =
            // 480, which leaves 120 free columns before the next scroll.
            const std::int32_t K = roundToLong(textnum::roundHalfEven(textnum::roundHalfEven(W * 4) / 5));
            // The scale has its larger value at the top and 0 at the bottom, so fabs gives the
            // plot height whichever sign ScaleHeight has.
            initFrame(roundToLong(W), roundToLong(std::fabs(pict_.ScaleHeight())));
            showArr::shiftArray(abData_);
            showArr::shiftArrayA(abTime_);
            showArray(K);
            // The cursor follows the shifted table before other events get to
            // run, so whatever runs in the yield sees buffers and cursor agree.
            curPoint_ = K;
            scrolled = true;
            const unsigned layout = layoutGen_;
            waits::letEventsRun();
            // An unchanged counter means that the layout is still the one just shifted. After a
            // change the loop ends only if the new cursor lies inside the new width; otherwise the
            // full screen is scrolled again.
            if (layout == layoutGen_ || curPoint_ < pict_.ScaleWidth()) break;
        }

        // The cursor is read only after the yield, since a clear or a new capacity may have moved
        // it. The check against columns() is needed as well, because the loop above compares the
        // cursor with the plot width and not with the table size.
        const std::int32_t c = curPoint_;
        if (c < 0 || c >= columns()) outOfRange();
        abTime_[static_cast<std::size_t>(c)] = r.stamp;
        // A text without a leading number is stored as 0, while a number beyond 32 bits throws and
        // ends in the handler below.
        abData_[static_cast<std::size_t>(c) * kRows] = roundToLong(textnum::leadingValue(r.text));
        drawSegment(c);
        if (scrolled) {
            SetScaleTop(scaleYTop());
            pict_.setForeColor(rgb::Red);
        } else {
            pict_.Refresh();
        }
        // The cursor moves on only after the reading has been stored and drawn.
        curPoint_ = c + 1;
    } catch (const std::exception& e) {
        reportDrawing(QStringLiteral("SetNewPointA Error "), e);
        // The plot is framed anew after a failure. A second error here is dropped, so that the
        // cursor still gets back to column 0 and the next reading starts at the left edge.
        try {
            initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(std::fabs(pict_.ScaleHeight())));
        } catch (const std::exception&) {
        }
        curPoint_ = 0;
    }
}

void GraphEngine::drawSegment(std::int32_t c) {
    // The segment starts at the stored previous value, not at the surface's current position,
    // which a frame or a scroll may have moved. Column 0 has no predecessor and gets a single
    // point. The value of column c must already be in the table.
    if (c > 0) {
        const double prev = mapY(value(c - 1));
        pict_.setCurrentX(c - 1);
        pict_.setCurrentY(prev);
        pict_.PSet(c - 1, prev);
        pict_.LineTo(c, mapY(value(c)));
    } else {
        pict_.PSet(0, mapY(value(0)));
    }
}

void GraphEngine::changeCapacity(std::int32_t P) {
    if (P <= 0) throw std::invalid_argument("Invalid procedure call or argument");
    pntPerScreen_ = P;
    ++layoutGen_;
    // resize keeps the columns that still fit and fills added ones with zeros.
    abData_.resize(static_cast<std::size_t>(P) * kRows, 0);
    abTime_.resize(static_cast<std::size_t>(P), 0);
    initFrame(P, roundToLong(plotTop_));
    // The trace survives only if a free column remains after it. With the cursor at 300, a
    // capacity of 600 keeps the trace, while 240 or exactly 300 empties the table and starts again
    // at column 0.
    if (P > curPoint_) {
        showArray(curPoint_);
    } else {
        std::fill(abData_.begin(), abData_.end(), 0);
        curPoint_ = 0;
    }
}

void GraphEngine::ClsOscil() {
    std::fill(abData_.begin(), abData_.end(), 0);
    curPoint_ = 0;
    ++layoutGen_;
    ReInitPict();
}

// ---------------------------------------------------------------- frame

double GraphEngine::mapY(std::int32_t v) const {
    return controls_.logY() ? static_cast<double>(Log10(static_cast<float>(v))) : static_cast<double>(v);
}

float GraphEngine::Log10(float x) {
    // A logarithm needs a positive argument, so 0 and negative values are taken as 0.01. That
    // gives -2, below the plot's bottom edge at 0. A reading of 1 lies on that edge and 10000 lies
    // at 4.
    if (x <= 0) x = 0.01f;
    return static_cast<float>(std::log(static_cast<double>(x)) / std::log(10.0));
}

float GraphEngine::scaleYTop() const {
    // This conversion is strict: a box text that is not a number throws, where leadingValue would
    // give 0.
    const std::int32_t t = textnum::toLong(controls_.scaleYText());
    return controls_.logY() ? Log10(static_cast<float>(t)) : static_cast<float>(t);
}

void GraphEngine::SetScaleTop(float top) {
    const double left = pict_.ScaleLeft();
    // Left edge and width are kept, and only the top changes. The bottom is 0 in both modes.
    pict_.Scale(left, top, left + pict_.ScaleWidth(), 0);
}

void GraphEngine::setTopLabel() {
    // Readings and full scale count in tenths, so a full scale of 10000 is formatted as 1000.0.
    pict_.labelAt(0).setCaption(shownnumber::shown(textnum::format(fullScale_ / 10.0, QStringLiteral("0.0"))));
}

void GraphEngine::drawGridColumns(std::int16_t grdX) {
    // A scale of grdX + 1 units puts the lines at whole numbers: grdX = 4 gives lines at 1 to 4
    // and five equal columns. This scale, the pen colour and the pen width stay in force on
    // return, so the caller has to set its own afterwards.
    pict_.Scale(0, grdX + 1, grdX + 1, 0);
    // The two frames use different label numbers, so all captions are emptied first; otherwise
    // labels of the other mode would remain after a switch.
    for (int i : pict_.labelIndices()) pict_.labelAt(i).setCaption(QString());
    pict_.setForeColor(kBlue);
    pict_.setDrawWidth(1);
    for (int i = 1; i <= grdX; ++i) pict_.Line(i, pict_.ScaleTop(), i, pict_.ScaleHeight());
}

bool GraphEngine::InitPictLine(std::int32_t W, std::int32_t H, std::int16_t grdX, std::int32_t grdY) {
    try {
        pict_.Cls();
        const std::int32_t remembered = pict_.ForeColor();
        drawGridColumns(grdX);
        for (int i = 1; i <= grdY; ++i) {
            pict_.Line(0, i, pict_.ScaleWidth(), i);
            const double y = textnum::toDouble(controls_.scaleYText());
            // The plot is still grdX + 1 units high here, so line and label agree only when grdX
            // equals grdY. With both at 4 and a full scale of 10000, the first line stands for
            // 10000 / 10 / 5 = 200.0.
            SetYLbl(i + 1, static_cast<float>(i), textnum::format(y / 10 / (grdY + 1) * i, QStringLiteral("0.0")));
        }
        pict_.setDrawWidth(2);
        pict_.setForeColor(remembered);
        // From here on the plot counts in columns and readings. The grid above is drawn in grid
        // units and therefore has to come before this call.
        pict_.Scale(0, H, W, 0);
        pict_.PSet(curPoint_, curValue_);
        placeFrameLines(W, H);
        return true;
    } catch (const std::exception& e) {
        reportDrawing(QStringLiteral("InitPict Error"), e);
        return false;
    }
}

// What both frames end with: the cursor line over the full height, the
// threshold lines over the full width at their values, and the top label.
void GraphEngine::placeFrameLines(double width, double top) {
    lnX_->setY1(0);
    lnX_->setY2(top);
    for (PictureLine* ln : {lnY1_, lnY2_}) {
        ln->setX1(0);
        ln->setX2(width);
    }
    // The limits are applied with every frame, because their height depends on the mode in force
    // and a switch of the mode would leave them at the old one.
    SetLimit1Y(state_.Limit1);
    SetLimit2Y(state_.Limit2);
    setTopLabel();
}

bool GraphEngine::InitPict(std::int32_t W, std::int32_t H, std::int16_t grdX, std::int32_t grdY) {
    try {
        pict_.setPlotVisible(false);
        pict_.Cls();
        const std::int32_t remembered = pict_.ForeColor();
        drawGridColumns(grdX);
        pict_.Scale(0, H, W, 0);
        // The top of the logarithmic plot comes from fullScale_, not from H, so fullScale_ has to
        // be up to date before this frame is drawn. A full scale of 10000 gives 4.
        const float L = Log10(static_cast<float>(fullScale_));
        pict_.Scale(0, L, W, 0);
        static constexpr struct {
            int m;
            int offset;
        } kMarks[] = {{2, 1}, {4, 2}, {7, 3}};
        for (int i = 1; i <= grdY + 1; ++i) {
            // Each pass covers one decade with lines at 2, 4, 7 and 10 times b. For i = 3, b is
            // 100 and the labels read 20.0, 40.0, 70.0 and 100.0, as readings count in tenths.
            const double b = std::pow(10.0, i - 1);
            pict_.setDrawWidth(1);
            pict_.setDrawStyle(PenStyle::Dotted);
            for (const auto& mark : kMarks) {
                const float y = Log10(static_cast<float>(mark.m * b));
                pict_.Line(0, y, pict_.ScaleWidth(), y);
                // grdY is also the step between the label numbers of two decades. A decade uses
                // four labels, so grdY must be at least 4, or the next decade would overwrite some
                // of them. With 4, the first decade takes labels 1 to 4 and the second 5 to 8;
                // label 0 stays free for the full scale.
                SetYLbl((i - 1) * grdY + mark.offset, y, textnum::format(mark.m * b / 10, QStringLiteral("0.0")));
            }
            pict_.setDrawStyle(PenStyle::Solid);
            const float y = Log10(static_cast<float>(10 * b));
            pict_.Line(0, y, pict_.ScaleWidth(), y);
            SetYLbl((i - 1) * grdY + 4, y, textnum::format(10 * b / 10, QStringLiteral("0.0")));
        }
        pict_.setDrawWidth(2);
        pict_.setForeColor(remembered);
        pict_.setDrawStyle(PenStyle::Solid);
        placeFrameLines(W, L);
        pict_.setPlotVisible(true);
        return true;
    } catch (const std::exception& e) {
        reportDrawing(QStringLiteral("InitPict Error"), e);
        return false;
    }
}

bool GraphEngine::initFrame(std::int32_t W, std::int32_t H) {
    // Both frames report their own errors and return false. The callers here ignore that result
    // and go on, so a failed frame does not stop a scale change.
    return controls_.logY() ? InitPict(W, H) : InitPictLine(W, H);
}

void GraphEngine::ReInitPict() {
    try {
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
    } catch (const std::exception&) {
        // A scale beyond 32 bits cannot be framed; the frame stays as it is.
    }
}

void GraphEngine::SetYLbl(std::int32_t CurLbl, float LblPosY, const QString& lblVal) {
    // The handler sits around a single label, so one that fails is reported and the rest of the
    // frame is still drawn.
    try {
        PictureLabel& l = pict_.labelAt(CurLbl);
        l.setLeft(0);
        l.setTop(LblPosY);
        l.setCaption(shownnumber::shown(lblVal));
        l.setVisible(true);
    } catch (const std::exception& e) {
        report(QStringLiteral("SetYLbl Error "), e);
    }
}

void GraphEngine::setLimitLine(PictureLine& line, std::int32_t limit) {
    const double y = controls_.logY() ? static_cast<double>(Log10(static_cast<float>(limit))) : limit;
    line.setY1(y);
    line.setY2(y);
    line.setVisible(true);
}

void GraphEngine::SetLimit1Y(std::int32_t limit) { setLimitLine(*lnY1_, limit); }
void GraphEngine::SetLimit2Y(std::int32_t limit) { setLimitLine(*lnY2_, limit); }

void GraphEngine::SetScalesX(std::int32_t scX) {
    try {
        if (scX <= 0) throw std::invalid_argument("Invalid procedure call or argument");
        // Set before the box text is written: cmbScaleX_Change puts this field back into the box,
        // and an old value here would undo the new text if writing it raises that event.
        pntPerScreen_ = scX;
        controls_.setScaleXText(QString::number(scX));
        changeCapacity(scX);
    } catch (const std::exception& e) {
        report(QStringLiteral("SetScalesX Error "), e);
    }
}

void GraphEngine::SetScalesY(std::int32_t scY) {
    try {
        // The full scale is read from the box, while scY is the plot top in plot units. With "Log
        // Y" and 2500 in the box, applyScalesY passes the logarithm 3.398 rounded to 3; the
        // logarithmic frame does not use it, as its top comes from fullScale_.
        fullScale_ = roundToLong(textnum::leadingValue(controls_.scaleYText()));
        plotTop_ = static_cast<float>(scY);
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
        showArray(curPoint_);
    } catch (const std::exception& e) {
        report(QStringLiteral("SetScalesY Error "), e);
    }
}

std::int32_t GraphEngine::GetabScaleY(std::int32_t NComp) const {
    if (NComp < 0 || NComp >= 10) return 0;
    // The stored scale is rounded, so a logarithmic top of 3.4 comes back as 3. An index outside 0
    // to 9 gives 0, and SetabScaleY ignores it.
    return roundToLong(abScaleY_[static_cast<std::size_t>(NComp)]);
}

void GraphEngine::SetabScaleY(std::int32_t NComp, float NewScale) {
    if (NComp < 0 || NComp >= 10) return;
    abScaleY_[static_cast<std::size_t>(NComp)] = NewScale;
}

QStringList GraphEngine::scaleYList() {
    // Full scales in the unit of the readings, largest first; the top label formats 200000 as
    // 20000.0.
    return {QStringLiteral("200000"), QStringLiteral("100000"), QStringLiteral("50000"), QStringLiteral("25000"),
            QStringLiteral("10000"),  QStringLiteral("5000"),   QStringLiteral("2500"),  QStringLiteral("1000"),
            QStringLiteral("500"),    QStringLiteral("250"),    QStringLiteral("100"),   QStringLiteral("50"),
            QStringLiteral("25"),     QStringLiteral("10")};
}

QStringList GraphEngine::scaleXList() {
    // Columns per screen, which is also the number of readings kept.
    return {QStringLiteral("24000"), QStringLiteral("12000"), QStringLiteral("6000"), QStringLiteral("2400"),
            QStringLiteral("1200"),  QStringLiteral("600"),   QStringLiteral("240"),  QStringLiteral("120"),
            QStringLiteral("60"),    QStringLiteral("20")};
}

// ---------------------------------------------------------------- trace

bool GraphEngine::showArray(std::int32_t MaxPnt, const std::vector<std::int32_t>& table, PictureSurface& pict) {
    try {
        const std::int32_t cols = static_cast<std::int32_t>(table.size() / kRows);
        if (cols < 1) outOfRange();
        const bool logY = controls_.logY();
        auto f = [logY](std::int32_t v) {
            return logY ? static_cast<double>(Log10(static_cast<float>(v))) : static_cast<double>(v);
        };
        // Column 0 is marked even when MaxPnt is 0, and the point is where the polyline below
        // starts.
        pict.PSet(0, f(table[0]));
        const std::int32_t drawable = std::clamp(MaxPnt, 0, cols);
        if (drawable > 0) {
            std::vector<QPointF> pts;
            pts.reserve(static_cast<std::size_t>(drawable));
            for (std::int32_t j = 0; j < drawable; ++j)
                pts.emplace_back(j, f(table[static_cast<std::size_t>(j) * kRows]));
            pict.LinesTo(pts);
        }
        // The check comes after the drawing, so too large a count still shows what there is: 700
        // points asked of 600 columns draws 600, then reports the error and returns false.
        if (MaxPnt > cols) outOfRange();

        const std::int32_t t = textnum::toLong(controls_.scaleYText());
        const float top = logY ? Log10(static_cast<float>(t)) : static_cast<float>(t);
        const double left = pict.ScaleLeft();
        pict.Scale(left, top, left + pict.ScaleWidth(), 0);
        pict.setForeColor(rgb::Red);
        return true;
    } catch (const std::exception& e) {
        reportDrawing(QStringLiteral("showArray Error"), e);
        return false;
    }
}

void GraphEngine::SetCompsToShow(std::int32_t MainComp, std::int32_t AddComp) {
    comps_.fill(0);
    // A shown component is marked with -1 and the others with 0. Numbers outside 0 to 9 are
    // skipped, so such an AddComp leaves the main component alone.
    for (std::int32_t c : {MainComp, AddComp})
        if (c >= 0 && c < 10) comps_[static_cast<std::size_t>(c)] = -1;
}

// ---------------------------------------------------------------- controls

// With "Synchro" every coupled window takes the full-scale number (not this
// window's plot top: a logarithmic top means nothing to a linear window) and
// applies it in its own mode; the window that started the change is one of
// them, so its own top label follows too.
void GraphEngine::coupleScaleY() {
    const std::int32_t full = roundToLong(textnum::leadingValue(controls_.scaleYText()));
    bool self = false;
    for (GraphEngine* peer : controls_.synchroPeers()) {
        if (!peer) continue;
        self = self || peer == this;
        peer->takeFullScaleY(full);
    }
    // If the peer list does not hold this window, it takes the full scale here; otherwise it alone
    // would keep the old one.
    if (!self) takeFullScaleY(full);
}

void GraphEngine::applyScalesY() {
    if (controls_.synchro()) coupleScaleY();
    else SetScalesY(roundToLong(plotTop_));
}

void GraphEngine::takeFullScaleY(std::int32_t fullScale) {
    try {
        if (fullScale <= 0) return;
        // The box is written first, because the linear frame's labels and showArray's scale are
        // both read from its text.
        controls_.setScaleYText(QString::number(fullScale));
        fullScale_ = fullScale;
        plotTop_ = controls_.logY() ? Log10(static_cast<float>(fullScale)) : static_cast<float>(fullScale);
        SetabScaleY(8, plotTop_);
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
        showArray(curPoint_);
    } catch (const std::exception& e) {
        report(QStringLiteral("SetScalesY Error "), e);
    }
}

// The Y box's text becomes the plot top (its logarithm with "Log Y"),
// abScaleY(8) and, with "Log Y", the full scale. A text whose numeric value
// is not the whole text empties the box and gives false; one that is not a
// number at all throws, and the caller empties the box. A full scale of 0 or
// below cannot be drawn (a plot of no height): it is refused and the scale
// stays as it was.
bool GraphEngine::takeScaleYText() {
    const QString text = controls_.scaleYText();
    const double v = textnum::toDouble(text);
    if (textnum::leadingValue(text) != v) {
        controls_.setScaleYText(QString());
        return false;
    }
    if (!(v > 0)) return false;
    plotTop_ = controls_.logY() ? Log10(static_cast<float>(v)) : static_cast<float>(v);
    SetabScaleY(8, plotTop_);
    // With a linear axis fullScale_ keeps its old value here. Both callers go on to SetScalesY or
    // takeFullScaleY, which set it.
    if (controls_.logY()) fullScale_ = roundToLong(v);
    return true;
}

void GraphEngine::cmbScaleY_Change() {
    try {
        if (!takeScaleYText()) return;
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
        showArray(curPoint_);
        applyScalesY();
        setTopLabel();
    } catch (const std::exception&) {
        // A text such as "12a" throws before takeScaleYText has changed anything, so the box is
        // emptied and the scale stays.
        controls_.setScaleYText(QString());
    }
}

void GraphEngine::cmbScaleY_Click() {
    try {
        const double v = textnum::leadingValue(controls_.scaleYText());
        if (controls_.logY()) {
            if (v <= 0) return;
            plotTop_ = Log10(static_cast<float>(v));
            // This has to come before initFrame, which needs the new full scale for the
            // logarithmic frame.
            fullScale_ = roundToLong(v);
        } else {
            plotTop_ = static_cast<float>(v);
        }
        SetabScaleY(8, plotTop_);
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
        showArray(curPoint_);
        applyScalesY();
    } catch (const std::exception&) {
        // Only a value beyond 32 bits gets here; the list holds none.
    }
}

void GraphEngine::cmbScaleY_KeyPress(int keyAscii) {
    try {
        const QString y = controls_.scaleYText();
        const QString x = controls_.scaleXText();
        if (y.isEmpty() || x.isEmpty() || textnum::leadingValue(y) == 0 || textnum::leadingValue(x) == 0) return;
        showArray(curPoint_);
        // The box text can change while other events run, so takeScaleYText reads it again instead
        // of using the copy above. Keys other than Enter (13) only redraw the trace.
        waits::letEventsRun();
        if (keyAscii != 13) return;
        if (!takeScaleYText()) return;
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
        if (controls_.synchro()) {
            coupleScaleY();
            msgbox::show(QStringLiteral("For KeyPress"));
        } else {
            SetScalesY(roundToLong(plotTop_));
        }
    } catch (const std::exception&) {
        controls_.setScaleYText(QString());
    }
}

// The column count cannot be typed freely: an edit is replaced by the count in force.
void GraphEngine::cmbScaleX_Change() { controls_.setScaleXText(QString::number(pntPerScreen_)); }

void GraphEngine::cmbScaleX_Click() {
    try {
        const std::int32_t P = roundToLong(textnum::leadingValue(controls_.scaleXText()));
        if (P <= 0) {
            // No usable entry: keep the current screen.
            controls_.setScaleXText(QString::number(pntPerScreen_));
            return;
        }
        // SetScalesX below runs changeCapacity again with the same P. By then the cursor is below
        // P, either kept or reset to 0, so the second run keeps what the first one left.
        changeCapacity(P);
        if (controls_.synchro()) {
            for (GraphEngine* peer : controls_.synchroPeers())
                if (peer) peer->SetScalesX(P);
        } else {
            SetScalesX(P);
        }
    } catch (const std::exception& e) {
        report(QStringLiteral("SetScalesX Error "), e);
    }
}

void GraphEngine::redrawAfterResize() {
    // Each step on its own: a failing one must not keep the others from running.
    pict_.setForeColor(state_.PtNew.Color);
    pict_.Cls();
    try {
        initFrame(roundToLong(pict_.ScaleWidth()), roundToLong(plotTop_));
    } catch (const std::exception&) {
    }
    showArray(curPoint_);
    try {
        pict_.labelAt(0).setLeft(0);
        setTopLabel();
    } catch (const std::exception&) {
    }
}

QString GraphEngine::readoutText(double x) const {
    const double j = textnum::roundHalfEven(x);
    // The position is rounded to the nearest column, so 2.4 reads column 2. Written in this
    // negated form, the test also turns away NaN, and a position outside the table gives an empty
    // text.
    if (!(j >= 0 && j < columns())) return QString();
    const auto col = static_cast<std::int32_t>(j);
    const qint64 stamp = abTime_[static_cast<std::size_t>(col)];
    // A column never written has the zero date-time, shown as its time alone.
    const QString when = stamp ? datetext::general(QDateTime::fromMSecsSinceEpoch(stamp)) : QStringLiteral("00:00:00");
    return QStringLiteral("CH4(ppm)=") + QString::number(value(col)) + QStringLiteral(" (") + when +
           QStringLiteral(")");
}

void GraphEngine::placeCursorLine(double x) {
    // Only the horizontal position is set here; placeFrameLines gives the line its height with
    // each frame.
    lnX_->setX1(x);
    lnX_->setX2(x);
    lnX_->setVisible(true);
}

void GraphEngine::hideCursorLine() { lnX_->setVisible(false); }
