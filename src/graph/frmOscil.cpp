#include "graph/frmOscil.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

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
    cmbScaleY_->lineEdit()->installEventFilter(this);
    connect(chkLog_, &QCheckBox::toggled, this, [this] { engine_->chkLog_Click(); });
    connect(chkSynh_, &QCheckBox::toggled, this, [this] { chkSynh_Click(); });
    connect(MyPict_, &PictureBox::mousePressed, this,
            [this](Qt::MouseButton b, double, double) { MyPict_MouseDown(b); });
    connect(MyPict_, &PictureBox::mouseMoved, this, [this](double x, double) { MyPict_MouseMove(x); });
    Timer1_.setInterval(500);
    connect(&Timer1_, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    load();
    Timer1_.start();
}

frmOscil::~frmOscil() {
    // The surface outlives nothing that could call back into a dead engine.
    MyPict_->surface().onResized = nullptr;
}

void frmOscil::buildControls() {
    MyPict_ = new PictureBox(this, rgb::make(224, 224, 224));
    MyPict_->setObjectName(QStringLiteral("MyPict"));
    MyPict_->setAccessibleName(QStringLiteral("Graph"));
    MyPict_->setMinimumSize(60, 40);
    MyPict_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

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
        c->setAccessibleName(QString::fromLatin1(accessible));
        c->setMinimumContentsLength(7);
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

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkLog_);
    bottom->addWidget(chkSynh_);
    bottom->addStretch(1);
    bottom->addWidget(cmbScaleX_);
    bottom->addWidget(lblScaleX_);
    bottom->addWidget(cmbScaleY_);
    bottom->addWidget(lblScaleY_);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(3, 2, 3, 2);
    col->setSpacing(1);
    col->addWidget(MyPict_, 1);
    col->addLayout(bottom);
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
    const QSignalBlocker block(cmbScaleY_);
    cmbScaleY_->setEditText(text);
}

void frmOscil::setScaleXText(const QString& text) {
    // A text that names a list entry selects it (without a click), so the
    // selection that gets saved matches the scale shown.
    const QSignalBlocker block(cmbScaleX_);
    const int i = cmbScaleX_->findText(text);
    if (i >= 0) cmbScaleX_->setCurrentIndex(i);
    cmbScaleX_->setEditText(text);
}

std::vector<GraphEngine*> frmOscil::synchroPeers() const {
    std::vector<GraphEngine*> out;
    for (GraphWindowApi* w : state_.GraphWindows)
        if (auto* g = dynamic_cast<frmOscil*>(w)) out.push_back(&g->engine());
    return out;
}

void frmOscil::chkSynh_Click() {
    const bool on = chkSynh_->isChecked();
    for (GraphWindowApi* w : state_.GraphWindows)
        if (auto* g = dynamic_cast<frmOscil*>(w)) g->chkSynh()->setChecked(on);
    waits::letEventsRun();
}

bool frmOscil::eventFilter(QObject* watched, QEvent* e) {
    if (watched == cmbScaleY_->lineEdit() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        int ascii = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ascii = 13;
        else if (!k->text().isEmpty()) ascii = k->text().at(0).unicode();
        if (ascii) engine_->cmbScaleY_KeyPress(ascii);
    }
    return QWidget::eventFilter(watched, e);
}

void frmOscil::MyPict_MouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton && popupMenu) popupMenu(QCursor::pos());
}

void frmOscil::MyPict_MouseMove(double x) {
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

void frmOscil::Timer1_Timer() {
    const QPoint p = QCursor::pos();
    const QRect r(mapToGlobal(QPoint(0, 0)), size());
    if (!r.contains(p)) {
        engine_->hideCursorLine();
        if (hideHelp) hideHelp();
    }
}

double frmOscil::BorderWidthX() const {
    const QWidget* frame = parentWidget() ? parentWidget() : this;
    return (frame->frameGeometry().width() - width()) / 2.0 * twips::perPixelX();
}

void frmOscil::closeEvent(QCloseEvent* e) {
    // The graph windows live as long as the program.
    if (!state_.AppClosing) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}
