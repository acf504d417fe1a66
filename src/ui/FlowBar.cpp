/*
 * Lays out items in rows that wrap at the width they are given. One routine, arrange, serves both
 * questions a layout is asked: heightForWidth runs it without placing anything, to learn the
 * height, and setGeometry runs it again to move the items, so both break the rows by the same
 * rule. The bar's size policy declares that its height depends on its width.
 */
#include "ui/FlowBar.h"

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(2, 1, 2, 1);
}

// The layout owns its item objects and frees them here; deleting a widget's item leaves the widget
// itself alive.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* i = takeAt(0)) delete i;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int i) { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }

QSize FlowLayout::minimumSize() const {
    // The widest single item: below that nothing can wrap any further.
    QSize s;
    for (const QLayoutItem* i : items_) s = s.expandedTo(i->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row of everything.
    int w = 0, h = 0;
    for (const QLayoutItem* i : items_) {
        if (i->isEmpty()) continue;
        w += i->sizeHint().width() + spacing();
        h = std::max(h, i->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    arrange(r, true);
}

int FlowLayout::arrange(const QRect& r, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = r.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), rowHeight = 0;
    // Items of a row share its height and sit in its middle.
    QList<QPair<QLayoutItem*, QPoint>> row;
    // Placing waits until the row is complete, because centring needs its final height: an item 20
    // high in a row 30 high moves down by 5.
    auto finishRow = [&] {
        if (apply)
            for (auto& [item, at] : row) {
                const QSize s = item->sizeHint();
                item->setGeometry(QRect(QPoint(at.x(), at.y() + (rowHeight - s.height()) / 2), s));
            }
        row.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // The first item of a row never wraps, however wide it is. QRect's right() is x + width -
        // 1, hence the + 1: with an area 100 wide from x = 0, an item ending at exactly 100 still
        // fits.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            finishRow();
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        row.append({item, QPoint(x, y)});
        x += s.width() + spacing();
        rowHeight = std::max(rowHeight, s.height());
    }
    finishRow();
    return y + rowHeight - r.y() + m.bottom();
}

FlowBar::FlowBar(QWidget* parent) : QWidget(parent), flow_(new FlowLayout(this)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}
