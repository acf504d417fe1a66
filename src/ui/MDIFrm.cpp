#include "ui/MDIFrm.h"
#include "ui/ProgramIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QVBoxLayout>

#include "acquisition/Acquisition.h"
#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "graph/frmOscil.h"
#include "link/orvex_cmnd.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "platform/Waits.h"
#include "recording/Recorder.h"
#include "service/ServiceController.h"
#include "ui/Accessibility.h"
#include "ui/GraphHookup.h"
#include "ui/KeyboardNavigation.h"
#include "ui/NetworkLink.h"
#include "ui/StatusPanels.h"
#include "ui/frmComment.h"
#include "views/frmData.h"
#include "views/frmVal.h"

MDIFrm::MDIFrm(SharedState& state, QWidget* parent) : QMainWindow(parent), st_(state) {
    setObjectName(QStringLiteral("MDIFrm"));
    // Before any control exists: Qt keeps the first interface it makes.
    a11y::install();
    installProgramIcon();
    // Its accessible name is its title, the data file's name included.
    setWindowTitle(QStringLiteral("Orvex CH4 - Monitoring"));

    myComm = new CommControl(this);
    myComm->setObjectName(QStringLiteral("myComm"));
    myComm->setDeviceResolver([this](int n) { return deviceForPort(st_, n); });
    st_.myComm = myComm;
    st_.StatusLine = this;

    recorder_ = std::make_unique<Recorder>(st_, this);
    acq_ = std::make_unique<Acquisition>(st_, *myComm, recorder_.get(), this);
    connect(myComm, &CommControl::OnComm, acq_.get(), &Acquisition::myComm_OnComm);
    // A lost device is reported (and, while acquisition is on, looked for
    // again) by the acquisition.

    // The toolbar across the top, below it the Commands panel on the left
    // and the document area.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("MDIClient"));
    auto* rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* below = new QHBoxLayout;
    below->setSpacing(0);
    mdi_ = new QMdiArea(client);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setBackground(QColor(128, 128, 128));
    menus_ = buildMainMenus(menuBar());
    tbr_ = buildMainToolbar(client, [this](const QString& key) { Tbr1_ButtonClick(key); });
    pct_ = buildCommandsPanel(client);
    rows->addWidget(tbr_.Tbr1);
    below->addWidget(pct_.pct);
    below->addWidget(mdi_, 1);
    rows->addLayout(below, 1);
    setCentralWidget(client);
    status_ = new StatusPanels(statusBar(), this);
    net_ = std::make_unique<NetworkLink>(st_, *acq_, statusBar());
    readout_ = new GraphReadout(menus_.mnuSV, menus_.item(QStringLiteral("mnuShowVal")), this);
    service_ = new ServiceController(st_, *myComm, recorder_.get(), acq_.get(), this);
    service_->attachZeroBoxes(tbr_.txtZ, tbr_.lblToZ);
    connectCommands();
    new KeyboardNavigation(this, tbr_.Tbr1, pct_.pct, mdi_);

    // The screen reader's announcements (the alarm, the reading on demand)
    // and the key that has the reading and the alarm state said.
    announcer_ = new a11y::Announcer(this);
    auto* say = new QShortcut(QKeySequence(a11y::kSayReadingKey), this);
    say->setObjectName(QStringLiteral("sayReading"));
    connect(say, &QShortcut::activated, this, [this] {
        announcer_->say(
            a11y::readingAnnouncement(val_ ? val_->valueText() : QString(), val_ ? val_->alarmLevel() : -1));
    });

    // Load: the timer's period, the caption as the base caption, the alarm
    // comment dialog created hidden.
    HTmr_.setObjectName(QStringLiteral("HTmr"));
    HTmr_.setInterval(st_.INTERVAL * 1000);
    connect(&HTmr_, &QTimer::timeout, this, [this] {
        recorder_->onTimerTick();
        acq_->onTimerTick();
    });
    HTmr_.start();
    st_.BaseCaption = windowTitle();

    connect(recorder_.get(), &Recorder::recordingChanged, this, &MDIFrm::showRecordingState);
    connect(recorder_.get(), &Recorder::captionChanged, this, &QWidget::setWindowTitle);
    connect(acq_.get(), &Acquisition::findDisabled, this, &MDIFrm::disableFind);
    showRecordingState(false);

    // The main graph window exists from the start, hidden until the first
    // activation shows it.
    graph_ = new frmOscil(st_);
    graph_->setWindowTitle(QStringLiteral("GRAPH"));
    graphSub_ = hostInDocumentArea(graph_, "frmOscilWindow");
    graphSub_->hide();
    wireGraphWindow(graph_);
    st_.MainGraph = graph_;

    // A window of its own, not one of the main window's: a dialog that holds
    // the main window (About, Calibration) must not hold the alarm.
    comment_ = new frmComment(st_, recorder_.get());
    comment_->hide();
    st_.CommentDialog = comment_;
    connect(comment_, &frmComment::commentConfirmed, acq_.get(), &Acquisition::commentConfirmed);

    // The desktop ending the session asks each program to finish its work
    // (as a system shutdown always ran Exit); its later quit closes the
    // windows. Should the loop end any other way, Exit still runs once
    // before the process goes.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { mnuExit_Click(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MDIFrm::mnuExit_Click);

    resize(twips::toPxX(10000), twips::toPxY(8000));
}

MDIFrm::~MDIFrm() {
    st_.MainGraph = nullptr;
    // The finder may have put the main graph window and further ones into
    // the table; none of them outlives this window.
    st_.GraphWindows.fill(nullptr);
    st_.ValueWindow = nullptr;
    st_.CommentDialog = nullptr;
    st_.StatusLine = nullptr;
    st_.myComm = nullptr;
    delete val_;
    delete comment_;
}

QAction* MDIFrm::action(const QString& name) const {
    if (QAction* a = tbr_.button(name)) return a;
    if (QAction* a = menus_.item(name)) return a;
    return findChild<QAction*>(name);
}

QMdiSubWindow* MDIFrm::hostInDocumentArea(QWidget* view, const char* name) {
    QMdiSubWindow* sub = mdi_->addSubWindow(view);
    sub->setObjectName(QString::fromLatin1(name));
    sub->installEventFilter(this);
    return sub;
}

void MDIFrm::wireGraphWindow(frmOscil* g) {
    readout_->attach(*g, [this] {
        if (val_) val_->show();
    });
    sizeGraphFromMain(*g, *this, g == graph_, st_.W1X1);
}

void MDIFrm::setStatusText(const QString& text) { status_->setMessage(text); }
QString MDIFrm::statusText() const { return status_->message(); }

// --- start-up ----------------------------------------------------------------

void MDIFrm::startUp() {
    // The device types; selecting the second one applies its frame marker.
    QComboBox* cmbType = tbr_.cmbType;
    const QStringList types = orvex::DeviceTypes();
    cmbType->blockSignals(true);
    cmbType->addItems(types);
    cmbType->blockSignals(false);
    connect(cmbType, &QComboBox::currentIndexChanged, this,
            [this, cmbType](int) { orvex::cmbType_Click(st_, cmbType->currentText(), [this] { mnuStop_Click(); }); });
    a11y::speakChoices(cmbType);
    if (cmbType->currentIndex() == orvex::DefaultDeviceTypeIndex) cmbType->setCurrentIndex(-1);
    cmbType->setCurrentIndex(orvex::DefaultDeviceTypeIndex);
    orvex::InitCommands(st_);

    settings::LoadHooks hooks;
    hooks.preset = [this] { runPreset(st_, *this); };
    hooks.setTimerInterval = [this](int s) { HTmr_.setInterval(s * 1000); };
    firstStart_ = !QFileInfo::exists(st_.IniFile);
    settings::ReadIni(st_, hooks);
    net_->start();

    hide();
    val_ = new frmVal();
    st_.ValueWindow = val_;
    val_->makeTopmost();
    show();
    firstActivation();
}

void MDIFrm::selectScale(frmOscil* g, bool yAxis, int index) {
    if (!g) return;
    QComboBox* c = yAxis ? g->cmbScaleY() : g->cmbScaleX();
    if (c && index >= 0 && index < c->count()) c->setCurrentIndex(index);
}

void MDIFrm::firstActivation() {
    st_.LastValueText = QStringList{QString()};
    if (activated_) return;
    activated_ = true;

    mnuGraph_Click();
    addGraph_ = new frmOscil(st_);
    addGraph_->setWindowTitle(QStringLiteral("GRAPH Add"));
    addGraphSub_ = hostInDocumentArea(addGraph_, "frmOscilAddWindow");
    wireGraphWindow(addGraph_);
    st_.GraphWindows[0] = addGraph_;
    st_.GraphOpened[0] = true;
    addGraphSub_->show();

    selectScale(graph_, true, st_.InitScaleYIndex);
    selectScale(addGraph_, true, st_.InitScaleYIndexAdd[0]);
    selectScale(graph_, false, st_.InitScaleXIndex);
    selectScale(addGraph_, false, st_.InitScaleXIndexAdd[0]);

    placeMainWindow(st_.MDILeft, st_.MDITop, st_.MDIWidth, st_.MDIHeight);
    if (val_) {
        sizeValueWindow(st_.frmValWidth, st_.frmValHeight);
        if (firstStart_) placeValueWindowAtFirstStart();
        else moveValueWindow(st_.frmValLeft, st_.frmValTop);
        val_->makeTopmost();
    }
    placeGraphWindows();
}

bool MDIFrm::event(QEvent* e) {
    // Every activation starts the latest-reading text afresh.
    if (e->type() == QEvent::WindowActivate) st_.LastValueText = QStringList{QString()};
    return QMainWindow::event(e);
}

void MDIFrm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    onResize();
}

void MDIFrm::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) onResize();
}

void MDIFrm::onResize() {
    // During start-up the windows are placed by the first activation.
    if (!activated_ || resizing_ || st_.AppClosing) return;
    resizing_ = true;
    waits::letEventsRun();
    if (val_) {
        if (isMinimized()) {
            val_->showMinimized();
        } else {
            val_->showNormal();
            val_->makeTopmost();
        }
    }
    placeGraphWindows();
    resizing_ = false;
}

bool MDIFrm::eventFilter(QObject* watched, QEvent* e) {
    // Graph windows cannot be closed while the program runs.
    if (e->type() == QEvent::Close && (watched == graphSub_ || watched == addGraphSub_) && !st_.AppClosing) {
        e->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

namespace {
void quitOnceSaveFailureRead() {
    if (!msgbox::isOpen(settings::SaveFailedKind)) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    QTimer::singleShot(100, qApp, &quitOnceSaveFailureRead);
}
}  // namespace

void MDIFrm::closeEvent(QCloseEvent* e) {
    if (!exiting_) {
        // The close box, the system menu and the session's end do what Exit
        // does; this close is then the main window's unload of its last step.
        closeUnderWay_ = true;
        mnuExit_Click();
        closeUnderWay_ = false;
    }
    runUnload(*this);
    QMainWindow::closeEvent(e);
    // The process ends with the main window, once a box telling that the
    // settings could not be saved (the finder saves its scales on the way
    // out) has been read.
    quitOnceSaveFailureRead();
}

void MDIFrm::showRecordingState(bool on) {
    if (QAction* a = menus_.item(QStringLiteral("mnuRunSaving"))) {
        a->setEnabled(!on);
        a->setVisible(!on);
    }
    if (QAction* a = menus_.item(QStringLiteral("mnuEndSaving"))) {
        a->setEnabled(on);
        a->setVisible(on);
    }
    if (QAction* w = tbr_.button(QStringLiteral("Write"))) {
        w->setText(on ? QStringLiteral("End") : QStringLiteral("&Write"));
        w->setChecked(on);
    }
    if (!on) setWindowTitle(st_.BaseCaption);
}
