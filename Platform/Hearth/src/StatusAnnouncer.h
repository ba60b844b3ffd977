// What the status line tells, spoken by a screen reader as it appears, with
// the keyboard left where it is. Qt 5 has no announcement for a reader: the
// words go to a notification of the status bar that is told shown each time,
// which a reader speaks at once ("notification" and the words), as it does
// a desktop's notifications. The object is never shown on the screen (it
// has no size and stays hidden): the status line itself shows the words.
#pragma once

#include <QString>
#include <QWidget>

class StatusAnnouncer : public QWidget {
    Q_OBJECT
public:
    explicit StatusAnnouncer(QWidget* parent);

    // Speaks the words (nothing for none), as often as they are told.
    void Announce(const QString& text);
};
