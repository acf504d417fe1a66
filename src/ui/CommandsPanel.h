#pragma once
#include <QString>
#include <array>

class QFrame;
class QGroupBox;
class QWidget;
class QPushButton;

// The side panel pct with the frame "Commands" and the eight service
// buttons cmdCommands(0..7), top to bottom.
struct CommandsPanel {
    static constexpr int kCount = 8;
    QFrame* pct = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QPushButton*, kCount> cmdCommands{};

    // Index of the first button whose caption is exactly `caption`
    // (case-sensitive); -1 when none has it.
    int FindCDATIndex(const QString& caption) const;
};

// The tool tip that belongs to a service button's caption; empty for a
// caption that has none.
QString commandTip(const QString& caption);

// Builds the panel (the window puts it on its left side). The buttons get
// their tool tips by caption. All eight are usable: the reading that answers
// "DATA?" is handed to the stream receiver by the service commands themselves.
CommandsPanel buildCommandsPanel(QWidget* parent);
