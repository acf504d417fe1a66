#include "graph/frmOscil.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>

#include "core/SharedState.h"
#include "core/TextNum.h"
#include "platform/Colors.h"
#include "platform/PictureBox.h"
#include "platform/Twips.h"
#include "platform/Waits.h"

frmOscil::frmOscil(SharedState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("frmOscil"));
    setWindowTitle(QStringLiteral("GRAPH"));
    buildControls();
    engine_ = std::make_unique<GraphEngine>(state_, MyPict_->surface(), static_cast<GraphControls&>(*this));
    MyPict_->surface().onResized = [this] { engine_->redrawAfterResize(); };

    connect(cmbScaleY_->lineEdit(), &QLineEdit::textEdited, this, [this] { engine_->cmbScaleY_Change(); });
    connect(cmbScaleX_->lineEdit(), &QLineEdit::textEdited, this, [this] { engine_->cmbScaleX_Change(); });
    // The combo box hands its keys to its line edit directly, past any filter
    // on the line edit: the per-key rule watches the box itself.
    cmbScaleY_->installEventFilter(this);
    connect(chkLog_, &QCheckBox::toggled, this, [this] { engine_->chkLog_Click(); });
    connect(chkSynh_, &QCheckBox::toggled, this, [this] { chkSynh_Click(); });
    connect(MyPict_, &PictureBox::mousePressed, this,
            [this](Qt::MouseButton b, double, double) { MyPict_MouseDown(b); });
    connect(MyPict_, &PictureBox::mouseMoved, this, [this](double x, double) { MyPict_MouseMove(x); });
    Timer1_.setInterval(500);
    connect(&Timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    load();
    // Timer1 only has work while the pointer may have left a shown cursor
    // line or readout: it runs from a move over the plot until it finds the
    // pointer outside, instead of asking the display for the pointer twice
    // a second for as long as the window lives.
}

frmOscil::~frmOscil() {
    // The surface outlives nothing that could call back into a dead engine.
    MyPict_->surface().onResized = nullptr;
}

void frmOscil::buildControls() {
    MyPict_ = new PictureBox(this, rgb::make(224, 224, 224));
    MyPict_->setObjectName(QStringLiteral("MyPict"));
    MyPict_->setAccessibleName(QStringLiteral("Graph"));

    chkLog_ = new QCheckBox(QStringLiteral("Log Y"), this);
    chkLog_->setObjectName(QStringLiteral("chkLog"));
    chkLog_->setAccessibleName(QStringLiteral("Log Y"));
    chkSynh_ = new QCheckBox(QStringLiteral("Synchro"), this);
    chkSynh_->setObjectName(QStringLiteral("chkSynh"));
    chkSynh_->setAccessibleName(QStringLiteral("Synchro"));

    auto makeCombo = [this](const char* name, const char* accessible) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        // No inline completion: it would fill in the first entry that starts
        // with the typed digits ("250" became "25000"), and Enter took it.
        c->setCompleter(nullptr);
        c->setAccessibleName(QString::fromLatin1(accessible));
        return c;
    };
    cmbScaleX_ = makeCombo("cmbScaleX", "X(Pnt/Screen)");
    cmbScaleY_ = makeCombo("cmbScaleY", "Y(ppm x10)");
    lblScaleX_ = new QLabel(QStringLiteral("X(Pnt/Screen)  "), this);
    lblScaleX_->setObjectName(QStringLiteral("lblScaleX"));
    lblScaleX_->setAccessibleName(QStringLiteral("X(Pnt/Screen)"));
    lblScaleX_->setBuddy(cmbScaleX_);
    lblScaleY_ = new QLabel(QStringLiteral("Y(ppm x10)"), this);
    lblScaleY_->setObjectName(QStringLiteral("lblScaleY"));
    lblScaleY_->setAccessibleName(QStringLiteral("Y(ppm x10)"));
    lblScaleY_->setBuddy(cmbScaleY_);
    Timer1_.setObjectName(QStringLiteral("Timer1"));

    // The controls are placed by layoutControls, in twips as the window's
    // design has them.
}

void frmOscil::wireListClick(QComboBox* box, void (GraphEngine::*handler)()) {
    // A new selection (by the user or from code) raises currentIndexChanged;
    // a click on the entry that is already selected raises only activated.
    // Each selection runs the handler once.
    auto handledByChange = std::make_shared<bool>(false);
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, handler, handledByChange](int index) {
        if (index < 0) return;
        *handledByChange = true;
        QTimer::singleShot(0, box, [handledByChange] { *handledByChange = false; });
        (engine_.get()->*handler)();
    });
    connect(box, &QComboBox::activated, this, [this, handler, handledByChange](int) {
        if (*handledByChange) {
            *handledByChange = false;
            return;
        }
        (engine_.get()->*handler)();
    });
}

void frmOscil::LoadScaleYList() {
    {
        // Adding to an empty box would select its first entry by itself.
        const QSignalBlocker block(cmbScaleY_);
        const int before = cmbScaleY_->currentIndex();
        cmbScaleY_->addItems(GraphEngine::scaleYList());
        cmbScaleY_->setCurrentIndex(before);
        if (before < 0) cmbScaleY_->setEditText(QString());
    }
    cmbScaleY_->setCurrentIndex(GraphEngine::kScaleYDefault);
}

void frmOscil::LoadScaleXList() {
    const QSignalBlocker block(cmbScaleX_);
    const int before = cmbScaleX_->currentIndex();
    cmbScaleX_->addItems(GraphEngine::scaleXList());
    cmbScaleX_->setCurrentIndex(before);
    if (before < 0) cmbScaleX_->setEditText(QString());
}

void frmOscil::selectEntry(QComboBox* box, int index, int fallback) {
    // An index the list does not have (a damaged settings file) takes the
    // program's default entry instead of leaving the box without a scale.
    if (index < 0 || index >= box->count()) index = fallback;
    if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
}

void frmOscil::load() {
    GraphEngine& g = *engine_;
    // 1. Buffers and tables (the engine starts with abScaleY at 10000 and a
    //    one-column table).
    g.SetCompsToShow(state_.MainComponent, state_.ExtraComponent);
    wireListClick(cmbScaleY_, &GraphEngine::cmbScaleY_Click);
    wireListClick(cmbScaleX_, &GraphEngine::cmbScaleX_Click);
    // 2. The lists.
    LoadScaleYList();
    LoadScaleXList();
    // 3. The stored selections.
    const SharedState defaults;
    selectEntry(cmbScaleX_, state_.InitScaleXIndex, defaults.InitScaleXIndex);
    selectEntry(cmbScaleY_, state_.InitScaleYIndex, defaults.InitScaleYIndex);
    // 5. Scales from the selected texts.
    g.setPlotTop(1000);
    g.setPntPerScreen(1000);
    selectEntry(cmbScaleX_, state_.InitScaleXIndex, defaults.InitScaleXIndex);
    selectEntry(cmbScaleY_, state_.InitScaleYIndex, defaults.InitScaleYIndex);
    g.setPlotTop(static_cast<float>(textnum::leadingValue(cmbScaleY_->currentText())));
    std::int32_t points = 1000;
    try {
        points = textnum::toLong(textnum::leadingValue(cmbScaleX_->currentText()));
    } catch (const textnum::ConversionError&) {
    }
    g.setPntPerScreen(points > 0 ? points : 1000);
    // 6. Empty buffers of the screen's width.
    g.sizeBuffers(g.PntPerScreen());
    // 7. The cursor line appears only with the mouse read-out.
    g.hideCursorLine();
}

// ---------------------------------------------------------------- controls

bool frmOscil::logY() const { return chkLog_->isChecked(); }
bool frmOscil::synchro() const { return chkSynh_->isChecked(); }
QString frmOscil::scaleYText() const { return cmbScaleY_->currentText(); }
QString frmOscil::scaleXText() const { return cmbScaleX_->currentText(); }

void frmOscil::setScaleYText(const QString& text) {
    // A scale that names a list entry selects it (without a click), so the
    // selection that gets saved matches the scale shown; the same text is
    // left alone, so the cursor of someone typing stays where it is.
    const QSignalBlocker block(cmbScaleY_);
    const int i = cmbScaleY_->findText(text);
    if (i >= 0 && i != cmbScaleY_->currentIndex()) cmbScaleY_->setCurrentIndex(i);
    if (cmbScaleY_->currentText() != text) cmbScaleY_->setEditText(text);
}

void frmOscil::setScaleXText(const QString& text) {
    // A text that names a list entry selects it (without a click), so the
    // selection that gets saved matches the scale shown.
    const QSignalBlocker block(cmbScaleX_);
    const int i = cmbScaleX_->findText(text);
    if (i >= 0) cmbScaleX_->setCurrentIndex(i);
    cmbScaleX_->setEditText(text);
}

std::vector<frmOscil*> frmOscil::synchroWindows() const {
    // The main graph window is not in GraphWindows, but it is one of the
    // coupled windows: ticking Synchro or picking a scale in either of the
    // two start-up windows must reach the other.
    std::vector<frmOscil*> out;
    auto add = [&out](GraphWindowApi* w) {
        auto* g = dynamic_cast<frmOscil*>(w);
        if (g && std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    };
    add(state_.MainGraph);
    for (GraphWindowApi* w : state_.GraphWindows) add(w);
    return out;
}

std::vector<GraphEngine*> frmOscil::synchroPeers() const {
    std::vector<GraphEngine*> out;
    for (frmOscil* g : synchroWindows()) out.push_back(&g->engine());
    return out;
}

void frmOscil::chkSynh_Click() {
    const bool on = chkSynh_->isChecked();
    for (frmOscil* g : synchroWindows())
        if (g != this) g->chkSynh()->setChecked(on);
    waits::letEventsRun();
}

bool frmOscil::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cmbScaleY_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        int ascii = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ascii = 13;
        else if (!k->text().isEmpty()) ascii = k->text().at(0).unicode();
        // The rule lets pending events run; run from here, before the box has
        // the key, that would hand the next typed keys to the box first
        // ("250" became "052"). Right after this key is in, it cannot.
        if (ascii) QTimer::singleShot(0, this, [this, ascii] { engine_->cmbScaleY_KeyPress(ascii); });
    }
    return QWidget::eventFilter(watched, e);
}

void frmOscil::MyPict_MouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton && popupMenu) popupMenu(QCursor::pos());
}

void frmOscil::MyPict_MouseMove(double x) {
    // An interval of 0 is a stopped timer (the exit sequence sets it so).
    if (!Timer1_.isActive() && Timer1_.interval() > 0) Timer1_.start();
    if (showValueWindow) showValueWindow();
    if (showValueChecked && showValueChecked()) {
        engine_->placeCursorLine(x);
        waits::letEventsRun();
        const QString text = engine_->readoutText(x);
        if (showHelp) showHelp(text);
    } else {
        engine_->hideCursorLine();
    }
}

bool frmOscil::pointerOutside(QPoint p, const QRect& window, int clientHeight, int borderPx) {
    // Edges as the desktop reports a window rectangle: right and bottom lie
    // just past the last pixel.
    const int left = window.x(), right = window.x() + window.width(), bottom = window.y() + window.height();
    const int clientTop = bottom - clientHeight - borderPx;
    return p.x() <= left || p.x() >= right || p.y() >= bottom || p.y() <= clientTop;
}

void frmOscil::Timer1_Timer() {
    const QWidget* frame = frameWindow();
    const QRect window =
        frame->isWindow() ? frame->frameGeometry() : QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    const int border = static_cast<int>(std::lround(BorderWidthX() / twips::perPixelY()));
    if (pointerOutside(QCursor::pos(), window, height(), border)) {
        engine_->hideCursorLine();
        if (hideHelp) hideHelp();
        Timer1_.stop();  // until the pointer comes back
    }
}

QWidget* frmOscil::frameWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return this;
}

const QWidget* frmOscil::frameWindow() const { return const_cast<frmOscil*>(this)->frameWindow(); }

double frmOscil::BorderWidthX() const {
    const QWidget* frame = frameWindow();
    const int outer = frame->isWindow() ? frame->frameGeometry().width() : frame->width();
    return (outer - width()) / 2.0 * twips::perPixelX();
}

void frmOscil::sizeFromMain(double mainWidth, double pctWidth, double pctHeight) {
    QWidget* frame = frameWindow();
    const int w = twips::toPxX(mainWidth - pctWidth - 160);
    const int h = twips::toPxY(std::floor((pctHeight - 60) / 2));
    frame->setGeometry(0, 0, std::max(w, frame->minimumWidth()), std::max(h, frame->minimumHeight()));
}

void frmOscil::setLeftTwips(double left) {
    QWidget* frame = frameWindow();
    frame->move(twips::toPxX(left), frame->y());
}

// ---------------------------------------------------------------- layout

namespace {
// The bottom row in groups that stay together: the two check boxes at the
// plot's left edge, then "X" and "Y" (box and label each) flush right. When
// the window is too narrow for one line, the spacing shrinks first (the
// label "X(Pnt/Screen)  " gives up its trailing blanks, which are spacing);
// only then does a group move to a new line below, the plot giving up the
// height. A caption is never cut.
struct RowItem {
    QWidget* w;
    int width;   // with its full spacing
    int narrow;  // the least it needs to show its caption
    int gap;     // space before it inside its group
    int narrowGap;
};
struct RowGroup {
    std::vector<RowItem> items;
    bool right;  // flush with the plot's right edge
    int width(bool shrunk) const {
        int w = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            w += (shrunk ? items[i].narrow : items[i].width) + (i ? (shrunk ? items[i].narrowGap : items[i].gap) : 0);
        return w;
    }
};

int gapBetween(const RowGroup& a, const RowGroup& b, bool shrunk) {
    if (!a.right && b.right) return twips::toPxX(shrunk ? 45 : 240);
    return twips::toPxX(shrunk ? 15 : 20);
}

int lineWidth(const std::vector<const RowGroup*>& line, bool shrunk) {
    int w = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
        w += line[i]->width(shrunk) + (i ? gapBetween(*line[i - 1], *line[i], shrunk) : 0);
    return w;
}

// Wide enough for the longest entry in the box's font and style.
int comboWidth(const QComboBox* c) {
    int text = 0;
    for (int i = 0; i < c->count(); ++i) text = std::max(text, c->fontMetrics().horizontalAdvance(c->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    return c->style()
        ->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text + 4, c->fontMetrics().height()), c)
        .width();
}

int textWidth(const QWidget* w, const QString& text) {
    const QMargins m = w->contentsMargins();
    return w->fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 1;
}
}  // namespace

void frmOscil::layoutControls() {
    const QWidget* frame = frameWindow();
    const QSize outerPx = frame->isWindow() ? frame->frameGeometry().size() : frame->size();
    const double outerW = twips::fromPxX(outerPx.width()), outerH = twips::fromPxY(outerPx.height());

    const int plotLeft = twips::toPxX(40), plotTop = twips::toPxY(30);
    const int plotW = std::clamp(twips::toPxX(outerW - 200), 1, std::max(1, width() - plotLeft));

    int rowH = twips::toPxY(240);
    for (QWidget* w :
         std::initializer_list<QWidget*>{chkLog_, chkSynh_, cmbScaleX_, cmbScaleY_, lblScaleX_, lblScaleY_})
        rowH = std::max(rowH, w->sizeHint().height());
    const int comboW = std::max({twips::toPxX(920), comboWidth(cmbScaleX_), comboWidth(cmbScaleY_)});
    const int chkLogW = chkLog_->sizeHint().width(), chkSynhW = chkSynh_->sizeHint().width();
    const int lblXW = std::max(lblScaleX_->sizeHint().width(), textWidth(lblScaleX_, lblScaleX_->text()));
    const int lblXNarrow = textWidth(lblScaleX_, lblScaleX_->text().trimmed());
    const int lblYW = std::max(lblScaleY_->sizeHint().width(), textWidth(lblScaleY_, lblScaleY_->text()));

    const int g10 = twips::toPxX(10), g30 = twips::toPxX(30), g15 = twips::toPxX(15);
    const RowGroup checks{
        {{chkLog_, chkLogW, chkLogW, 0, 0}, {chkSynh_, chkSynhW, chkSynhW, twips::toPxX(120), twips::toPxX(45)}},
        false};
    const RowGroup xs{{{cmbScaleX_, comboW, comboW, 0, 0}, {lblScaleX_, lblXW, lblXNarrow, g30, g15}}, true};
    const RowGroup ys{{{cmbScaleY_, comboW, comboW, 0, 0}, {lblScaleY_, lblYW, lblYW, g10, g10}}, true};

    // Lines: as many groups on each as fit with the spacing shrunk.
    std::vector<std::vector<const RowGroup*>> lines{{&checks}};
    for (const RowGroup* g : {&xs, &ys}) {
        std::vector<const RowGroup*> tryLine = lines.back();
        tryLine.push_back(g);
        if (lineWidth(tryLine, true) <= plotW) lines.back() = tryLine;
        else lines.push_back({g});
    }

    const int lineGap = twips::toPxY(30);
    const int rowsH = static_cast<int>(lines.size()) * rowH + static_cast<int>(lines.size() - 1) * lineGap;
    int plotH = twips::toPxY(outerH - 850) - static_cast<int>(lines.size() - 1) * (rowH + lineGap);
    // The row stays inside the window whatever its frame takes.
    const int below = twips::toPxY(10);
    plotH = std::max(1, std::min(plotH, height() - plotTop - below - rowsH));
    MyPict_->setGeometry(plotLeft, plotTop, plotW, plotH);

    int y = plotTop + plotH + below;
    for (const auto& line : lines) {
        const bool shrunk = lineWidth(line, false) > plotW;
        int rightW = 0;
        const RowGroup* prevRight = nullptr;
        for (const RowGroup* g : line) {
            if (!g->right) continue;
            rightW += g->width(shrunk) + (prevRight ? gapBetween(*prevRight, *g, shrunk) : 0);
            prevRight = g;
        }
        int x = plotLeft;
        bool firstRight = true;
        const RowGroup* prev = nullptr;
        for (const RowGroup* g : line) {
            if (g->right && firstRight) {
                x = std::max(prev ? x + gapBetween(*prev, *g, shrunk) : plotLeft, plotLeft + plotW - rightW);
                firstRight = false;
            } else if (prev) {
                x += gapBetween(*prev, *g, shrunk);
            }
            for (std::size_t i = 0; i < g->items.size(); ++i) {
                const RowItem& it = g->items[i];
                if (i) x += shrunk ? it.narrowGap : it.gap;
                const int w = shrunk ? it.narrow : it.width;
                it.w->setGeometry(x, y, w, rowH);
                x += w;
            }
            prev = g;
        }
        y += rowH + lineGap;
    }
}

void frmOscil::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutControls();
}

void frmOscil::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The sub-window's frame is known once it is shown.
    layoutControls();
}

void frmOscil::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange)
        layoutControls();
}

void frmOscil::closeEvent(QCloseEvent* e) {
    // The graph windows live as long as the program.
    if (!state_.AppClosing) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}
