#include "platform/TopMaxScrollBar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace {

// Screen readers read and set the number, not the negated value underneath.
class AccessibleTopMax : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleTopMax(TopMaxScrollBar* bar) : QAccessibleWidget(bar, QAccessible::ScrollBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return bar()->number(); }
    void setCurrentValue(const QVariant& v) override { bar()->setNumber(v.toInt()); }
    QVariant maximumValue() const override { return bar()->maximumNumber(); }
    QVariant minimumValue() const override { return bar()->minimumNumber(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    TopMaxScrollBar* bar() const { return static_cast<TopMaxScrollBar*>(widget()); }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("TopMaxScrollBar") && object && object->isWidgetType())
        return new AccessibleTopMax(static_cast<TopMaxScrollBar*>(object));
    return nullptr;
}

}  // namespace

TopMaxScrollBar::TopMaxScrollBar(int minimum, int maximum, QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    setRange(-maximum, -minimum);
    setSingleStep(1);
    setPageStep(1);
    // The Up key and the wheel move towards the top, i.e. towards larger numbers.
    setInvertedControls(true);
    // A number the user sets is set from the keyboard too.
    setFocusPolicy(Qt::StrongFocus);
    // Like the classic Change event: a drag counts once, when it ends.
    setTracking(false);
    connect(this, &QScrollBar::valueChanged, this, [this](int v) { emit numberChanged(-v); });
}
