#include "ui/MDIFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <cmath>

#include "acquisition/Acquisition.h"
#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "graph/frmOscil.h"
#include "link/mdRS485.h"
#include "link/orvex_cmnd.h"
#include "platform/CommControl.h"
#include "platform/Twips.h"
#include "platform/Waits.h"
#include "recording/Recorder.h"
#include "ui/frmComment.h"
#include "views/frmVal.h"

namespace {
settings::Placement placementOf(const QWidget* w) {
    settings::Placement p;
    if (!w) return p;
    const QRect r = w->isWindow() ? w->frameGeometry() : w->geometry();
    p.left = twips::fromPxX(r.x());
    p.top = twips::fromPxY(r.y());
    p.width = twips::fromPxX(r.width());
    p.height = twips::fromPxY(r.height());
    p.windowState = w->isMinimized() ? 1 : (w->isMaximized() ? 2 : 0);
    return p;
}

void setTwipsGeometry(QWidget* w, double left, double top, double width, double height) {
    if (!w) return;
    const int x = twips::toPxX(left), y = twips::toPxY(top);
    const int wd = std::max(1, twips::toPxX(width)), ht = std::max(1, twips::toPxY(height));
    w->move(x, y);
    if (w->isWindow()) {
        // Width and height name the outer size; take off the frame if known.
        const QSize frameExtra = w->frameGeometry().size() - w->geometry().size();
        w->resize(std::max(1, wd - frameExtra.width()), std::max(1, ht - frameExtra.height()));
    } else {
        w->resize(wd, ht);
    }
}
}  // namespace

MDIFrm::MDIFrm(SharedState& state, QWidget* parent) : QMainWindow(parent), st_(state) {
    setObjectName(QStringLiteral("MDIFrm"));
    setWindowTitle(QStringLiteral("Orvex CH4 - Monitoring"));
    st_.BaseCaption = windowTitle();

    myComm = new CommControl(this);
    myComm->setObjectName(QStringLiteral("myComm"));
    const QString ini = st_.IniFile;
    myComm->setDeviceResolver([ini](int n) { return devicePathForPort(ini, n); });
    st_.myComm = myComm;
    st_.StatusLine = this;

    recorder_ = std::make_unique<Recorder>(st_, this);
    acq_ = std::make_unique<Acquisition>(st_, *myComm, recorder_.get(), this);
    connect(myComm, &CommControl::OnComm, acq_.get(), &Acquisition::myComm_OnComm);

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);

    buildMenus();
    buildToolbar();
    buildStatusBar();

    HTmr_.setObjectName(QStringLiteral("HTmr"));
    HTmr_.setInterval(st_.INTERVAL * 1000);
    connect(&HTmr_, &QTimer::timeout, this, [this] {
        recorder_->onTimerTick();
        acq_->onTimerTick();
    });
    HTmr_.start();

    connect(recorder_.get(), &Recorder::recordingChanged, this, &MDIFrm::showRecordingState);
    connect(recorder_.get(), &Recorder::captionChanged, this, &QWidget::setWindowTitle);
    connect(acq_.get(), &Acquisition::findDisabled, this, [this] {
        if (QAction* a = action(QStringLiteral("Find"))) a->setEnabled(false);
    });

    // The main graph window exists from the start, hidden until the first
    // activation shows it.
    graph_ = new frmOscil(st_);
    graph_->setWindowTitle(QStringLiteral("GRAPH"));
    graphSub_ = mdi_->addSubWindow(graph_);
    graphSub_->setObjectName(QStringLiteral("frmOscilWindow"));
    graphSub_->installEventFilter(this);
    graphSub_->hide();
    st_.MainGraph = graph_;

    comment_ = new frmComment(st_, recorder_.get(), this);
    comment_->hide();
    st_.CommentDialog = comment_;

    resize(twips::toPxX(10000), twips::toPxY(8000));
}

MDIFrm::~MDIFrm() {
    st_.MainGraph = nullptr;
    st_.GraphWindows[0] = nullptr;
    st_.ValueWindow = nullptr;
    st_.CommentDialog = nullptr;
    st_.StatusLine = nullptr;
    st_.myComm = nullptr;
    delete val_;
}

QAction* MDIFrm::action(const QString& key) const { return findChild<QAction*>(key); }

void MDIFrm::buildMenus() {
    auto add = [this](QMenu* m, const char* name, const QString& text, auto slot) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnuRunSaving = add(file, "mnuRunSaving", QStringLiteral("&Run Saving"), &MDIFrm::mnuRunSaving_Click);
    mnuEndSaving = add(file, "mnuEndSaving", QStringLiteral("&End Saving"), &MDIFrm::mnuEndSaving_Click);
    add(file, "mnuReadConf", QStringLiteral("Load &PreSet"), &MDIFrm::mnuReadConf_Click);
    add(file, "mnuSaveConf", QStringLiteral("&Save Config"), &MDIFrm::mnuSaveConf_Click);
    add(file, "mnuExit", QStringLiteral("E&xit"), &MDIFrm::mnuExit_Click);
    QMenu* mode = menuBar()->addMenu(QStringLiteral("&Mode"));
    mode->setObjectName(QStringLiteral("mnuMode"));
    add(mode, "mnuRun", QStringLiteral("&Run"), &MDIFrm::mnuRun_Click);
    showRecordingState(false);
}

void MDIFrm::buildToolbar() {
    Tbr1 = addToolBar(QStringLiteral("Tools"));
    Tbr1->setObjectName(QStringLiteral("Tbr1"));
    Tbr1->setMovable(false);
    Tbr1->setToolButtonStyle(Qt::ToolButtonTextOnly);

    auto button = [this](const QString& key, const QString& caption, const QString& tip, bool checkable = false) {
        QAction* a = Tbr1->addAction(caption);
        a->setObjectName(key);
        a->setToolTip(tip.isEmpty() ? QString(caption).remove(QLatin1Char('&')) : tip);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, key] { Tbr1_ButtonClick(key); });
        return a;
    };

    auto* typeLabel = new QLabel(QStringLiteral("Type of Device: "), Tbr1);
    typeLabel->setObjectName(QStringLiteral("Text1"));
    Tbr1->addWidget(typeLabel);
    cmbType = new QComboBox(Tbr1);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->setAccessibleName(QStringLiteral("Type of Device:"));
    typeLabel->setBuddy(cmbType);
    Tbr1->addWidget(cmbType);
    Tbr1->addSeparator();

    button(QStringLiteral("Find"), QStringLiteral("Find"), QStringLiteral("Find Devices"));
    Tbr1->addSeparator();
    button(QStringLiteral("Run"), QStringLiteral("&Run"), QStringLiteral("Включить прием данных"));
    button(QStringLiteral("Stop"), QStringLiteral("&Stop"), QStringLiteral("Остановить прием данных"));
    Tbr1->addSeparator();
    button(QStringLiteral("Write"), QStringLiteral("&Write"), QStringLiteral("Включить запись в файл"), true);
    button(QStringLiteral("Graph"), QStringLiteral("Graph"), QString(), true);
    Tbr1->addSeparator();

    auto* sendLabel = new QLabel(QStringLiteral(" Send Comand: "), Tbr1);
    sendLabel->setObjectName(QStringLiteral("Text3"));
    Tbr1->addWidget(sendLabel);
    TxtTo = new QLineEdit(QStringLiteral("CDAT?"), Tbr1);
    TxtTo->setObjectName(QStringLiteral("TxtTo"));
    TxtTo->setAccessibleName(QStringLiteral("Send Comand:"));
    TxtTo->setMaximumWidth(120);
    sendLabel->setBuddy(TxtTo);
    Tbr1->addWidget(TxtTo);
    button(QStringLiteral("Send"), QStringLiteral("Se&nd"), QStringLiteral("Послать команду"));
    Tbr1->addSeparator();
    button(QStringLiteral("Exit"), QStringLiteral("E&xit"), QString());
}

void MDIFrm::buildStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    const char* names[5] = {"Message", "Time", "Date", "Data", "Marker"};
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        panels_[i]->setAccessibleName(QString::fromLatin1(names[i]));
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setContentsMargins(4, 0, 4, 0);
        if (i == 0)
            sb->addWidget(panels_[i], 1);
        else
            sb->addPermanentWidget(panels_[i]);
    }
    panels_[3]->setText(QStringLiteral("0"));
    panels_[4]->setText(QStringLiteral("0"));
    auto tick = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        panels_[1]->setText(now.toString(QStringLiteral("hh:mm")));
        panels_[2]->setText(now.toString(QStringLiteral("dd.MM.yyyy")));
    };
    tick();
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, tick);
    clock_.start();
}

void MDIFrm::setStatusText(const QString& text) { panels_[0]->setText(text); }
QString MDIFrm::statusText() const { return panels_[0]->text(); }

// --- start-up ----------------------------------------------------------------

void MDIFrm::startUp() {
    // The device types; selecting the second one applies its frame marker.
    const QStringList types = orvex::DeviceTypes();
    cmbType->blockSignals(true);
    cmbType->addItems(types);
    cmbType->blockSignals(false);
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this](int) {
        orvex::cmbType_Click(st_, cmbType->currentText(), [this] { mnuStop_Click(); });
    });
    if (cmbType->currentIndex() == orvex::DefaultDeviceTypeIndex) cmbType->setCurrentIndex(-1);
    cmbType->setCurrentIndex(orvex::DefaultDeviceTypeIndex);
    orvex::InitCommands(st_);

    settings::LoadHooks hooks;
    hooks.preset = [this] {
        setTwipsGeometry(this, 50, 50, 10000, 8000);
        selectScale(graph_, "cmbScaleY", 4);
    };
    hooks.setTimerInterval = [this](int s) { HTmr_.setInterval(s * 1000); };
    settings::ReadIni(st_, hooks);

    hide();
    val_ = new frmVal();
    st_.ValueWindow = val_;
    val_->hide();
    val_->show();
    show();
    firstActivation();
}

void MDIFrm::selectScale(frmOscil* g, const char* box, int index) {
    if (!g) return;
    if (auto* c = g->findChild<QComboBox*>(QString::fromLatin1(box))) {
        if (index >= 0 && index < c->count()) c->setCurrentIndex(index);
    }
}

void MDIFrm::firstActivation() {
    st_.LastValueText = QStringList{QString()};
    if (activated_) return;
    activated_ = true;

    mnuGraph_Click();
    addGraph_ = new frmOscil(st_);
    addGraph_->setWindowTitle(QStringLiteral("GRAPH Add"));
    addGraphSub_ = mdi_->addSubWindow(addGraph_);
    addGraphSub_->setObjectName(QStringLiteral("frmOscilAddWindow"));
    addGraphSub_->installEventFilter(this);
    st_.GraphWindows[0] = addGraph_;
    st_.GraphOpened[0] = true;
    addGraphSub_->show();

    selectScale(graph_, "cmbScaleY", st_.InitScaleYIndex);
    selectScale(addGraph_, "cmbScaleY", st_.InitScaleYIndexAdd[0]);
    selectScale(graph_, "cmbScaleX", st_.InitScaleXIndex);
    selectScale(addGraph_, "cmbScaleX", st_.InitScaleXIndexAdd[0]);

    setTwipsGeometry(this, st_.MDILeft, st_.MDITop, st_.MDIWidth, st_.MDIHeight);
    if (val_) {
        val_->move(twips::toPxX(st_.frmValLeft), twips::toPxY(st_.frmValTop));
        val_->makeTopmost();
    }
    placeGraphWindows();
}

bool MDIFrm::event(QEvent* e) {
    // Every activation starts the latest-reading text afresh.
    if (e->type() == QEvent::WindowActivate) st_.LastValueText = QStringList{QString()};
    return QMainWindow::event(e);
}

// --- layout ----------------------------------------------------------------

void MDIFrm::tileSideBySide() {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : {graphSub_, addGraphSub_})
        if (s && s->isVisible()) subs << s;
    if (subs.isEmpty()) return;
    const QSize area = mdi_->viewport()->size();
    const int w = area.width() / static_cast<int>(subs.size());
    int x = 0;
    for (QMdiSubWindow* s : subs) {
        s->showNormal();
        s->setGeometry(x, 0, w, area.height());
        x += w;
    }
}

void MDIFrm::placeGraphWindows() {
    auto place = [](QMdiSubWindow* s, int state, int x1, int x2, int y1, int y2) {
        if (!s) return;
        if (s->isMinimized() || s->isMaximized()) {
            if (state == 1) s->showMinimized();
            else if (state == 2) s->showMaximized();
            else s->showNormal();
        } else {
            setTwipsGeometry(s, x1, y1, x2, y2);
        }
    };
    if (st_.W2X1 + st_.W2X2 + st_.W2Y1 + st_.W2Y2 == 0) tileSideBySide();
    else place(addGraphSub_, st_.W2State, st_.W2X1, st_.W2X2, st_.W2Y1, st_.W2Y2);
    if (st_.W1X1 + st_.W1X2 + st_.W1Y1 + st_.W1Y2 == 0) tileSideBySide();
    else place(graphSub_, st_.W1State, st_.W1X1, st_.W1X2, st_.W1Y1, st_.W1Y2);
}

void MDIFrm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (!activated_) return;
    waits::letEventsRun();
    if (val_ && !isMinimized()) {
        val_->showNormal();
        val_->makeTopmost();
    }
    placeGraphWindows();
}

void MDIFrm::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && val_) {
        if (isMinimized()) val_->showMinimized();
        else {
            val_->showNormal();
            val_->makeTopmost();
        }
    }
}

bool MDIFrm::eventFilter(QObject* watched, QEvent* e) {
    // Graph windows cannot be closed while the program runs.
    if (e->type() == QEvent::Close && (watched == graphSub_ || watched == addGraphSub_) && !st_.AppClosing) {
        e->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// --- commands ----------------------------------------------------------------

void MDIFrm::mnuRun_Click() { acq_->mnuRun_Click(); }
void MDIFrm::mnuStop_Click() { acq_->mnuStop_Click(); }
void MDIFrm::mnuRunSaving_Click() { recorder_->startRecording(); }
void MDIFrm::mnuEndSaving_Click() { recorder_->endRecording(); }

void MDIFrm::showRecordingState(bool on) {
    if (mnuRunSaving) {
        mnuRunSaving->setEnabled(!on);
        mnuRunSaving->setVisible(!on);
    }
    if (mnuEndSaving) {
        mnuEndSaving->setEnabled(on);
        mnuEndSaving->setVisible(on);
    }
    if (QAction* w = action(QStringLiteral("Write"))) {
        w->setText(on ? QStringLiteral("End") : QStringLiteral("&Write"));
        w->setChecked(on);
    }
    if (!on) setWindowTitle(st_.BaseCaption);
}

void MDIFrm::mnuGraph_Click() {
    graphOn_ = !graphOn_;
    if (QAction* a = action(QStringLiteral("Graph"))) a->setChecked(graphOn_);
    for (QMdiSubWindow* s : {graphSub_, addGraphSub_}) {
        if (!s) continue;
        if (graphOn_) s->show();
        else s->hide();
    }
}

void MDIFrm::mnuReadConf_Click() {
    setTwipsGeometry(this, 50, 50, 10000, 8000);
    st_.InitScaleYIndex = 4;
    st_.InitScaleYIndexAdd[0] = 4;
    st_.InitScaleXIndex = 7;
    st_.InitScaleXIndexAdd[0] = 5;
    selectScale(graph_, "cmbScaleY", 4);
    if (!addGraph_) return;  // start-up: the additional window comes later
    selectScale(addGraph_, "cmbScaleY", 4);
    selectScale(graph_, "cmbScaleX", 7);
    selectScale(addGraph_, "cmbScaleX", 5);
    if (val_ && addGraphSub_ && graphSub_)
        val_->move(twips::toPxX(twips::fromPxX(addGraphSub_->x()) + 40),
                   twips::toPxY(twips::fromPxY(graphSub_->y()) + 280));
    st_.Limit1 = 50;
    st_.Limit2 = 80;
    for (GraphWindowApi* g : {static_cast<GraphWindowApi*>(graph_), static_cast<GraphWindowApi*>(addGraph_)}) {
        g->SetLimit1Y(st_.Limit1);
        g->SetLimit2Y(st_.Limit2);
    }
    tileSideBySide();
    if (val_) val_->show();
}

void MDIFrm::mnuSaveConf_Click() { settings::SaveIni(st_, *this); }

void MDIFrm::Tbr1_ButtonClick(const QString& key) {
    if (key == QLatin1String("Run")) acq_->mnuRun_Click();
    else if (key == QLatin1String("Stop")) acq_->mnuStop_Click();
    else if (key == QLatin1String("Send")) acq_->Send(TxtTo->text());
    else if (key == QLatin1String("Write")) {
        if (recorder_->isRecording()) mnuEndSaving_Click();
        else mnuRunSaving_Click();
        showRecordingState(recorder_->isRecording());
    } else if (key == QLatin1String("Graph")) mnuGraph_Click();
    else if (key == QLatin1String("Exit")) mnuExit_Click();
}

void MDIFrm::mnuExit_Click() {
    if (exiting_) return;
    exiting_ = true;
    st_.AppClosing = true;
    HTmr_.stop();
    acq_->mnuStop_Click();
    rs485::SleepWait(100, 10);
    if (comment_) comment_->hide();
    if (val_) val_->close();
    unload();
    close();
}

void MDIFrm::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    recorder_->endRecording();
    acq_->tmrSound().stop();
}

void MDIFrm::closeEvent(QCloseEvent* e) {
    if (!exiting_) {
        // The close box does what Exit does.
        e->ignore();
        mnuExit_Click();
        return;
    }
    unload();
    if (comment_) comment_->close();
    QMainWindow::closeEvent(e);
    // The process ends with the main window.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// --- placements for Save Config ------------------------------------------------

settings::Placement MDIFrm::mainWindow() const { return placementOf(this); }
settings::Placement MDIFrm::valueWindow() const { return placementOf(val_); }
settings::Placement MDIFrm::mainGraph() const { return placementOf(graphSub_); }
settings::Placement MDIFrm::addGraph() const { return placementOf(addGraphSub_); }

int MDIFrm::scaleYIndex(int graph) const {
    const frmOscil* g = graph == 0 ? graph_ : addGraph_;
    auto* c = g ? g->findChild<QComboBox*>(QStringLiteral("cmbScaleY")) : nullptr;
    return c ? c->currentIndex() : 0;
}

int MDIFrm::scaleXIndex(int graph) const {
    const frmOscil* g = graph == 0 ? graph_ : addGraph_;
    auto* c = g ? g->findChild<QComboBox*>(QStringLiteral("cmbScaleX")) : nullptr;
    return c ? c->currentIndex() : 0;
}
