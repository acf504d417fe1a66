#pragma once
#include <QString>
#include <array>

class QDockWidget;
class QGroupBox;
class QMainWindow;
class QPushButton;

// The docked panel pct with the frame "Commands" and the eight service
// buttons cmdCommands(0..7), top to bottom.
struct CommandsPanel {
    static constexpr int kCount = 8;
    QDockWidget* pct = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QPushButton*, kCount> cmdCommands{};

    // Index of the first button whose caption is exactly `caption`
    // (case-sensitive); -1 when none has it.
    int FindCDATIndex(const QString& caption) const;
};

// The tool tip that belongs to a service button's caption; empty for a
// caption that has none.
QString commandTip(const QString& caption);

// Builds the panel on the window's left side. The buttons get their tool
// tips by caption. All eight are usable: the reading that answers "DATA?"
// is handed to the stream receiver by the service commands themselves.
CommandsPanel buildCommandsPanel(QMainWindow* window);
