#pragma once
#include "views/DocumentView.h"

class QTableWidget;
struct SharedState;

// The table view: a grid headed "N", "Time", "Value", "Temper". It lives in
// the main window's document area; its close box only hides it while the
// program runs.
class frmFData : public DocumentView {
    Q_OBJECT
public:
    explicit frmFData(SharedState& state, QWidget* parent = nullptr);

    // The lower left quarter of the document area (all in twips): W the main
    // window's outer width, P and H the width and height of its side panel.
    void placeInDocumentArea(double mainWidth, double panelWidth, double panelHeight);

    // The grid as the rest of the program sees it: row 0 is the heading row.
    int Rows() const;
    void setRows(int rows);
    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    void Clear();
    // Every cell cleared, only the heading row left, the headings written again.
    void resetGrid();

    QTableWidget* grid() const { return Flx; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void writeHeadings();
    void layoutControls();

    QWidget* body_ = nullptr;
    QTableWidget* Flx = nullptr;
};
