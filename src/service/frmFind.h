#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class CmdTerminal;
class CommControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TopMaxScrollBar;
class frmOscil;
struct SharedState;

// The RS-485 device finder "LAN RS-485": probes the addresses of the line
// for analyzers, lists each one under its serial number, lets the user
// choose the device the main graph window and the terminal address, opens
// further graph windows for other devices, and picks the additional
// component every graph window marks. A free-standing window in the topmost
// band; it refuses to close while the program runs.
class frmFind : public QWidget {
    Q_OBJECT
public:
    // What the finder reaches in the main window. Each may be empty; the
    // step that needs it is then left out.
    struct Links {
        // The device caption for the table, digital and diagram views (each
        // created hidden when it does not exist yet).
        std::function<void(const QString& caption)> captionViews;
        // The table view's grid back to its heading row.
        std::function<void()> resetTableGrid;
        // A new graph window in the document area, not yet shown.
        std::function<frmOscil*()> newGraphWindow;
    };

    // Runs the load steps: the component marks of every graph window, the
    // Y-scale list, the "Rus Data Format" box.
    explicit frmFind(SharedState& state, QWidget* parent = nullptr);
    ~frmFind() override;

    Links links;

    // The opening sequence of "Find": show, take the main port, stay in the
    // topmost band, start a scan.
    void openAndScan(CommControl* port);
    // Starts a scan of the whole line; ignored while a scan runs.
    void cmdScanDev_Click();
    // Probes first..last inclusive; true when any device answered.
    bool ScanAddressFromTo(std::uint8_t first, std::uint8_t last, CommControl& port);
    void cmdStop_Click();
    void cmdAdd_Click();
    // Choosing an entry of the device list.
    void cmbDevices_Click();
    void scrNC_Change(int value);
    void LoadScaleYList();
    // Run starts the stream: the line is then no place for a scan. Disables
    // both scan buttons and ends a running scan.
    void disableScanButtons();
    // At exit: writes the per-component Y scales and closes the window.
    void unloadAtExit();

    bool scanning() const { return scanning_; }
    // The addresses cmdScanDev_Click probes: 0..255 (tests narrow it).
    void setScanRange(std::uint8_t first, std::uint8_t last);

    std::uint8_t SelectedDevice() const { return selectedDevice_; }
    void setSelectedDevice(std::uint8_t a) { selectedDevice_ = a; }
    QString SelectedDeviceADR() const { return selectedDeviceAdr_; }
    void setSelectedDeviceADR(const QString& hh) { selectedDeviceAdr_ = hh; }
    CommControl* myComm() const;
    void setMyComm(CommControl* port) { myComm_ = port; }

    // --- controls (objectName = the control's name)
    QPushButton* cmdScanDev() const { return cmdScanDev_; }
    QPushButton* cmdStop() const { return cmdStop_; }
    QProgressBar* PBar() const { return PBar_; }
    QComboBox* cmbDevices() const { return cmbDevices_; }
    QComboBox* cmbDevicesA() const { return cmbDevicesA_; }
    QLabel* lblAddr() const { return lblAddr_; }
    QPushButton* cmdAdd() const { return cmdAdd_; }
    TopMaxScrollBar* scrNC() const { return scrNC_; }
    QLabel* lblNC() const { return lblNC_; }
    QComboBox* cmbScaleY() const { return cmbScaleY_; }
    QCheckBox* chkRus() const { return chkRus_; }
    QCheckBox* chkAutoFN() const { return chkAutoFN_; }
    CmdTerminal* terminal() const { return terminal_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void load();
    void showAddress(int address);
    void cmbScaleY_Apply(const QString& text);
    // A pause of ms with window events running that ends early once the
    // scan is to stop.
    void pauseWithEvents(int ms);
    bool scanToEnd() const;
    void saveScales();
    static void showGraph(QWidget* graph);

    SharedState& st_;
    CommControl* myComm_ = nullptr;
    std::uint8_t selectedDevice_ = 0;
    QString selectedDeviceAdr_;
    QString scaleYKeyText_;  // the text cmbScaleY showed when the last key went down
    std::uint8_t scanFirst_ = 0, scanLast_ = 255;
    bool scanning_ = false;
    bool abortScan_ = false;  // Run took the line
    bool unloaded_ = false;

    QPushButton* cmdScanDev_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    QProgressBar* PBar_ = nullptr;
    QComboBox* cmbDevices_ = nullptr;
    QComboBox* cmbDevicesA_ = nullptr;
    QLabel* lblAddr_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    TopMaxScrollBar* scrNC_ = nullptr;
    QLabel* lblNC_ = nullptr;
    QComboBox* cmbScaleY_ = nullptr;
    QCheckBox* chkRus_ = nullptr;
    QCheckBox* chkAutoFN_ = nullptr;
    CmdTerminal* terminal_ = nullptr;
};
