// Waiting for a window that the test's next call opens (a modal dialog, a
// message box, a file dialog, a menu), and answering it. A wait is armed
// before the call that opens the window and ends when the window shows; it
// is bounded by the clock. One that gives up fails the case at once, saying
// what it waited for and what was open instead, and closes the program's
// modal windows and menus then open: the call that waits in a modal run
// returns, and the case ends as a failure instead of hanging until ctest's
// limit. A window awaited that shows only after the wait gave up is closed
// on sight. Every wait still armed when its case ends fails the case and is
// dropped: none acts in a later case.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

class QDialog;
class QFileDialog;

namespace kbqttest {

struct Wait;

// A wait armed by the calls below.
class ArmedWait {
public:
    ArmedWait() = default;
    explicit ArmedWait(const std::shared_ptr<Wait>& wait) : m_wait(wait) {}
    // True once its window showed and was given to the wait.
    bool Taken() const;
    // Ends the wait now instead of at the end of the case, before what its
    // act refers to goes: one whose window has not shown fails the case,
    // naming the window, which is then closed should it show later.
    void End() const;
    // Drops the wait without a failure: the call that was to open its window
    // did nothing.
    void Cancel() const;

private:
    std::weak_ptr<Wait> m_wait;
};

// How long a wait of these helpers waits for its window: long enough for a
// window on a machine that is busy, short against ctest's limit.
constexpr int kShownWaitMs = 20000;

// Runs act, once, on the first widget that find gives from now on, as soon
// as it gives one: find is asked on the event loop whenever a window of the
// program shows, and every 20 ms. A widget given to a wait is not given to
// a wait armed before that (two waits for the next two file dialogs take
// one each) until it has hidden. what names the window in a failure.
ArmedWait WhenShown(const QString& what, const std::function<QWidget*()>& find,
                    const std::function<void(QWidget*)>& act, int ms = kShownWaitMs);

// The same with find's own widget type; what defaults to its class name.
template <typename Find, typename Act>
ArmedWait WhenShown(Find find, Act act, const QString& what = QString(), int ms = kShownWaitMs) {
    using Shown = std::remove_pointer_t<decltype(find())>;
    const QString name =
        what.isEmpty() ? QStringLiteral("a ") + QLatin1String(Shown::staticMetaObject.className()) : what;
    return WhenShown(
        name, [find]() -> QWidget* { return find(); },
        [act](QWidget* widget) { act(static_cast<Shown*>(widget)); }, ms);
}

// The modal windows and menus open now, closed from the top down (a dialog
// rejected, a menu or another window closed, one that refuses hidden); what
// each was, as Describe tells it.
QStringList CloseOpenWindows();
// A window as a failure names it: its class, object name, title and, for a
// message box, its text.
QString Describe(const QWidget* window);

// The next file dialog the program opens is answered as a person answers
// it: path typed into its name field and taken as Enter takes it; an empty
// path cancels it. seen, when given, runs first with the dialog shown (and
// may answer it itself). A dialog that does not take the path (a question
// of its own, a name it refuses) fails the case and is closed.
ArmedWait AnswerNextFileDialog(const QString& path, const std::function<void(QFileDialog*)>& seen = {});

// What a message box showed.
struct ShownBox {
    bool shown = false;
    QString title;
    QString text;
    QStringList answers;  // the captions of its buttons, in order
};

// What the message box (the client's or Qt's) shows now.
ShownBox ReadBox(QWidget* box);

// How a message box is answered.
struct BoxAnswer {
    // The caption or object name of the answer pressed; empty: Enter, where
    // the box's focus is (its default answer).
    QString press;
    // By keys alone: the box's window made the active one, and the answer
    // reached by Tab and pressed with Space (Enter as above). Else clicked.
    bool byKeys = false;
    // Runs first, with the box shown.
    std::function<void(QDialog*)> whileOpen;
};

// The next message box the program shows (the client's KBMessageBox, or
// Qt's QMessageBox) is answered; what it showed goes to shown, which must
// live until the wait ends (ArmedWait::End, else the case's end). An answer the box does not offer, or one
// that leaves it open, fails the case and the box is closed.
ArmedWait AnswerNextMessageBox(const BoxAnswer& answer = BoxAnswer(), ShownBox* shown = nullptr);

}  // namespace kbqttest
