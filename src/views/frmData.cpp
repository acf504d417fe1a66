/*
 * Shows a digit label that is refitted on each resize to the outer window, which is the sub-window
 * if there is one. Caption, size and hiding all go through frame(), so the view works the same
 * standing alone or in the document area.
 */
#include "views/frmData.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <cmath>

#include "core/SharedState.h"
#include "platform/Twips.h"

frmData::frmData(SharedState& state, QWidget* parent) : QWidget(parent), st_(state) {
    setObjectName(QStringLiteral("frmData"));
    setWindowTitle(QStringLiteral("DATA"));
    lbl_ = new QLabel(QStringLiteral("0000"), this);
    lbl_->setObjectName(QStringLiteral("lbl"));
    // The label announces its digits; what it is stays in the description.
    lbl_->setAccessibleDescription(QStringLiteral("DATA"));
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    lbl_->setFont(f);
    lbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = lbl_->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    lbl_->setPalette(p);
}

QWidget* frmData::frame() const {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return const_cast<frmData*>(this);
}

void frmData::setCaption(const QString& text) {
    setWindowTitle(text);
    frame()->setWindowTitle(text);
}

// Rounds to whole twips, then truncates: 6049.6 gives 6050 / 100 = 60 points. Widths below 100
// give 0, which resizeEvent skips, keeping the previous font.
int frmData::fontPointsFor(double widthTwips) { return static_cast<int>(std::llround(widthTwips) / 100); }

void frmData::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The label spans the window's outer size; the digits follow its width.
    const QWidget* outer = frame();
    lbl_->setGeometry(0, 0, outer->width(), outer->height());
    const int pt = fontPointsFor(twips::fromPxX(outer->width()));
    if (pt > 0 && lbl_->font().pointSize() != pt) {
        QFont f = lbl_->font();
        f.setPointSize(pt);
        lbl_->setFont(f);
    }
}

void frmData::closeEvent(QCloseEvent* e) {
    if (st_.AppClosing) {
        e->accept();
        return;
    }
    // Refusing the event keeps the view alive, and hiding the frame takes the caption away with
    // it. The callback is optional and runs last, when the window is already hidden.
    e->ignore();
    frame()->hide();
    if (hiddenByClose) hiddenByClose();
}
