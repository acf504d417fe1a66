#pragma once
#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
struct SharedState;

// The paths dialog: the folder of the device data files. OK stores the
// chosen folder in the settings file; the data files and the daily log go
// there from the next file opened.
class frmPathA : public QDialog {
    Q_OBJECT
public:
    explicit frmPathA(SharedState& state, QWidget* parent = nullptr);

    // The folder browser: given the owner, the title and the folder to start
    // in, returns the folder picked or an empty text when the user cancels.
    // Tests install their own; nullptr restores the system's browser.
    using FolderBrowser = std::function<QString(QWidget* owner, const QString& title, const QString& start)>;
    static void setFolderBrowser(FolderBrowser browser);

    QString chosenFolder() const { return chosen_; }

    void cmdChange_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void showEntry(const QString& folder);

    SharedState& st_;
    QString chosen_;  // the folder chosen last; empty until the user picks one
    QLabel* lblTypes = nullptr;
    QLabel* lblPositions = nullptr;
    QListWidget* lstPath = nullptr;
    QPushButton* cmdChange = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
