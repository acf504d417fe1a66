#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/Settings.h"
#include "core/WindowApi.h"
#include "ui/CommandsPanel.h"
#include "ui/ExitSequence.h"
#include "ui/MainMenus.h"
#include "ui/MainToolbar.h"
#include "ui/Preset.h"

namespace a11y {
class Announcer;
}
class Acquisition;
class CommControl;
class QAction;
class QComboBox;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class NetworkLink;
class Recorder;
class ServiceController;
class StatusPanels;
class GraphReadout;
class frmAlarm;
class frmCOM;
class frmChart;
class frmComment;
class frmFData;
class frmData;
class frmFind;
class frmOscil;
class frmVal;
struct SharedState;

// The main window: a thin assembly of its menus, toolbar, Commands panel,
// status panels and the document area with the graph windows and views. It
// owns the serial port and the timers and routes every command to the rule
// or window that does the work. The command entry points are together in
// MDIFrmCommands.cpp.
class MDIFrm : public QMainWindow,
               public StatusLineApi,
               public settings::PlacementSource,
               private PresetTarget,
               private ExitTarget,
               private UnloadTarget {
    Q_OBJECT
public:
    explicit MDIFrm(SharedState& state, QWidget* parent = nullptr);
    ~MDIFrm() override;

    // The start-up sequence from the device types on; returns once the
    // windows are shown.
    void startUp();

    // --- what the commands and the other windows reach
    CommControl& comm() { return *myComm; }
    Acquisition& acquisition() { return *acq_; }
    Recorder& recorder() { return *recorder_; }
    SharedState& state() { return st_; }
    frmOscil* graphWindow() const { return graph_; }
    frmOscil* addGraphWindow() const { return addGraph_; }
    frmVal* valWindow() const { return val_; }
    frmComment* commentDialog() const { return comment_; }
    a11y::Announcer* announcer() const { return announcer_; }
    QTimer& HTmr() { return HTmr_; }
    // A menu item or menu (mnuXxx) or a toolbar button (by its key).
    QAction* action(const QString& name) const;
    QComboBox* typeBox() const { return tbr_.cmbType; }
    QLineEdit* TxtTo() const { return tbr_.TxtTo; }
    QLineEdit* txtZ() const { return tbr_.txtZ; }
    QLineEdit* lblToZ() const { return tbr_.lblToZ; }
    const MainToolbar& toolbar() const { return tbr_; }
    const MainMenus& menus() const { return menus_; }
    const CommandsPanel& commandsPanel() const { return pct_; }
    StatusPanels& statusPanels() { return *status_; }
    // The service buttons, the zero correction and their dialogs.
    ServiceController& service() { return *service_; }
    NetworkLink& network() { return *net_; }
    QMdiArea* documentArea() const { return mdi_; }
    // The digital, diagram and table views, each created on first use.
    frmData* digitalView();
    frmChart* diagramView();
    frmFData* tableView();
    // The port and threshold dialogs while one is open, else nullptr.
    frmCOM* portDialog() const;
    frmAlarm* alarmDialog() const;
    // The device finder "LAN RS-485", created (hidden, loaded) on first use:
    // by "Find" or by the first Run.
    frmFind& finder();
    frmFind* finderIfCreated() const { return find_; }

    // --- command entry points (MDIFrmCommands.cpp)
    void mnuRunSaving_Click();
    void mnuEndSaving_Click();
    void mnuReadConf_Click();
    void mnuSaveConf_Click();
    // The one way the program ends: the menu, the toolbar, the close box,
    // the desktop's session end and the termination signals all come here.
    // It runs once; later calls return at once.
    void mnuExit_Click();
    void mnuFind_Click();
    void mnuRun_Click();
    void mnuStop_Click();
    void mnuGraph_Click();
    void mnuDiagram_Click();
    void mnuTable_Click();
    void mnuDigital_Click();
    void mnuSetCom_Click();
    void mnuSetPath_Click();
    void mnuAlarm_Click();
    void mnuSetNetwork_Click();
    void mnuAbout_Click();
    void mnuShowVal_Click();
    void mnu2ppmNow_Click();
    void Tbr1_ButtonClick(const QString& key);
    // The toolbar's "Send": the box's text as one command.
    void cmdSendBox();
    void MakeZCorr();
    void GetZParam();
    void cmdCommands_Click(int index);
    void ProcessOrvex171(int index);
    int FindCDATIndex(const QString& caption) const { return pct_.FindCDATIndex(caption); }

    // StatusLineApi
    void setStatusText(const QString& text) override;
    QString statusText() const;

    // settings::PlacementSource
    settings::Placement mainWindow() const override;
    settings::Placement valueWindow() const override;
    settings::Placement mainGraph() const override;
    settings::Placement addGraph() const override;
    int scaleYIndex(int graph) const override;
    int scaleXIndex(int graph) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void connectCommands();
    void firstActivation();
    void onResize();
    void placeGraphWindows();
    void tileSideBySide();
    void showRecordingState(bool on);
    void selectScale(frmOscil* g, bool yAxis, int index);
    void wireGraphWindow(frmOscil* g);
    QMdiSubWindow* hostInDocumentArea(QWidget* view, const char* name);
    void placeMainWindow(double left, double top, double width, double height) override;
    // A view toggle: flip the view's visibility and press or release its button.
    void toggleView(const QString& key, QWidget* view);
    // Run: the stream now has the line; "Find" and the finder's scan
    // buttons are disabled for good (MDIFrmFinder.cpp).
    void disableFind();

    // PresetTarget
    void selectScale(Graph g, Axis a, int index) override;
    double graphLeft(Graph g) const override;
    double graphTop(Graph g) const override;
    void moveValueWindow(double left, double top) override;
    void sizeValueWindow(double width, double height);
    void placeValueWindowAtFirstStart();
    void setLimits(Graph g, int limit1, int limit2) override;
    void tileGraphWindows() override { tileSideBySide(); }
    void showValueWindow() override;

    // ExitTarget
    void setAppClosing() override;
    void stopFileTimer() override;
    void stopAcquisition() override;
    void stopGraphTimer() override;
    void pause() override;
    void unloadReadout() override;
    void unloadCustomerId() override;
    void unloadFinder() override;
    void unloadComment() override;
    void unloadValueWindow() override;
    void unloadMainWindow() override;

    // UnloadTarget
    void endRecording() override;
    void unloadPortDialog() override;
    void unloadCalibration() override;

    SharedState& st_;
    CommControl* myComm = nullptr;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<Acquisition> acq_;
    // After acq_: it goes first and takes the publisher back from it.
    std::unique_ptr<NetworkLink> net_;
    QTimer HTmr_;
    MainMenus menus_;
    MainToolbar tbr_;
    CommandsPanel pct_;
    StatusPanels* status_ = nullptr;
    ServiceController* service_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    frmOscil* graph_ = nullptr;
    frmOscil* addGraph_ = nullptr;
    QMdiSubWindow* graphSub_ = nullptr;
    QMdiSubWindow* addGraphSub_ = nullptr;
    frmData* data_ = nullptr;
    frmChart* chart_ = nullptr;
    frmFData* table_ = nullptr;
    QPointer<frmCOM> com_;
    QPointer<frmAlarm> alarm_;
    frmFind* find_ = nullptr;
    frmVal* val_ = nullptr;
    frmComment* comment_ = nullptr;
    a11y::Announcer* announcer_ = nullptr;
    GraphReadout* readout_ = nullptr;  // the graph windows' read-out and its box
    bool activated_ = false;
    bool firstStart_ = false;  // there was no settings file
    bool graphOn_ = false;
    bool exiting_ = false;
    bool unloaded_ = false;
    bool resizing_ = false;
    bool closeUnderWay_ = false;
};
