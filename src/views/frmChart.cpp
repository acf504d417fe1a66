#include "views/frmChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QValueAxis>

#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/Twips.h"
#include "views/ViewLayout.h"

namespace {
// The entry selected when the settings file names none this list has.
constexpr int kDefaultScaleIndex = 4;

void setTwips(QWidget* w, const viewlayout::Rect& r) {
    w->setGeometry(twips::toPxX(r.left), twips::toPxY(r.top), twips::toPxX(r.width), twips::toPxY(r.height));
}
}  // namespace

void LoadScaleYList(QWidget* window) {
    if (!window) return;
    auto* box = window->findChild<QComboBox*>(QStringLiteral("cmbScale"));
    if (!box) return;
    for (const char* v : {"200000", "100000", "25000", "10000", "2500", "1000", "250", "100", "25", "10"})
        box->addItem(QString::fromLatin1(v));
    box->setCurrentIndex(5);
}

frmChart::frmChart(SharedState& state, QWidget* parent) : DocumentView(state, parent) {
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Diagram"));

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("frmChartBody"));
    setWidget(body_);

    chart_ = new QChart();
    chart_->setTitle(QStringLiteral("Concentrations"));
    series_ = new QBarSeries(chart_);
    chart_->addSeries(series_);
    auto* axisX = new QBarCategoryAxis(chart_);
    axisX->append(QStringLiteral("Concentrations"));
    chart_->addAxis(axisX, Qt::AlignBottom);
    series_->attachAxis(axisX);
    axisY_ = new QValueAxis(chart_);
    axisY_->setMin(0);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisY_);

    ch1 = new QChartView(chart_, body_);
    ch1->setObjectName(QStringLiteral("ch1"));
    ch1->setAccessibleName(QStringLiteral("Concentrations"));
    ch1->setRenderHint(QPainter::Antialiasing);

    lblScaleY = new QLabel(QStringLiteral("Y (ppm)  "), body_);
    lblScaleY->setObjectName(QStringLiteral("lblScaleY"));
    lblScaleY->adjustSize();

    cmbScale = new QComboBox(body_);
    cmbScale->setObjectName(QStringLiteral("cmbScale"));
    cmbScale->setEditable(true);
    // Enter sets the maximum; it must not grow the list.
    cmbScale->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: "25" stays 25, not the first entry "25000".
    cmbScale->setCompleter(nullptr);
    cmbScale->setAccessibleName(QStringLiteral("Y (ppm)"));
    cmbScale->setFixedWidth(twips::toPxX(1215));
    lblScaleY->setBuddy(cmbScale);
    // returnPressed, not a key filter: the box has the focus and hands keys to
    // its edit field directly, past any filter on the field.
    connect(cmbScale->lineEdit(), &QLineEdit::returnPressed, this, &frmChart::cmbScale_KeyPress);

    connect(cmbScale, &QComboBox::currentIndexChanged, this, &frmChart::cmbScale_Click);
    connect(cmbScale, &QComboBox::editTextChanged, this, &frmChart::cmbScale_Change);

    // Loading.
    LoadScaleYList(body_);
    int index = st_.InitScaleYIndex;
    // The graph windows' list is longer than this one; an index this list
    // does not have selects its default entry.
    if (index < 0 || index >= cmbScale->count()) index = kDefaultScaleIndex;
    cmbScale->setCurrentIndex(index);
    setAxisMaximum(textnum::leadingValue(cmbScale->currentText()));
    setColumns();
    resize(twips::toPxX(6000), twips::toPxY(4000));
}

void frmChart::placeInDocumentArea(double mainWidth, double panelWidth, double panelHeight) {
    const viewlayout::Rect r = viewlayout::lowerQuarter(mainWidth, panelWidth, panelHeight, true);
    setTwips(this, r);
}

void frmChart::setColumns() {
    series_->clear();
    const int n = std::max(0, st_.NofComponents);
    for (int i = 1; i <= n; ++i) {
        const QString name = i < st_.ComponentNames.size() ? st_.ComponentNames[i] : QString();
        auto* set = new QBarSet(name);
        // Nothing writes readings into the diagram; its columns start at 0.
        *set << 0;
        series_->append(set);
    }
    chart_->legend()->setVisible(true);
    chart_->legend()->setAlignment(Qt::AlignRight);
}

double frmChart::axisMaximum() const { return axisY_->max(); }

QStringList frmChart::columnLabels() const {
    QStringList l;
    for (QBarSet* s : series_->barSets()) l << s->label();
    return l;
}

bool frmChart::legendShown() const { return chart_->legend()->isVisible(); }

void frmChart::setAxisMaximum(double v) {
    // A maximum of 0 or below would turn the axis upside down or flat.
    if (!(v > 0)) return;
    axisY_->setRange(0, v);
}

void frmChart::cmbScale_Click(int index) {
    if (index < 0) return;
    setAxisMaximum(textnum::leadingValue(cmbScale->itemText(index)));
}

void frmChart::cmbScale_Change(const QString& text) {
    if (testing_ || text.isEmpty()) return;
    // The text stays only when it is a number as a whole, and that number is
    // the one its leading digits give.
    bool keep = false;
    try {
        keep = textnum::toDouble(text) == textnum::leadingValue(text);
    } catch (const textnum::ConversionError&) {
        keep = false;
    }
    if (keep) return;
    testing_ = true;
    cmbScale->setEditText(QString());
    testing_ = false;
}

void frmChart::cmbScale_KeyPress() {
    const QString text = cmbScale->currentText();
    if (text.isEmpty()) return;
    const double v = textnum::leadingValue(text);
    if (v == 0) return;
    setAxisMaximum(v);
}

void frmChart::resizeEvent(QResizeEvent* e) {
    DocumentView::resizeEvent(e);
    layoutControls();
}

void frmChart::layoutControls() {
    const QSize label = lblScaleY->sizeHint();
    const viewlayout::ChartLayout l =
        viewlayout::chartLayout(twips::fromPxX(width()), twips::fromPxY(height()), twips::fromPxX(label.width()),
                                twips::fromPxY(label.height()), twips::fromPxX(cmbScale->width()),
                                twips::fromPxY(cmbScale->sizeHint().height()));
    setTwips(ch1, l.chart);
    setTwips(lblScaleY, l.label);
    cmbScale->move(twips::toPxX(l.box.left), twips::toPxY(l.box.top));
    cmbScale->resize(cmbScale->width(), cmbScale->sizeHint().height());
}
