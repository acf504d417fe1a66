#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class frmOscil;
class frm_txt;

// What the main window gives its graph windows: the "SV" menu as the plot's
// context menu, the one "Sh&ow Value" switch of the mouse read-out, the
// read-out box and the value window.
class GraphReadout : public QObject {
    Q_OBJECT
public:
    GraphReadout(QMenu* mnuSV, QAction* mnuShowVal, QObject* parent = nullptr);
    ~GraphReadout() override;

    void attach(frmOscil& g, std::function<void()> showValueWindow);
    // The box lives from its first use until exit.
    frm_txt& box();
    frm_txt* boxIfCreated() const { return box_.get(); }
    bool showValueChecked() const;
    // "Sh&ow Value" was switched: switched off, the box goes at once.
    void showValueSwitched();
    // Exit: the box goes.
    void unload();

private:
    QPointer<QMenu> mnuSV_;
    QPointer<QAction> mnuShowVal_;
    std::unique_ptr<frm_txt> box_;
};

// The graph window's first size from the main window and its Commands panel
// `pct` (the whole width beside the panel, half its height); the main graph
// window's left edge then goes to the stored W1X1.
void sizeGraphFromMain(frmOscil& g, const QMainWindow& main, bool mainGraph, int W1X1);
