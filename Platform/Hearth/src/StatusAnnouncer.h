// What the status line tells, spoken by a screen reader as it appears, with
// the keyboard left where it is. Qt 5 has no announcement for a reader: the
// words go to a notification of the status bar that is told shown each time,
// which a reader speaks at once ("notification" and the words), as it does
// a desktop's notifications. The object is never shown on the screen (it
// has no size and stays hidden): the status line itself shows the words.
//
// The event does not carry the words: a reader reads them from the object
// when it comes to the event, which a busy reader does late. Each telling
// therefore goes to the next of a few such notifications, in turn, and
// stays there until as many tellings again have come: a reader late for
// one still reads its own words, not the next telling's (which it would
// then drop as a repeat).
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class StatusAnnouncer : public QWidget {
    Q_OBJECT
public:
    // The first notification; the others are made beside it, in the same
    // parent, now.
    explicit StatusAnnouncer(QWidget* parent);

    // Speaks the words (nothing for none), as often as they are told.
    void Announce(const QString& text);

private:
    explicit StatusAnnouncer(QWidget* parent, bool first);

    // This one first, then those beside it; owned by the parent.
    std::vector<StatusAnnouncer*> m_tellers;
    std::size_t m_next = 0;
};
