/*
 * Presents a table whose row 0 is the heading row, although the Qt widget keeps headings apart
 * from its body rows. Rows, setRows, TextMatrix and setTextMatrix translate between the two
 * numberings, so row 1 here is body row 0 there. Resizing recomputes the grid's size and font from
 * the window's outer size.
 */
#include "views/frmFData.h"

#include <QHeaderView>
#include <QTableWidget>

#include "core/SharedState.h"
#include "platform/Twips.h"
#include "views/ViewLayout.h"

namespace {
const char* const kHeadings[4] = {"N", "Time", "Value", "Temper"};
}

frmFData::frmFData(SharedState& state, QWidget* parent) : DocumentView(state, parent) {
    setObjectName(QStringLiteral("frmFData"));
    setWindowTitle(QStringLiteral("TABLE"));

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("frmFDataBody"));
    setWidget(body_);

    // The heading row is the grid's fixed row; the body rows stay empty since
    // nothing writes readings into the table.
    Flx = new QTableWidget(1, 4, body_);
    Flx->setObjectName(QStringLiteral("Flx"));
    Flx->setAccessibleName(QStringLiteral("TABLE"));
    Flx->verticalHeader()->hide();
    // The four columns share the grid's width, so the headings grow with it.
    Flx->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Flx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Flx->move(0, 0);
    writeHeadings();
    resize(twips::toPxX(6000), twips::toPxY(4000));
}

void frmFData::placeInDocumentArea(double mainWidth, double panelWidth, double panelHeight) {
    const viewlayout::Rect r = viewlayout::lowerQuarter(mainWidth, panelWidth, panelHeight, false);
    setGeometry(twips::toPxX(r.left), twips::toPxY(r.top), twips::toPxX(r.width), twips::toPxY(r.height));
}

void frmFData::writeHeadings() {
    for (int c = 0; c < 4; ++c) setTextMatrix(0, c, QString::fromLatin1(kHeadings[c]));
}

int frmFData::Rows() const { return Flx->rowCount() + 1; }

// One row means headings only, so 1, 0 and negative counts all leave no body rows, and Rows() then
// reports 1.
void frmFData::setRows(int rows) { Flx->setRowCount(std::max(0, rows - 1)); }

// Row 3 reads body item 2. A column or row outside the grid, or a cell never written, reads as an
// empty text.
QString frmFData::TextMatrix(int row, int col) const {
    if (col < 0 || col >= Flx->columnCount()) return {};
    if (row == 0) {
        const QTableWidgetItem* h = Flx->horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* it = Flx->item(row - 1, col);
    return it ? it->text() : QString();
}

// Writes outside the grid are dropped and do not enlarge it, so setRows has to come first. The
// table owns each new item and deletes the one it replaces.
void frmFData::setTextMatrix(int row, int col, const QString& text) {
    if (col < 0 || col >= Flx->columnCount() || row < 0 || row >= Rows()) return;
    if (row == 0) {
        Flx->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    Flx->setItem(row - 1, col, new QTableWidgetItem(text));
}

// clearContents leaves the headings and the row count alone, so the headings are blanked
// separately.
void frmFData::Clear() {
    Flx->clearContents();
    for (int c = 0; c < Flx->columnCount(); ++c) Flx->setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

void frmFData::resetGrid() {
    Clear();
    setRows(1);
    // This has to follow Clear, which has just blanked the headings.
    writeHeadings();
}

void frmFData::resizeEvent(QResizeEvent* e) {
    DocumentView::resizeEvent(e);
    layoutControls();
}

// A window 6000 twips wide gives a grid of 5800 and a font of 5800 / 500 = 11 points. The font is
// set only when its size changes, on the heading row too.
void frmFData::layoutControls() {
    const viewlayout::GridLayout l = viewlayout::gridLayout(twips::fromPxX(width()), twips::fromPxY(height()));
    Flx->setGeometry(0, 0, twips::toPxX(l.grid.width), twips::toPxY(l.grid.height));
    QFont f = Flx->font();
    if (f.pointSize() != l.fontPoints) {
        f.setPointSize(l.fontPoints);
        Flx->setFont(f);
        Flx->horizontalHeader()->setFont(f);
    }
}
