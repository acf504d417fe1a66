#pragma once
#include <QString>
#include <QWidget>

class QComboBox;

// What a screen reader needs beyond each control's own name: spoken
// announcements (the alarm as it starts, the reading on demand), the roles
// of the program's own containers (the toolbar, the finder) and names for
// the text fields inside editable lists.
namespace a11y {

// Installs the program's accessibility interfaces and helpers once; later
// calls do nothing.
void install();

// The key that has the current reading and alarm state spoken from anywhere
// in the main window.
constexpr Qt::Key kSayReadingKey = Qt::Key_F9;

// A notification a screen reader speaks as soon as it appears, without the
// focus moving: an object of the notification role that is shown afresh for
// each announcement and whose name is the announcement. It sits in a corner
// of its host window, one pixel in size, and paints nothing.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* host);
    ~Announcer() override;

    // Announces the text on the next pass of the event loop; several texts
    // asked for in one pass are heard as one announcement, in order.
    void say(const QString& text);
    // The last announcement.
    QString text() const { return text_; }

private:
    void flush();

    QString text_;
    QStringList pending_;
};

// Through the program's announcer (the last one created); nothing when
// there is none.
void announce(const QString& text);

// Has the choice the user makes in a drop-down list spoken. A screen reader
// (Orca 43) takes a list's name change as redundant and looks for the chosen
// entry through a selection interface Qt 6.4 does not offer, so a choice
// made with the arrow keys would go unheard; it is announced instead, while
// the list has the keyboard.
void speakChoices(QComboBox* box);

// What the reading key says: "12.3 ppm, above threshold 1". `shown` is the
// reading as the value window shows it ("06.1" is said as 6.1).
QString readingAnnouncement(const QString& shown, int level);

}  // namespace a11y
