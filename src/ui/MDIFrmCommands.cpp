// The main window's command entry points, one place for all of them: the
// menus and the toolbar lead here, and each entry point either does its work
// or hands it to the rule or window that owns it.
#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "acquisition/Acquisition.h"
#include "core/Settings.h"
#include "core/SharedState.h"
#include "graph/frmOscil.h"
#include "link/mdRS485.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "recording/Recorder.h"
#include "service/FindRules.h"
#include "service/ServiceController.h"
#include "ui/GraphHookup.h"
#include "ui/MDIFrm.h"
#include "ui/NetworkLink.h"
#include "ui/Placement.h"
#include "ui/frmAbout.h"
#include "ui/frmAlarm.h"
#include "ui/frmCOM.h"
#include "ui/frmComment.h"
#include "ui/frmNetwork.h"
#include "ui/frmPathA.h"
#include "views/frmChart.h"
#include "views/frmData.h"
#include "views/frmFData.h"
#include "views/frmVal.h"

void MDIFrm::connectCommands() {
    using Handler = void (MDIFrm::*)();
    const std::pair<const char*, Handler> items[] = {
        {"mnuRunSaving", &MDIFrm::mnuRunSaving_Click},
        {"mnuEndSaving", &MDIFrm::mnuEndSaving_Click},
        {"mnuReadConf", &MDIFrm::mnuReadConf_Click},
        {"mnuSaveConf", &MDIFrm::mnuSaveConf_Click},
        {"mnuExit", &MDIFrm::mnuExit_Click},
        {"mnuFind", &MDIFrm::mnuFind_Click},
        {"mnuRun", &MDIFrm::mnuRun_Click},
        {"mnuStop", &MDIFrm::mnuStop_Click},
        {"mnuSetCom", &MDIFrm::mnuSetCom_Click},
        {"mnuSetPath", &MDIFrm::mnuSetPath_Click},
        {"mnuAlarm", &MDIFrm::mnuAlarm_Click},
        {"mnuSetNetwork", &MDIFrm::mnuSetNetwork_Click},
        {"mnuAbout", &MDIFrm::mnuAbout_Click},
        {"mnuShowVal", &MDIFrm::mnuShowVal_Click},
        {"mnu2ppmNow", &MDIFrm::mnu2ppmNow_Click},
    };
    for (const auto& [name, handler] : items)
        connect(menus_.item(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    // The View menu's items stay unavailable; the toolbar reaches the views.
    for (int i = 0; i < CommandsPanel::kCount; ++i)
        connect(pct_.cmdCommands[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdCommands_Click(i); });
}

// --- File --------------------------------------------------------------------

void MDIFrm::mnuRunSaving_Click() { recorder_->startRecording(); }
void MDIFrm::mnuEndSaving_Click() { recorder_->endRecording(); }
void MDIFrm::mnuReadConf_Click() { runPreset(st_, *this); }
void MDIFrm::mnuSaveConf_Click() { settings::SaveIni(st_, *this); }

void MDIFrm::mnuExit_Click() {
    // Exit's own closing of the main window comes back through closeEvent;
    // it must not start the sequence again.
    if (exiting_) return;
    exiting_ = true;
    runExit(*this);
}

// --- Mode ----------------------------------------------------------------------

void MDIFrm::mnuRun_Click() { acq_->mnuRun_Click(); }
void MDIFrm::mnuStop_Click() { acq_->mnuStop_Click(); }

// --- the views -------------------------------------------------------------------

void MDIFrm::mnuGraph_Click() {
    graphOn_ = !graphOn_;
    if (QAction* a = tbr_.button(QStringLiteral("Graph"))) a->setChecked(graphOn_);
    // The main graph window and every graph window held in GraphWindows
    // (the additional one and those the device finder opened).
    QList<QWidget*> frames{graphSub_};
    for (GraphWindowApi* g : st_.GraphWindows) {
        auto* w = dynamic_cast<QWidget*>(g);
        if (!w) continue;
        frames << (qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w);
    }
    for (QWidget* f : frames) {
        if (!f) continue;
        if (graphOn_) f->show();
        else f->hide();
    }
}

void MDIFrm::mnuDiagram_Click() { toggleView(QStringLiteral("Diagram"), diagramView()); }
void MDIFrm::mnuTable_Click() { toggleView(QStringLiteral("Table"), tableView()); }
void MDIFrm::mnuDigital_Click() { toggleView(QStringLiteral("Digital"), digitalView()); }

frmChart* MDIFrm::diagramView() {
    if (chart_) return chart_;
    chart_ = new frmChart(st_);
    mdi_->addSubWindow(chart_);
    // The lower right quarter of the document area.
    chart_->placeInDocumentArea(twips::fromPxX(frameGeometry().width()), twips::fromPxX(pct_.pct->width()),
                                twips::fromPxY(pct_.pct->height()));
    chart_->hide();
    connect(chart_, &frmChart::hiddenByClose, this, [this] {
        if (QAction* a = tbr_.button(QStringLiteral("Diagram"))) a->setChecked(false);
    });
    return chart_;
}

frmFData* MDIFrm::tableView() {
    if (table_) return table_;
    table_ = new frmFData(st_);
    mdi_->addSubWindow(table_);
    // The lower left quarter of the document area.
    table_->placeInDocumentArea(twips::fromPxX(frameGeometry().width()), twips::fromPxX(pct_.pct->width()),
                                twips::fromPxY(pct_.pct->height()));
    table_->hide();
    connect(table_, &frmFData::hiddenByClose, this, [this] {
        if (QAction* a = tbr_.button(QStringLiteral("Table"))) a->setChecked(false);
    });
    return table_;
}

frmData* MDIFrm::digitalView() {
    if (data_) return data_;
    data_ = new frmData(st_);
    QMdiSubWindow* sub = hostInDocumentArea(data_, "frmDataWindow");
    // The upper right quarter of the document area.
    const QRectF r = placement::digitalViewRect(twips::fromPxX(frameGeometry().width()),
                                                twips::fromPxX(pct_.pct->width()), twips::fromPxY(pct_.pct->height()));
    sub->setGeometry(twips::toPxX(r.left()), twips::toPxY(r.top()), std::max(1, twips::toPxX(r.width())),
                     std::max(1, twips::toPxY(r.height())));
    sub->hide();
    data_->hiddenByClose = [this] {
        if (QAction* a = tbr_.button(QStringLiteral("Digital"))) a->setChecked(false);
    };
    return data_;
}

void MDIFrm::toggleView(const QString& key, QWidget* view) {
    // A view that is itself the document window, or the window that holds it.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(view) ? view
                     : view && view->parentWidget()     ? view->parentWidget()
                                                        : view;
    if (frame) {
        if (frame->isVisible()) frame->hide();
        else frame->show();
    }
    if (QAction* a = tbr_.button(key)) a->setChecked(frame && frame->isVisible());
}

// --- Set, Help, SV, Zcor -----------------------------------------------------------

namespace {
// Brings an open dialog to the front again rather than opening a second one.
void bringBack(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

// Modal without a nested event loop: the readings go on while it is open.
// It holds the main window only: the alarm's comment dialog and the message
// boxes still take the user's input.
void showModal(QDialog* d) {
    d->setWindowModality(Qt::WindowModal);
    d->show();
}
}  // namespace

frmCOM* MDIFrm::portDialog() const { return com_; }
frmAlarm* MDIFrm::alarmDialog() const { return alarm_; }

void MDIFrm::mnuSetCom_Click() {
    if (!com_) {
        com_ = new frmCOM(st_, HTmr_, this);
        com_->setPortChange([this](int n) { return acq_->changePort(n); });
    }
    bringBack(com_);
}

void MDIFrm::mnuSetPath_Click() { showModal(new frmPathA(st_, this)); }

void MDIFrm::mnuSetNetwork_Click() {
    showModal(new frmNetwork(
        st_.IniFile, net_->clientId(), [this](const NetworkSettings& s) { net_->apply(s); }, this));
}

void MDIFrm::mnuAlarm_Click() {
    if (!alarm_) alarm_ = new frmAlarm(st_, this);
    bringBack(alarm_);
}

void MDIFrm::mnuAbout_Click() { showModal(new frmAbout(this)); }

void MDIFrm::mnuShowVal_Click() {
    // The action has flipped its own check mark; unchecked hides the read-out.
    readout_->showValueSwitched();
}

void MDIFrm::mnu2ppmNow_Click() { service_->mnu2ppmNow_Click(); }

// --- the toolbar ---------------------------------------------------------------------

void MDIFrm::Tbr1_ButtonClick(const QString& key) {
    if (key == QLatin1String("Run")) mnuRun_Click();
    else if (key == QLatin1String("Stop")) mnuStop_Click();
    else if (key == QLatin1String("Send")) cmdSendBox();
    else if (key == QLatin1String("Write")) {
        // The caption decides; after an end the button is released.
        if (tbr_.button(key)->text() == QLatin1String("&Write")) {
            mnuRunSaving_Click();
        } else {
            mnuEndSaving_Click();
            tbr_.button(key)->setChecked(false);
            tbr_.button(key)->setText(QStringLiteral("&Write"));
        }
        showRecordingState(recorder_->isRecording());
    } else if (key == QLatin1String("Graph")) mnuGraph_Click();
    else if (key == QLatin1String("Diagram")) mnuDiagram_Click();
    else if (key == QLatin1String("Table")) mnuTable_Click();
    else if (key == QLatin1String("Digital")) mnuDigital_Click();
    else if (key == QLatin1String("Set")) mnuSetCom_Click();
    else if (key == QLatin1String("Exit")) mnuExit_Click();
    else if (key == QLatin1String("Z")) MakeZCorr();
    else if (key == QLatin1String("Z0")) GetZParam();
    else if (key == QLatin1String("Find")) mnuFind_Click();
    // "ZT" and the spacers do nothing.
}

// Whatever stands in the box goes out as exactly one command and its CR: a
// paste that holds a line break or another control character would put
// several commands on the line from one press (a zero correction, a new
// customer ID), so it is refused as the finder's terminal refuses it.
void MDIFrm::cmdSendBox() {
    const QString text = tbr_.TxtTo->text();
    if (const QString why =
            findrules::refusalOf(text, QStringLiteral("Send one command at a time; the CR that ends it is added."));
        !why.isEmpty()) {
        msgbox::show(why, msgbox::Icon::Exclamation);
        return;
    }
    acq_->Send(text);
}

void MDIFrm::MakeZCorr() { service_->zeroCorrect(); }
void MDIFrm::GetZParam() { service_->zeroQuery(); }

// --- the Commands panel -------------------------------------------------------------------

void MDIFrm::cmdCommands_Click(int index) { service_->cmdCommands_Click(index); }
void MDIFrm::ProcessOrvex171(int index) { service_->commands().ProcessOrvex171(index); }

// --- Exit, in its order --------------------------------------------------------------------

void MDIFrm::setAppClosing() { st_.AppClosing = true; }
void MDIFrm::stopFileTimer() {
    HTmr_.stop();
    HTmr_.setInterval(0);
}
void MDIFrm::stopAcquisition() { acq_->mnuStop_Click(); }
void MDIFrm::stopGraphTimer() {
    if (!graph_) return;
    graph_->Timer1().stop();
    graph_->Timer1().setInterval(0);
}
void MDIFrm::pause() { rs485::SleepWait(100, 10); }
void MDIFrm::unloadReadout() { readout_->unload(); }
void MDIFrm::unloadCustomerId() { service_->closeCustomerId(); }
void MDIFrm::unloadComment() {
    if (comment_) comment_->close();
}
void MDIFrm::unloadValueWindow() {
    if (val_) val_->close();
}
void MDIFrm::unloadMainWindow() {
    acq_->tmrSound().stop();
    // From the close box the close is already under way and finishes itself.
    if (!closeUnderWay_) close();
}

// The main window's unload (from its close).
void MDIFrm::endRecording() {
    if (unloaded_) return;
    unloaded_ = true;
    // The readings that reached the port up to now, those sent before the
    // analyzer took "CDAT?" too, go into the files before they close.
    acq_->takeWaiting(true);
    mnuEndSaving_Click();
}
void MDIFrm::unloadPortDialog() {
    if (com_) com_->close();
}
void MDIFrm::unloadCalibration() { service_->closeCalibration(); }
