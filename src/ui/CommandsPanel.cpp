/*
 * Builds the framed column of analyzer command buttons from one table of captions and tool tips.
 * The caption is the key throughout: it finds a button's tip and the buttons to be disabled. The
 * finished panel goes back to the caller as a struct of plain pointers, while the widgets belong
 * to their Qt parents.
 */
#include "ui/CommandsPanel.h"

#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct Command {
    const char* caption;
    const char* tip;
};
// The order here is the button order and gives the index in cmdCommands. Changing "CDAT?" or
// "DATA?" means changing the list in buildCommandsPanel too, or that button stays enabled.
const Command kCommands[CommandsPanel::kCount] = {
    {"Ser. Number", "Get Serial Number from Gas Analyzer."}, {"ZERO", "Set ZERO results"},
    {"INITIAL", "Initialization of Gas Analyzer"},           {"CALIBR", "Calibration of Gas analyzer"},
    {"CUST", "Get User ID from memory of Gas Analyzer"},     {"SET CUST", "Write User ID to memory of Gas Analyzer"},
    {"DATA?", "Read Data from Gas Analyzer Once"},           {"CDAT?", "Continuous reading data from Gas Analyzer"},
};
}  // namespace

// Needs the exact caption; an unknown one gives an empty tip.
QString commandTip(const QString& caption) {
    for (const Command& c : kCommands)
        if (caption == QLatin1String(c.caption)) return QString::fromLatin1(c.tip);
    return {};
}

// Finds any caption, not only "CDAT?". Unfilled slots are skipped, and -1 means no match.
int CommandsPanel::FindCDATIndex(const QString& caption) const {
    for (int i = 0; i < kCount; ++i)
        if (cmdCommands[std::size_t(i)] && cmdCommands[std::size_t(i)]->text() == caption) return i;
    return -1;
}

CommandsPanel buildCommandsPanel(QWidget* parent) {
    CommandsPanel p;
    p.pct = new QFrame(parent);
    p.pct->setObjectName(QStringLiteral("pct"));
    p.pct->setAccessibleName(QStringLiteral("Commands"));
    p.pct->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(p.pct);
    outer->setContentsMargins(4, 4, 4, 4);
    p.Frame1 = new QGroupBox(QStringLiteral("Commands"), p.pct);
    p.Frame1->setObjectName(QStringLiteral("Frame1"));
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    p.Frame1->setFont(f);
    auto* lay = new QVBoxLayout(p.Frame1);
    for (int i = 0; i < CommandsPanel::kCount; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kCommands[i].caption), p.Frame1);
        b->setObjectName(QStringLiteral("cmdCommands(%1)").arg(i));
        lay->addWidget(b);
        p.cmdCommands[std::size_t(i)] = b;
    }
    lay->addStretch(1);
    outer->addWidget(p.Frame1, 1);

    // Tool tips by caption.
    for (QPushButton* b : p.cmdCommands) b->setToolTip(commandTip(b->text()));
    // "CDAT?" would stop the analyzer's stream behind the receiver's back
    // (the value window would go on showing the last reading as if live),
    // and a "DATA?" reading is one the stream already gives: both stay
    // disabled, and nothing enables them.
    for (const char* caption : {"CDAT?", "DATA?"}) {
        // With the table above this gives 7 for "CDAT?" and 6 for "DATA?".
        const int i = p.FindCDATIndex(QString::fromLatin1(caption));
        if (i >= 0) p.cmdCommands[std::size_t(i)]->setEnabled(false);
    }
    return p;
}
