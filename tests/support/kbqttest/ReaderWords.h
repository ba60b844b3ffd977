// What a screen reader is given, read on the program's own accessibility bus
// (VirtualDisplay.h's StartReaderBus) by a listener that listens as Orca does
// (reader_words.py beside this file, run by the system Python with Debian's
// python3-pyatspi): each focus, state, name and show event with what Orca
// reads of its source. Unless started with keys, it does not listen to keys,
// so Qt's bridge hands the program each key at once, as without a reader.
// A line an event:
// "event|value|role|name|states|list items|box" (a list's, or its item's
// list's, number of items; the source's box on the screen, "x,y,w,h"), e.g.
// "object:state-changed:showing|1|notification|Saved.|enabled,sensitive||0,0,0,0".
// Waits turn the event loop: the listener asks the program about each
// event's source, and the program answers in its event loop.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace kbtest {
class Child;
}

namespace kbqttest {

class ReaderWords {
public:
    ReaderWords();
    ~ReaderWords();
    ReaderWords(const ReaderWords&) = delete;
    ReaderWords& operator=(const ReaderWords&) = delete;

    // Starts the listener and waits until it listens and Qt's bridge speaks
    // to it (QAccessible::isActive). False, with the listener's words on
    // standard error, when it does not. With keys, it listens to every key
    // too, as Orca does: Qt's bridge then holds each key the window system
    // gives the program (or a test sends as one) until the listener has
    // passed it on, and posts a copy of it to the widget it was for.
    // With text, it listens to the caret moves and text selections of text
    // fields too. With context, each new focus is followed by a line
    // "context|role:name|..." of the containers Orca names before the
    // focus (those entered since the last focus, named, top first). With
    // search, each new focus is followed by a line "search|role|name" of
    // the object Orca takes for the focus when it has only the window (the
    // window told active after the focus): the first from the window down,
    // shown or not, that its states, as the listener holds them, say has it.
    bool Start(bool keys = false, bool text = false, bool context = false, bool search = false);
    // The lines told since the last Take (or Start), forgotten after.
    QStringList Take();
    // Waits until a line told since the last Take matches; false after ms.
    // Every line told up to then goes to lines, and is taken.
    bool WaitFor(const QRegularExpression& pattern, int ms, QStringList* lines = nullptr);

private:
    QStringList Told();

    std::unique_ptr<kbtest::Child> m_listener;
    std::unique_ptr<QWidget> m_probe;
    int m_taken = 0;
};

}  // namespace kbqttest
