#pragma once
#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "core/Settings.h"
#include "core/WindowApi.h"

class Acquisition;
class CommControl;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class Recorder;
class frmComment;
class frmOscil;
class frmVal;
struct SharedState;

// The main window: menus, toolbar, status bar, the document area with the
// graph windows, the serial port and the two timers. It routes commands to
// the rules that own them.
class MDIFrm : public QMainWindow, public StatusLineApi, public settings::PlacementSource {
    Q_OBJECT
public:
    explicit MDIFrm(SharedState& state, QWidget* parent = nullptr);
    ~MDIFrm() override;

    // The start-up sequence from the device types on; returns once the
    // windows are shown.
    void startUp();

    CommControl& comm() { return *myComm; }
    Acquisition& acquisition() { return *acq_; }
    Recorder& recorder() { return *recorder_; }
    frmOscil* graphWindow() const { return graph_; }
    frmOscil* addGraphWindow() const { return addGraph_; }
    frmVal* valWindow() const { return val_; }
    frmComment* commentDialog() const { return comment_; }
    QTimer& HTmr() { return HTmr_; }
    QAction* action(const QString& key) const;
    QComboBox* typeBox() const { return cmbType; }

    // Commands.
    void mnuRun_Click();
    void mnuStop_Click();
    void mnuRunSaving_Click();
    void mnuEndSaving_Click();
    void mnuGraph_Click();
    void mnuReadConf_Click();
    void mnuSaveConf_Click();
    void mnuExit_Click();
    void Tbr1_ButtonClick(const QString& key);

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
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void firstActivation();
    void placeGraphWindows();
    void tileSideBySide();
    void showRecordingState(bool on);
    void selectScale(frmOscil* g, const char* box, int index);
    void unload();

    SharedState& st_;
    CommControl* myComm = nullptr;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<Acquisition> acq_;
    QTimer HTmr_;
    QTimer clock_;
    QMdiArea* mdi_ = nullptr;
    frmOscil* graph_ = nullptr;
    frmOscil* addGraph_ = nullptr;
    QMdiSubWindow* graphSub_ = nullptr;
    QMdiSubWindow* addGraphSub_ = nullptr;
    frmVal* val_ = nullptr;
    frmComment* comment_ = nullptr;
    QToolBar* Tbr1 = nullptr;
    QComboBox* cmbType = nullptr;
    QLineEdit* TxtTo = nullptr;
    QLabel* panels_[5] = {};
    QAction* mnuRunSaving = nullptr;
    QAction* mnuEndSaving = nullptr;
    bool activated_ = false;
    bool graphOn_ = false;
    bool exiting_ = false;
    bool unloaded_ = false;
};
