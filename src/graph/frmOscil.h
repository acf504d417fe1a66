#pragma once
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/WindowApi.h"
#include "graph/GraphEngine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class PictureBox;
struct SharedState;

// The graph (strip-chart) window: the plot MyPict with its frame and trace,
// "Log Y", "Synchro" and the two scale boxes. The main window puts it into
// a sub-window of its document area. The rules live in GraphEngine; this
// class holds the controls and hands their events over.
class frmOscil : public QWidget, public GraphWindowApi, private GraphControls {
    Q_OBJECT
public:
    explicit frmOscil(SharedState& state, QWidget* parent = nullptr);
    ~frmOscil() override;

    // --- GraphWindowApi (the stream receiver, the main window)
    std::int32_t curValue() const override { return engine_->curValue(); }
    void setCurValue(std::int32_t v) override { engine_->setCurValue(v); }
    void SetNewPointA() override { engine_->SetNewPointA(); }
    void SetLimit1Y(std::int32_t limit) override { engine_->SetLimit1Y(limit); }
    void SetLimit2Y(std::int32_t limit) override { engine_->SetLimit2Y(limit); }

    // --- public operations of a graph window
    std::int32_t curPoint() const { return engine_->curPoint(); }
    void setCurPoint(std::int32_t c) { engine_->setCurPoint(c); }
    void SetScalesX(std::int32_t scX) { engine_->SetScalesX(scX); }
    void SetScalesY(std::int32_t scY) { engine_->SetScalesY(scY); }
    void ReInitPict() { engine_->ReInitPict(); }
    void ClsOscil() { engine_->ClsOscil(); }
    void ReShowArray() { engine_->ReShowArray(); }
    void SetCompsToShow(std::int32_t MainComp, std::int32_t AddComp) { engine_->SetCompsToShow(MainComp, AddComp); }
    std::int32_t GetabScaleY(std::int32_t NComp) const { return engine_->GetabScaleY(NComp); }
    void SetabScaleY(std::int32_t NComp, float NewScale) { engine_->SetabScaleY(NComp, NewScale); }
    // Adds the fixed entries (without clearing first); the Y list then
    // selects "1000", which runs its click handling.
    void LoadScaleYList();
    void LoadScaleXList();
    // Width of one vertical window border in twips.
    double BorderWidthX() const;
    // The window's first size, from the main window (twips): the width the
    // main window leaves beside its Commands panel, half the panel's height,
    // at the top left corner of the document area.
    void sizeFromMain(double mainWidth, double pctWidth, double pctHeight);
    // Moves the window's left edge (twips), keeping the rest.
    void setLeftTwips(double left);
    // The window as the desktop shows it: its sub-window frame in the
    // document area, or the widget itself when it stands alone.
    QWidget* frameWindow();
    const QWidget* frameWindow() const;
    // The read-out hiding rule: the pointer (screen pixels) counts as outside
    // at or beyond the window's left, right and bottom edges and at or above
    // the top of its client area (window bottom - client height - border).
    static bool pointerOutside(QPoint pointer, const QRect& window, int clientHeight, int borderPx);
    // Every graph window that Synchro couples: the main graph window and the
    // windows held in GraphWindows, each once.
    std::vector<frmOscil*> synchroWindows() const;
    void setCaption(const QString& text) { setWindowTitle(text); }

    GraphEngine& engine() { return *engine_; }
    const GraphEngine& engine() const { return *engine_; }

    // --- controls (objectName = the control's name)
    PictureBox* MyPict() const { return MyPict_; }
    QCheckBox* chkLog() const { return chkLog_; }
    QCheckBox* chkSynh() const { return chkSynh_; }
    QComboBox* cmbScaleX() const { return cmbScaleX_; }
    QComboBox* cmbScaleY() const { return cmbScaleY_; }
    QLabel* lblScaleX() const { return lblScaleX_; }
    QLabel* lblScaleY() const { return lblScaleY_; }
    QTimer& Timer1() { return Timer1_; }

    // --- what the main window wires in (each does nothing until set)
    std::function<void(QPoint globalPos)> popupMenu;  // right click: mnuSV
    std::function<void()> showValueWindow;            // frmVal, modeless
    std::function<bool()> showValueChecked;           // mnuShowVal checked
    std::function<void(const QString&)> showHelp;     // frm_txt.ShowHelp
    std::function<void()> hideHelp;                   // hide frm_txt if this window showed it

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // GraphControls
    bool logY() const override;
    bool synchro() const override;
    QString scaleYText() const override;
    void setScaleYText(const QString& text) override;
    QString scaleXText() const override;
    void setScaleXText(const QString& text) override;
    std::vector<GraphEngine*> synchroPeers() const override;

    void buildControls();
    // Places the plot and the bottom row from the window's size in twips.
    void layoutControls();
    void load();
    void chkSynh_Click();
    void MyPict_MouseDown(Qt::MouseButton button);
    void MyPict_MouseMove(double x);
    void Timer1_Timer();
    // Selects a list entry from code; the click handling runs as for a click.
    static void selectEntry(QComboBox* box, int index, int fallback);
    void wireListClick(QComboBox* box, void (GraphEngine::*handler)());

    SharedState& state_;
    PictureBox* MyPict_ = nullptr;
    QCheckBox* chkLog_ = nullptr;
    QCheckBox* chkSynh_ = nullptr;
    QComboBox* cmbScaleX_ = nullptr;
    QComboBox* cmbScaleY_ = nullptr;
    QLabel* lblScaleX_ = nullptr;
    QLabel* lblScaleY_ = nullptr;
    QTimer Timer1_;
    std::unique_ptr<GraphEngine> engine_;
};
