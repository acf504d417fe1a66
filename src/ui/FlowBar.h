#pragma once
#include <QLayout>
#include <QList>
#include <QWidget>

// A row of controls that wraps onto further rows when the window is too
// narrow for one, so no caption is ever cut off or hidden behind an
// overflow button. Items keep their order, left to right, top to bottom.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent, int spacing = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& r) override;

private:
    int arrange(const QRect& r, bool apply) const;
    QList<QLayoutItem*> items_;
};

// The widget that carries a FlowLayout: its height follows the rows its
// width needs, so the window's layout gives it a row more when it narrows.
class FlowBar : public QWidget {
public:
    explicit FlowBar(QWidget* parent = nullptr);
    FlowLayout* flow() const { return flow_; }

private:
    FlowLayout* flow_;
};
