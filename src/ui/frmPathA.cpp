/*
 * Lets the user pick the device data folder and commits the pick in two steps. Change runs the
 * folder browser and keeps the result only in chosen_, redrawing the list's single line; OK copies
 * it into the shared state, moves the process's current folder and saves the settings. Cancel
 * closes without touching the shared state. The browser is reached through a process-wide hook,
 * and an empty hook means the system's own dialog.
 */
#include "ui/frmPathA.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/CenterForm.h"
#include "core/Settings.h"
#include "core/SharedState.h"

namespace {

// A function-local static is built on first use, so the hook can be set before any dialog exists,
// and every dialog shares it.
frmPathA::FolderBrowser& browserHook() {
    static frmPathA::FolderBrowser hook;
    return hook;
}

QString systemBrowser(QWidget* owner, const QString& title, const QString& start) {
    // Modal to the dialog that asks, not to the whole program: an alarm's
    // comment dialog stays usable while the user looks for a folder.
    QFileDialog dialog(owner, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(Qt::WindowModal);
    // Cancelling and accepting without a selection both give an empty string, which
    // cmdChange_Click takes as "nothing picked".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

// The entry is "type", a tab, "folder"; the tab lines the folder up under
// the second column's heading.
class TabColumnDelegate : public QStyledItemDelegate {
public:
    // The heading is a borrowed pointer read at each paint, so the label has to live as long as
    // the delegate paints.
    TabColumnDelegate(const QLabel* secondHeading, QObject* parent)
        : QStyledItemDelegate(parent), heading_(secondHeading) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text removed, the style draws just the item's background and selection; the two
        // columns are then drawn on top by hand.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        const QString first = tab < 0 ? text : text.left(tab);
        const QString second = tab < 0 ? QString() : text.mid(tab + 1);
        const QRect r = opt.rect.adjusted(3, 0, -3, 0);
        // The label and the list are children of the same dialog, so their x positions subtract
        // directly: a heading at 125 over a list at 11 gives column 114. Without a heading, a
        // third of the row serves.
        int column = heading_ ? heading_->x() - (opt.widget ? opt.widget->x() : 0) : r.width() / 3;
        // A long first text pushes the second one right instead of running into it: 120 pixels of
        // text move column 114 to 128.
        column = std::max(column, opt.fontMetrics.horizontalAdvance(first) + 8);
        p->save();
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, first);
        p->drawText(r.adjusted(column, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, second);
        p->restore();
    }

private:
    const QLabel* heading_;
};

}  // namespace

void frmPathA::setFolderBrowser(FolderBrowser browser) { browserHook() = std::move(browser); }

frmPathA::frmPathA(SharedState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      st_(state) {
    setObjectName(QStringLiteral("frmPathA"));
    setWindowTitle(QStringLiteral("Set Paths"));
    // Closing deletes the dialog, so it must be created with new, and chosenFolder() can't be read
    // through an old pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    lblTypes = new QLabel(QStringLiteral("File Types:"), this);
    lblTypes->setObjectName(QStringLiteral("Label1"));
    lblPositions = new QLabel(QStringLiteral("Poisitions: "), this);
    lblPositions->setObjectName(QStringLiteral("Label2"));
    lstPath = new QListWidget(this);
    lstPath->setObjectName(QStringLiteral("lstPath"));
    lstPath->setAccessibleName(QStringLiteral("File Types:"));
    lstPath->setMinimumSize(460, 64);
    lstPath->setMaximumHeight(90);
    // setItemDelegate does not take ownership; the list as parent frees the delegate. lblPositions
    // has to exist by now because its pointer is handed over.
    lstPath->setItemDelegate(new TabColumnDelegate(lblPositions, lstPath));
    lblTypes->setBuddy(lstPath);

    cmdChange = new QPushButton(QStringLiteral("C&hange"), this);
    cmdChange->setObjectName(QStringLiteral("cmdChange"));
    cmdOK = new QPushButton(QStringLiteral("O&K"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdChange, cmdOK, cmdCancel}) b->setAccessibleName(b->text().remove(QLatin1Char('&')));

    auto* headings = new QGridLayout;
    headings->addWidget(lblTypes, 0, 0);
    headings->addWidget(lblPositions, 0, 1);
    headings->setColumnStretch(1, 1);
    headings->setColumnMinimumWidth(0, 110);

    auto* left = new QVBoxLayout;
    left->addLayout(headings);
    left->addWidget(lstPath);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdChange);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* lay = new QHBoxLayout(this);
    lay->addLayout(left, 1);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdChange, &QPushButton::clicked, this, &frmPathA::cmdChange_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmPathA::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPathA::cmdCancel_Click);

    showEntry(st_.DataPath);
    adjustSize();
    CenterForm(*this);
}

// Clearing the list also drops its current row, so row 0 is selected again; without it
// cmdChange_Click would return at once.
void frmPathA::showEntry(const QString& folder) {
    lstPath->clear();
    lstPath->addItem(QStringLiteral("Device Data\t") + folder);
    lstPath->setCurrentRow(0);
}

void frmPathA::cmdChange_Click() {
    if (lstPath->currentRow() < 0) return;
    // The browser starts at the latest pick, else at the stored folder, else at the user's home
    // folder.
    const QString start = !chosen_.isEmpty() ? chosen_ : (!st_.DataPath.isEmpty() ? st_.DataPath : QDir::homePath());
    const FolderBrowser& hook = browserHook();
    QString picked = hook ? hook(this, QStringLiteral("Select DB Path"), start)
                          : systemBrowser(this, QStringLiteral("Select DB Path"), start);
    // A QString can hold a NUL in its middle, so the path is cut at the first one. A NUL at
    // position 0 leaves an empty text, which counts as no pick.
    const qsizetype nul = picked.indexOf(QChar(0));
    if (nul >= 0) picked.truncate(nul);
    if (!picked.isEmpty()) chosen_ = picked;
    showEntry(chosen_);
}

void frmPathA::cmdOK_Click() {
    if (!chosen_.isEmpty()) {
        // The shared state is set first, since both the current folder and the saved setting are
        // taken from it. With no pick, the stored path is saved as it was.
        st_.DataPath = chosen_;
        // The daily log is written into the current folder, as the settings
        // loader sets it at start-up; moving it here makes the log follow the
        // data files from the next file opened instead of after a restart.
        QDir::setCurrent(st_.DataPath);
    }
    settings::SaveDataPath(st_);
    close();
}

void frmPathA::cmdCancel_Click() { close(); }
