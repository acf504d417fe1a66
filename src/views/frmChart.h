#pragma once
#include "views/DocumentView.h"

class QBarSeries;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QValueAxis;
struct SharedState;

// Fills the scale box named "cmbScale" of the given window with the
// diagram's linear full scales and selects "1000" (index 5).
void LoadScaleYList(QWidget* window);

// The diagram view: one column per component and a box for the vertical
// maximum. It lives in the main window's document area; its close box only
// hides it while the program runs.
class frmChart : public DocumentView {
    Q_OBJECT
public:
    explicit frmChart(SharedState& state, QWidget* parent = nullptr);

    // The lower right quarter of the document area (all in twips): W the main
    // window's outer width, P and H the width and height of its side panel.
    void placeInDocumentArea(double mainWidth, double panelWidth, double panelHeight);

    // One column per component, labelled with the component names, legend on.
    void setColumns();

    double axisMaximum() const;
    QStringList columnLabels() const;
    bool legendShown() const;

    QChartView* chartView() const { return ch1; }
    QComboBox* scaleBox() const { return cmbScale; }
    QLabel* scaleLabel() const { return lblScaleY; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void cmbScale_Click(int index);
    void cmbScale_Change(const QString& text);
    void cmbScale_KeyPress();
    void setAxisMaximum(double v);
    void layoutControls();

    QWidget* body_ = nullptr;
    QChartView* ch1 = nullptr;
    QChart* chart_ = nullptr;
    QBarSeries* series_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QComboBox* cmbScale = nullptr;
    QLabel* lblScaleY = nullptr;
    bool testing_ = false;  // inside the text test: its own clearing is no edit
};
