#pragma once
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

// The read-out box: a borderless box in the tooltip colour that shows a
// graph window's reading next to the mouse pointer. It never takes the focus
// or the pointer, so the plot below keeps receiving the mouse moves.
class frm_txt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontPoints = 12;

    explicit frm_txt(QWidget* parent = nullptr);

    // Shows the text (one blank appended) next to the pointer, above all
    // other windows, without activating it. `owner` is the window asking;
    // hideFor hides the box only for the window that showed it last.
    void ShowHelp(const QString& text, const void* owner = nullptr);
    void hideFor(const void* owner);
    QString text() const { return text_; }

    // Where the box goes, all in twips: right of and below the pointer, kept
    // 200 twips inside the screen's right and bottom edges and 20 twips
    // inside its left edge.
    static QPoint placement(QPoint pointerTw, int widthTw, int heightTw, const QRect& screenTw);

    // The pointer and the screen under it, in pixels (tests stand in).
    std::function<QPoint()> pointerPos;
    std::function<QRect(QPoint)> screenAt;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
    const void* owner_ = nullptr;
};
