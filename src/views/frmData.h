#pragma once
#include <QWidget>
#include <functional>

class QLabel;
struct SharedState;

// The digital view "DATA": one large label showing "0000" across the whole
// window; the digits grow with the window. Its close box only hides it
// while the program runs.
class frmData : public QWidget {
    Q_OBJECT
public:
    explicit frmData(SharedState& state, QWidget* parent = nullptr);

    QLabel* lbl() const { return lbl_; }
    // The window that carries the caption and the close box: the document
    // area's sub-window once it is in one, else this widget.
    QWidget* frame() const;
    void setCaption(const QString& text);

    // Font size in points for an outer window width in twips.
    static int fontPointsFor(double widthTwips);

    // Called when the close box has hidden the view (the toolbar button
    // "Digital" is released there).
    std::function<void()> hiddenByClose;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    SharedState& st_;
    QLabel* lbl_ = nullptr;
};
