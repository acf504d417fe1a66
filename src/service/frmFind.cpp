/*
 * Finds analyzers on an RS-485 line by probing address after address, and lets the user choose
 * which one the main graph, the terminal and further graph windows serve. The scan is a loop on
 * the calling thread that runs window events between its steps, so button handlers run inside it
 * and steer it through ScanStop, AppClosing and abortScan_. An accepted reply fills the serial
 * number table and both device lists, then passes through cmbDevices_Click like a user's choice.
 * SharedState's GraphWindows, indexed by device address, ties devices to windows and carries
 * component and Y-scale changes to them.
 */
#include "service/frmFind.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "core/Settings.h"
#include "core/SharedState.h"
#include "core/TextNum.h"
#include "graph/frmOscil.h"
#include "link/mdRS485.h"
#include "platform/CommControl.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/TopMaxScrollBar.h"
#include "platform/Twips.h"
#include "platform/Waits.h"
#include "service/CmdTerminal.h"
#include "service/FindRules.h"

namespace {

// what() gives 8-bit text; it is read in the system's local encoding.
QString describe(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// A null pointer and a window of another type both give null, so callers need a single test.
frmOscil* asGraph(GraphWindowApi* w) { return dynamic_cast<frmOscil*>(w); }

}  // namespace

// The controls must exist before load(), which sets them and lets their handlers run. The size is
// frozen last, once the layouts know what they need.
frmFind::frmFind(SharedState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      st_(state) {
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("LAN RS-485"));
    myComm_ = st_.myComm;
    buildControls();
    load();
    // A fixed single border: no resizing.
    setFixedSize(sizeHint());
}

frmFind::~frmFind() = default;

// A port given through setMyComm wins. Otherwise the shared one is looked up at each call, so it
// may also be set after this window was built.
CommControl* frmFind::myComm() const { return myComm_ ? myComm_ : st_.myComm; }

void frmFind::buildControls() {
    auto* rs485 = new QGroupBox(QStringLiteral("RS 485 "), this);
    rs485->setObjectName(QStringLiteral("fraRS485"));
    cmdScanDev_ = new QPushButton(QStringLiteral("Find Devices"), rs485);
    cmdScanDev_->setObjectName(QStringLiteral("cmdScanDev"));
    cmdScanDev_->setAccessibleName(QStringLiteral("Find Devices"));
    cmdStop_ = new QPushButton(QStringLiteral("Stop Scan Addr"), rs485);
    cmdStop_->setObjectName(QStringLiteral("cmdStop"));
    cmdStop_->setAccessibleName(QStringLiteral("Stop Scan Addr"));
    PBar_ = new QProgressBar(rs485);
    PBar_->setObjectName(QStringLiteral("PBar"));
    PBar_->setRange(0, 255);
    PBar_->setValue(0);
    // "%v" prints the value itself, so the bar shows the address and not a percentage.
    PBar_->setFormat(QStringLiteral("%v"));
    PBar_->setAccessibleName(QStringLiteral("Address being probed"));
    auto* lblList = new QLabel(QStringLiteral("Select Device from List "), rs485);
    auto* lblSn = new QLabel(QStringLiteral("Address and SN:"), rs485);
    cmbDevices_ = new QComboBox(rs485);
    cmbDevices_->setObjectName(QStringLiteral("cmbDevices"));
    cmbDevices_->setEditable(true);
    cmbDevices_->setInsertPolicy(QComboBox::NoInsert);
    cmbDevices_->setCompleter(nullptr);
    cmbDevices_->setMinimumContentsLength(22);
    cmbDevices_->setAccessibleName(QStringLiteral("Select Device from List"));
    cmbDevices_->setAccessibleDescription(QStringLiteral("Address and SN:"));
    lblSn->setBuddy(cmbDevices_);
    auto* lblCur = new QLabel(QStringLiteral("Current Address:"), rs485);
    lblAddr_ = new QLabel(QStringLiteral("000"), rs485);
    lblAddr_->setObjectName(QStringLiteral("lblAddr"));
    lblAddr_->setFrameShape(QFrame::Panel);
    lblAddr_->setFrameShadow(QFrame::Sunken);
    lblAddr_->setAccessibleDescription(QStringLiteral("Current Address:"));
    // The accessible name carries the value and the description carries the caption, so
    // showAddress has to change the name together with the text.
    lblAddr_->setAccessibleName(QStringLiteral("000"));
    lblCur->setBuddy(lblAddr_);

    auto* g1 = new QGridLayout(rs485);
    g1->addWidget(cmdScanDev_, 0, 0);
    g1->addWidget(cmdStop_, 0, 1);
    g1->addWidget(PBar_, 1, 0, 1, 2);
    g1->addWidget(lblList, 2, 0, 1, 2);
    g1->addWidget(lblSn, 3, 0);
    g1->addWidget(cmbDevices_, 3, 1);
    g1->addWidget(lblCur, 4, 0);
    g1->addWidget(lblAddr_, 4, 1, Qt::AlignLeft);

    auto* add = new QGroupBox(QStringLiteral("Add Graph for Device"), this);
    add->setObjectName(QStringLiteral("fraAdd"));
    cmbDevicesA_ = new QComboBox(add);
    cmbDevicesA_->setObjectName(QStringLiteral("cmbDevicesA"));
    cmbDevicesA_->setEditable(true);
    cmbDevicesA_->setInsertPolicy(QComboBox::NoInsert);
    cmbDevicesA_->setCompleter(nullptr);
    cmbDevicesA_->setMinimumContentsLength(22);
    cmbDevicesA_->setAccessibleName(QStringLiteral("Add Graph for Device"));
    cmdAdd_ = new QPushButton(QStringLiteral("&Add"), add);
    cmdAdd_->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd_->setAccessibleName(QStringLiteral("Add"));
    auto* h2 = new QHBoxLayout(add);
    h2->addWidget(cmbDevicesA_, 1);
    h2->addWidget(cmdAdd_);

    auto* comp = new QGroupBox(QStringLiteral("Show Add Data - Select Component"), this);
    comp->setObjectName(QStringLiteral("fraComponent"));
    // 9 at the top: the up arrow and the Up key raise the component number.
    scrNC_ = new TopMaxScrollBar(0, 9, comp);
    scrNC_->setObjectName(QStringLiteral("scrNC"));
    // The signal is connected further down, so scrNC_Change does not run yet. Starting at 0 makes
    // the step to 9 in load() a real change.
    scrNC_->setNumber(0);
    scrNC_->setFixedHeight(56);
    scrNC_->setAccessibleName(QStringLiteral("Select Component"));
    lblNC_ = new QLabel(QStringLiteral("0"), comp);
    lblNC_->setObjectName(QStringLiteral("lblNC"));
    lblNC_->setFrameShape(QFrame::Panel);
    lblNC_->setFrameShadow(QFrame::Sunken);
    lblNC_->setMinimumWidth(lblNC_->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 10);
    lblNC_->setAlignment(Qt::AlignCenter);
    lblNC_->setAccessibleName(QStringLiteral("0"));
    lblNC_->setAccessibleDescription(QStringLiteral("Show Add Data - Select Component"));
    auto* lblScale = new QLabel(QStringLiteral("Y(ppm x10)"), comp);
    cmbScaleY_ = new QComboBox(comp);
    cmbScaleY_->setObjectName(QStringLiteral("cmbScaleY"));
    cmbScaleY_->setEditable(true);
    cmbScaleY_->setInsertPolicy(QComboBox::NoInsert);
    cmbScaleY_->setCompleter(nullptr);
    cmbScaleY_->setMinimumContentsLength(8);
    cmbScaleY_->setAccessibleName(QStringLiteral("Y(ppm x10)"));
    lblScale->setBuddy(cmbScaleY_);
    auto* h3 = new QHBoxLayout(comp);
    h3->addWidget(scrNC_);
    h3->addWidget(lblNC_);
    h3->addSpacing(12);
    h3->addWidget(lblScale);
    h3->addWidget(cmbScaleY_, 1);

    chkRus_ = new QCheckBox(QStringLiteral("Rus Data Format"), this);
    chkRus_->setObjectName(QStringLiteral("chkRus"));
    chkRus_->setAccessibleName(QStringLiteral("Rus Data Format"));
    chkAutoFN_ = new QCheckBox(QStringLiteral("Auto File Name"), this);
    chkAutoFN_->setObjectName(QStringLiteral("chkAutoFN"));
    chkAutoFN_->setAccessibleName(QStringLiteral("Auto File Name"));
    chkAutoFN_->setChecked(false);

    auto* termBox = new QGroupBox(QStringLiteral("Terminal"), this);
    termBox->setObjectName(QStringLiteral("fraTerminal"));
    // The terminal gets functions, not values: it sees the port in use and whether the device list
    // has entries at the moment it asks.
    terminal_ = new CmdTerminal(
        st_, [this] { return myComm(); }, [this] { return cmbDevices_->count() > 0; }, termBox);
    auto* vt = new QVBoxLayout(termBox);
    vt->addWidget(terminal_);

    auto* left = new QVBoxLayout;
    left->addWidget(rs485);
    left->addWidget(add);
    left->addWidget(comp);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkRus_);
    checks->addWidget(chkAutoFN_);
    checks->addStretch(1);
    left->addLayout(checks);
    left->addStretch(1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addWidget(termBox, 1);
    termBox->setMinimumWidth(320);

    connect(cmdScanDev_, &QPushButton::clicked, this, &frmFind::cmdScanDev_Click);
    connect(cmdStop_, &QPushButton::clicked, this, &frmFind::cmdStop_Click);
    connect(cmdAdd_, &QPushButton::clicked, this, &frmFind::cmdAdd_Click);
    // activated reports choices by the user, not setCurrentIndex, which is why the scan calls
    // cmbDevices_Click itself.
    connect(cmbDevices_, &QComboBox::activated, this, [this](int) { cmbDevices_Click(); });
    // Only the user's own typing: the entries a scan adds say nothing.
    connect(cmbDevices_->lineEdit(), &QLineEdit::textEdited, this,
            [] { msgbox::show(QStringLiteral("You can select UNDO by right mouse Button")); });
    connect(scrNC_, &TopMaxScrollBar::numberChanged, this, &frmFind::scrNC_Change);
    connect(cmbScaleY_, &QComboBox::editTextChanged, this, &frmFind::cmbScaleY_Apply);
    // Picking the entry already shown does not change the text, so editTextChanged stays silent;
    // activated applies the scale in that case too.
    connect(cmbScaleY_, &QComboBox::activated, this, [this](int i) { cmbScaleY_Apply(cmbScaleY_->itemText(i)); });
    // The box hands its keys to its line edit directly, past a filter there.
    cmbScaleY_->installEventFilter(this);
}

void frmFind::load() {
    // Raising the bar from 0 to 9 runs its handler: every graph window then
    // marks component 9 as its second one.
    scrNC_->setNumber(9);
    LoadScaleYList();
    if (st_.RusFormat) {
        chkRus_->setChecked(true);
        chkRus_->show();
    } else {
        chkRus_->setChecked(false);
        chkRus_->hide();
    }
}

void frmFind::LoadScaleYList() {
    static const char* const values[] = {"200000", "100000", "25000", "10000", "2500",
                                         "1000",   "250",    "100",   "25",    "10"};
    // Appending must leave the box's text as it is (a first entry would
    // otherwise become the text and apply its scale).
    const QString text = cmbScaleY_->currentText();
    // blockSignals returns the previous state, which is put back at the end, so a caller's own
    // blocking survives.
    const bool was = cmbScaleY_->blockSignals(true);
    for (const char* v : values) cmbScaleY_->addItem(QString::fromLatin1(v));
    // Index -1 also empties the edit line, so the saved text has to be restored after this step.
    cmbScaleY_->setCurrentIndex(-1);
    cmbScaleY_->setEditText(text);
    cmbScaleY_->blockSignals(was);
}

// Both ends are probed. With first above last the scan loop does not run at all and the scan
// reports no devices.
void frmFind::setScanRange(std::uint8_t first, std::uint8_t last) {
    scanFirst_ = first;
    scanLast_ = last;
}

// --- opening and scanning ------------------------------------------------------

void frmFind::openAndScan(CommControl* port) {
    // The port has to be set before the scan starts, because cmdScanDev_Click takes it from
    // myComm(). The scan runs inside this call, which therefore returns only after the scan has
    // ended.
    show();
    setMyComm(port);
    raise();
    activateWindow();
    cmdScanDev_Click();
}

void frmFind::showAddress(int address) {
    const QString t = findrules::threeDigits(address);
    lblAddr_->setText(t);
    lblAddr_->setAccessibleName(t);
}

// Three ways to end a scan: the Stop button, the program closing, and the stream taking over the
// line.
bool frmFind::scanToEnd() const { return st_.ScanStop || st_.AppClosing || abortScan_; }

// Waits in slices of about 5 ms with events handled before each, so a click on Stop cuts the pause
// short. Events run at least once even when ms is 0.
void frmFind::pauseWithEvents(int ms) {
    const qint64 start = waits::msNow();
    do {
        waits::letEventsRun();
        if (scanToEnd()) return;
        waits::sleepMs(5);
    } while (waits::elapsed(start, waits::msNow()) < ms);
    waits::letEventsRun();
}

void frmFind::cmdScanDev_Click() {
    // One scan at a time: "&Find" reaches here even while the button is
    // disabled.
    if (scanning_ || st_.AppClosing) return;
    CommControl* port = myComm();
    if (!port) return;
    // Set before any event can run: the scan handles window events, and a second request arriving
    // there must find the flag up.
    scanning_ = true;
    abortScan_ = false;
    cmdScanDev_->setEnabled(false);
    // Clears a Stop left over from earlier, which would otherwise end this scan before its first
    // probe.
    st_.ScanStop = false;
    cmbDevices_->clear();
    cmbDevicesA_->clear();
    terminal_->clearCommands();

    // The replies are the scan's own: the stream receiver must not take
    // them (a toolbar Send leaves its notification on).
    const int threshold = port->RxThreshold();
    port->setRxThreshold(0);
    terminal_->setLineBusy(true);
    const bool found = ScanAddressFromTo(scanFirst_, scanLast_, *port);
    terminal_->setLineBusy(false);
    scanning_ = false;
    if (st_.AppClosing) return;  // Exit came during the scan
    // The old threshold comes back only if it is still 0 and the stream has not taken the line; a
    // value set by someone else during the scan is kept.
    if (port->RxThreshold() == 0 && !abortScan_) port->setRxThreshold(threshold);

    if (!found) {
        msgbox::show(QStringLiteral("No Devices Found"));
        if (!abortScan_) cmdScanDev_->setEnabled(true);
        return;
    }
    // A reference into the table, so the assignment below fills the slot itself. selectedDevice_
    // is by now the last device found, or the one picked since. An empty slot gets the main graph;
    // a window already there is brought up instead.
    GraphWindowApi*& slot = st_.GraphWindows[selectedDevice_];
    if (!slot) slot = st_.MainGraph;
    else if (auto* w = dynamic_cast<QWidget*>(slot)) showGraph(w);
}

// The result turns true with the first accepted reply and stays so, even if the scan is then
// stopped or an exception ends it. An exception is reported here with the port number and does not
// reach the caller.
bool frmFind::ScanAddressFromTo(std::uint8_t first, std::uint8_t last, CommControl& port) {
    bool result = false;
    try {
        PBar_->setRange(first, last);
        PBar_->setValue(first);
        if (!port.PortOpen()) port.setPortOpen(true);
        // Serial numbers of an earlier scan must not caption devices that no longer answer.
        st_.sSN.fill(QString());
        // An int counter: the scan ends after 255 instead of wrapping to 0.
        for (int a = first; a <= last && !scanToEnd(); ++a) {
            const auto addr = static_cast<std::uint8_t>(a);
            // Events run between the steps, and any of them may stop the scan or begin the exit.
            // Hence the fresh checks before sending and before waiting for the reply.
            waits::letEventsRun();
            PBar_->setValue(a);
            showAddress(a);
            waits::letEventsRun();
            if (st_.AppClosing) {
                if (port.PortOpen()) port.setPortOpen(false);
                break;
            }
            const QString cmd = findrules::probeCommand(addr);
            waits::letEventsRun();
            if (scanToEnd()) break;
            // A failed send ends the whole scan, not just this address.
            if (!rs485::SendVal(st_, cmd, port)) break;
            waits::letEventsRun();
            if (scanToEnd()) break;
            if (rs485::ReplyIsOK(st_, rs485::AddrToHex(addr), 8, port)) {
                const QByteArray reply = port.Input();
                const QString sn = QString::fromLatin1(reply.left(8));
                // Stored before cmbDevices_Click below, which reads the serial number from this
                // table for its captions.
                st_.sSN[addr] = sn;
                const QString entry = findrules::deviceEntry(sn, addr);
                cmbDevices_->addItem(entry);
                cmbDevices_->setCurrentIndex(cmbDevices_->count() - 1);
                cmbDevices_Click();
                cmbDevicesA_->addItem(entry);
                cmbDevicesA_->setCurrentIndex(cmbDevicesA_->count() - 1);
                result = true;
                cmbDevices_->update();
                waits::letEventsRun();
                if (scanToEnd()) break;
            }
            if (abortScan_ || st_.AppClosing) break;
            // The gap between two probes. An uninterrupted scan of 0..255 spends about 51 seconds
            // in it (256 x 200 ms).
            pauseWithEvents(200);
            if (a == 255) break;
        }
        // Exit may have come in any of the pauses above.
        if (st_.AppClosing && port.PortOpen()) port.setPortOpen(false);
    } catch (const std::exception& e) {
        msgbox::show(describe(e) + QStringLiteral("\nPort Number =") + QString::number(port.CommPort()));
    }
    return result;
}

// Usually runs from within the scan's own event handling; the loop sees the flag once this handler
// returns. If the button is enabled here while the scan is still winding down, scanning_ turns a
// click away.
void frmFind::cmdStop_Click() {
    if (!abortScan_) cmdScanDev_->setEnabled(true);
    const QString text = cmbDevices_->currentText();
    // The entry shown becomes the selected device, and the scan uses it to pick the graph slot.
    // Empty text leaves the selection alone.
    if (!text.isEmpty()) {
        if (const auto a = findrules::addressFromEntry(text)) selectedDevice_ = *a;
        else msgbox::show(findrules::noAddressMessage(text));
    }
    st_.ScanStop = true;
}

// abortScan_ also keeps the end of the scan from enabling the button again and from putting the
// old receive threshold back.
void frmFind::disableScanButtons() {
    cmdStop_->setEnabled(false);
    cmdScanDev_->setEnabled(false);
    // The stream now shares the line: a scan running now could only mistake
    // readings for devices.
    if (scanning_) abortScan_ = true;
}

// --- choosing a device ---------------------------------------------------------

void frmFind::cmbDevices_Click() {
    // Works from the text, not the index, since the box is editable. Text without an address
    // changes nothing but brings up a message.
    const QString text = cmbDevices_->currentText();
    if (text.isEmpty()) return;
    const auto a = findrules::addressFromEntry(text);
    if (!a) {
        msgbox::show(findrules::noAddressMessage(text));
        return;
    }
    // The number and its hex form are set together; the number indexes the shared tables, the hex
    // form goes to the terminal.
    selectedDevice_ = *a;
    selectedDeviceAdr_ = rs485::AddrToHex(*a);
    showAddress(*a);
    terminal_->loadCmb(selectedDeviceAdr_);
    if (links.resetTableGrid) links.resetTableGrid();
    const QString caption = findrules::deviceCaption(st_.sSN[*a], *a);
    if (links.captionViews) links.captionViews(caption);
    if (frmOscil* g = asGraph(st_.MainGraph)) {
        g->setCaption(caption);
        g->ClsOscil();
    }
}

void frmFind::showGraph(QWidget* graph) {
    if (!graph) return;
    graph->show();
    // Inside the document area the graph sits in a subwindow frame, which has to be shown as well.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(graph->parentWidget())) sub->show();
}

void frmFind::cmdAdd_Click() {
    try {
        const QString text = cmbDevicesA_->currentText();
        if (text.isEmpty()) return;
        const auto a = findrules::addressFromEntry(text);
        if (!a) {
            msgbox::show(findrules::noAddressMessage(text));
            return;
        }
        // The main graph window serves the chosen device.
        if (*a == selectedDevice_) return;
        // One window per address: a second Add for the same device brings up the first window.
        if (GraphWindowApi* existing = st_.GraphWindows[*a]) {
            showGraph(dynamic_cast<QWidget*>(existing));
            return;
        }
        if (!links.newGraphWindow) throw std::runtime_error("No document area for a graph window");
        frmOscil* g = links.newGraphWindow();
        if (!g) throw std::runtime_error("The graph window could not be created");
        // Entered in the table at once, so component and scale changes reach the new window from
        // here on.
        st_.GraphWindows[*a] = g;
        st_.GraphOpened[*a] = true;
        showGraph(g);
        // Inside the document area the frame is what moves; a window without one moves itself.
        QWidget* frame = qobject_cast<QMdiSubWindow*>(g->parentWidget()) ? g->parentWidget() : g;
        if (frmOscil* mainGraph = asGraph(st_.MainGraph)) {
            QWidget* mainFrame =
                qobject_cast<QMdiSubWindow*>(mainGraph->parentWidget()) ? mainGraph->parentWidget() : mainGraph;
            // Offset from the main graph so that its edges stay visible: 600 twips are 40 pixels
            // at 96 dpi.
            frame->move(mainFrame->x() + twips::toPxX(600), mainFrame->y() + twips::toPxY(600));
        }
        g->setCaption(findrules::deviceCaption(st_.sSN[*a], *a));
        g->setProperty("Tag", QString::number(*a));
    } catch (const std::exception& e) {
        msgbox::show(QStringLiteral("cmdAdd Error ") + describe(e));
    }
}

// --- additional component and its Y scale ----------------------------------------

void frmFind::scrNC_Change(int value) {
    const QString t = QString::number(value);
    lblNC_->setText(t);
    lblNC_->setAccessibleName(t);
    // Stored before the windows are marked, because mark reads it from the shared state.
    st_.ExtraComponent = value;
    frmOscil* mainGraph = asGraph(st_.MainGraph);
    // A changed text also sets off cmbScaleY_Apply, so the main graph's scale for this component
    // is passed to the windows in the table.
    if (mainGraph) cmbScaleY_->setEditText(QString::number(mainGraph->GetabScaleY(value)));
    auto mark = [this](frmOscil* g) {
        if (!g) return;
        g->SetCompsToShow(st_.MainComponent, st_.ExtraComponent);
        g->ReInitPict();
        g->ReShowArray();
    };
    mark(mainGraph);
    // Empty slots come through as null and are skipped by mark.
    for (GraphWindowApi* w : st_.GraphWindows) mark(asGraph(w));
}

void frmFind::cmbScaleY_Apply(const QString& text) {
    // Runs on every change of the text, so values in the middle of typing are applied as well.
    const auto value = static_cast<float>(textnum::leadingValue(text));
    for (GraphWindowApi* w : st_.GraphWindows) {
        if (frmOscil* g = asGraph(w)) {
            g->SetabScaleY(scrNC_->number(), value);
            g->ReInitPict();
            g->ReShowArray();
        }
    }
}

bool frmFind::eventFilter(QObject* watched, QEvent* e) {
    // Typed text does not stick in the Y-scale box: the text of the moment
    // the key went down comes back when it goes up.
    if (watched == cmbScaleY_) {
        if (e->type() == QEvent::KeyPress) {
            // Auto-repeat is left out, or a held key would overwrite the saved text with what it
            // has already typed. Example: with "1000" shown and the cursor at its end, pressing 5
            // gives "10005", and the release brings back "1000"; both texts are applied as scales.
            if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) scaleYKeyText_ = cmbScaleY_->currentText();
        } else if (e->type() == QEvent::KeyRelease) {
            if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) cmbScaleY_->setEditText(scaleYKeyText_);
        }
    }
    // The filter only watches: the event still goes on to the box.
    return QWidget::eventFilter(watched, e);
}

// --- closing -----------------------------------------------------------------------

void frmFind::closeEvent(QCloseEvent* e) {
    // The finder stays, with its lists, for as long as the program runs.
    if (!st_.AppClosing) {
        e->ignore();
        return;
    }
    saveScales();
    QWidget::closeEvent(e);
}

void frmFind::saveScales() {
    // At exit this is reached twice, from unloadAtExit and then from closeEvent; the flag lets the
    // scales be written once.
    if (unloaded_) return;
    unloaded_ = true;
    settings::SaveScales(st_);
}

void frmFind::unloadAtExit() {
    saveScales();
    // closeEvent refuses while AppClosing is false, so the window can only be hidden then.
    if (st_.AppClosing) close();
    else hide();
}
