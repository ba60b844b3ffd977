#include "kbqttest/Dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <list>
#include <memory>

#include "kbqttest/Keys.h"

namespace kbqttest {

struct Wait {
    QString what;
    std::function<QWidget*()> find;
    std::function<void(QWidget*)> act;
    int ms = 0;
    QElapsedTimer since;
    quint64 armed = 0;  // its place in the order of arms and gives
    bool gaveUp = false;
    bool taken = false;
};

namespace {

// The armed waits of the running case, checked on the GUI thread's event
// loop: whenever a window shows (once the show is done: a dialog becomes the
// modal one only after its show event), and every 20 ms.
class Waits : public QObject {
public:
    static Waits& Instance() {
        static QPointer<Waits> waits;
        if (waits.isNull()) waits = new Waits(qApp);
        return *waits;
    }

    std::shared_ptr<Wait> Arm(const QString& what, const std::function<QWidget*()>& find,
                              const std::function<void(QWidget*)>& act, int ms) {
        auto wait = std::make_shared<Wait>();
        wait->what = what;
        wait->find = find;
        wait->act = act;
        wait->ms = ms;
        wait->since.start();
        wait->armed = ++m_counter;
        m_waits.push_back(wait);
        Watch(true);
        // The window may show at once: a call already in its modal run, or
        // the call just after this one, in whose run this check comes.
        ScheduleCheck();
        return wait;
    }

    // A wait ended before its case: failed when its window has not shown;
    // its act is dropped, and the window closed should it show later.
    void End(const std::shared_ptr<Wait>& wait) {
        if (!Armed(wait) || wait->gaveUp) return;
        ADD_FAILURE() << "the wait for " << wait->what.toStdString() << " ended "
                      << Seconds(wait->since.elapsed()) << " after it began, and it never showed";
        wait->gaveUp = true;
        wait->act = nullptr;
    }

    void Cancel(const std::shared_ptr<Wait>& wait) { m_waits.remove(wait); }

    // The case is over: waits still armed fail it, and none outlives it.
    void EndOfCase() {
        for (const std::shared_ptr<Wait>& wait : m_waits) {
            if (wait->gaveUp) continue;
            ADD_FAILURE() << "the case ended " << Seconds(wait->since.elapsed())
                          << " after it armed a wait for " << wait->what.toStdString()
                          << ", which never showed";
        }
        m_waits.clear();
        m_given.clear();
        Watch(false);
    }

private:
    explicit Waits(QObject* parent) : QObject(parent) {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &Waits::Check);
    }

    static std::string Seconds(qint64 ms) {
        return QString::number(ms / 1000.0, 'f', 1).toStdString() + " s";
    }

    void Watch(bool on) {
        if (on == m_watching) return;
        m_watching = on;
        if (on) {
            qApp->installEventFilter(this);
            m_poll.start();
        } else {
            qApp->removeEventFilter(this);
            m_poll.stop();
        }
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        if (event->type() == QEvent::Show && widget->isWindow()) ScheduleCheck();
        if (event->type() == QEvent::Hide) m_given.remove(widget);
        return false;
    }

    void ScheduleCheck() {
        if (m_checkPosted) return;
        m_checkPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_checkPosted = false;
            Check();
        });
    }

    // Free for a wait: not given to a wait since before this one was armed.
    bool Free(QWidget* widget, const Wait& wait) const {
        const auto given = m_given.constFind(widget);
        return given == m_given.constEnd() || given->first.isNull() || given->second < wait.armed;
    }

    void Give(QWidget* widget) { m_given.insert(widget, {QPointer<QWidget>(widget), ++m_counter}); }

    bool Armed(const std::shared_ptr<Wait>& wait) const {
        for (const std::shared_ptr<Wait>& w : m_waits)
            if (w == wait) return true;
        return false;
    }

    void Check() {
        // An act may run an event loop (and so this check again) and arm
        // waits: each is taken out before its act runs.
        const std::list<std::shared_ptr<Wait>> waits = m_waits;
        for (const std::shared_ptr<Wait>& wait : waits) {
            if (!Armed(wait)) continue;
            QWidget* widget = wait->find();
            if (widget != nullptr && Free(widget, *wait)) {
                m_waits.remove(wait);
                Give(widget);
                wait->taken = !wait->gaveUp;
                if (wait->gaveUp) {
                    ADD_FAILURE() << wait->what.toStdString() << " showed " << Seconds(wait->since.elapsed())
                                  << " after its wait began, once the wait was over: closed ("
                                  << Describe(widget).toStdString() << ")";
                    CloseOpenWindows();
                } else {
                    wait->act(widget);
                }
                continue;
            }
            if (!wait->gaveUp && wait->since.elapsed() >= wait->ms) GiveUp(*wait);
        }
        if (m_waits.empty() && m_given.isEmpty()) Watch(false);
    }

    void GiveUp(Wait& wait) {
        wait.gaveUp = true;
        wait.act = nullptr;
        const QStringList closed = CloseOpenWindows();
        ADD_FAILURE() << "waited " << Seconds(wait.ms) << " for " << wait.what.toStdString()
                      << ", which never showed; "
                      << (closed.isEmpty() ? std::string("no other window was open")
                                           : "closed what was open instead: " +
                                                 closed.join(QStringLiteral("; ")).toStdString());
    }

    std::list<std::shared_ptr<Wait>> m_waits;
    QHash<QWidget*, QPair<QPointer<QWidget>, quint64>> m_given;
    quint64 m_counter = 0;
    QTimer m_poll;
    bool m_watching = false;
    bool m_checkPosted = false;
};

// Ends each case's waits with the case. GoogleTest calls the listeners'
// ends last-added first, so this comes before the case's result is printed
// and a failure it adds still counts for the case.
class EndOfCase : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (qApp != nullptr) Waits::Instance().EndOfCase();
    }
};

void ListenForCaseEnds() {
    static const bool added = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new EndOfCase);
        return true;
    }();
    (void)added;
}

QWidget* TopOpenWindow() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::activeModalWidget();
}

// A question a file dialog asks while it takes a name (a file not found, a
// file to replace) is refused, closed and kept as a failure: the test's
// answer named a file the dialog would not take as it stood.
class RefuseQuestions : public QObject {
public:
    RefuseQuestions() { qApp->installEventFilter(this); }
    ~RefuseQuestions() override { qApp->removeEventFilter(this); }
    QStringList asked;

private:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box == nullptr || event->type() != QEvent::Show) return false;
        asked << box->text();
        QPointer<QMessageBox> guarded(box);
        QTimer::singleShot(0, box, [guarded] {
            if (guarded) guarded->reject();
        });
        return false;
    }
};

void Choose(QFileDialog* shown, const QString& path) {
    QPointer<QFileDialog> dialog(shown);
    // Typed into the name field: QFileDialog::selectFile leaves the field as
    // it is while the field has the keyboard focus (the dialog's window
    // became the active one first), and the dialog then takes no file.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    QStringList asked;
    {
        RefuseQuestions questions;
        // QFileDialog's own accept (protected there), as its Open or Save
        // button runs it.
        static_cast<QDialog*>(dialog.data())->accept();
        asked = questions.asked;
    }
    if (dialog.isNull() || !dialog->isVisible()) return;
    ADD_FAILURE() << "the file dialog did not take " << path.toStdString()
                  << (asked.isEmpty() ? std::string()
                                      : "; it asked: " + asked.join(QStringLiteral(" | ")).toStdString())
                  << "; closed";
    dialog->reject();
}

bool IsMessageBox(const QWidget* widget) {
    return qobject_cast<const QMessageBox*>(widget) != nullptr ||
           widget->objectName() == QLatin1String("KBMessageBox");
}

QWidget* ShownMessageBox() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && IsMessageBox(modal) ? modal : nullptr;
}

QList<QAbstractButton*> Answers(QWidget* box) {
    if (auto* qt = qobject_cast<QMessageBox*>(box)) return qt->buttons();
    QList<QAbstractButton*> answers;
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(QLatin1String("btnAnswer"))) answers << button;
    return answers;
}

// Presses the answer; false, with the failure told, where it cannot.
bool Press(QDialog* box, const BoxAnswer& answer) {
    if (answer.press.isEmpty()) {
        if (!answer.byKeys) {
            QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_Return);
            return true;
        }
        if (!Keys::Activate(box)) {
            ADD_FAILURE() << "the message box's window did not become the active one, for Enter";
            return false;
        }
        Keys::Press(Qt::Key_Return);
        return true;
    }
    QAbstractButton* pressed = nullptr;
    for (QAbstractButton* button : Answers(box)) {
        QString caption = button->text();
        if (button->objectName() == answer.press || caption == answer.press ||
            caption.remove(QLatin1Char('&')) == answer.press)
            pressed = button;
    }
    if (pressed == nullptr) {
        ADD_FAILURE() << "the message box offers no answer \"" << answer.press.toStdString()
                      << "\" (it offers " << ReadBox(box).answers.join(QStringLiteral(", ")).toStdString()
                      << ")";
        return false;
    }
    if (!answer.byKeys) {
        pressed->click();
        return true;
    }
    if (Keys::PressButton(pressed)) return true;
    ADD_FAILURE() << "the keys did not reach the answer \"" << answer.press.toStdString() << "\"";
    return false;
}

}  // namespace

bool ArmedWait::Taken() const {
    const std::shared_ptr<Wait> wait = m_wait.lock();
    return wait != nullptr && wait->taken;
}

void ArmedWait::End() const {
    if (const std::shared_ptr<Wait> wait = m_wait.lock()) Waits::Instance().End(wait);
}

void ArmedWait::Cancel() const {
    if (const std::shared_ptr<Wait> wait = m_wait.lock()) Waits::Instance().Cancel(wait);
}

ArmedWait WhenShown(const QString& what, const std::function<QWidget*()>& find,
                    const std::function<void(QWidget*)>& act, int ms) {
    ListenForCaseEnds();
    return ArmedWait(Waits::Instance().Arm(what, find, act, ms));
}

ShownBox ReadBox(QWidget* box) {
    ShownBox shown;
    shown.shown = true;
    shown.title = box->windowTitle();
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("KBDialogTitle"))) shown.title = title->text();
    if (auto* qt = qobject_cast<QMessageBox*>(box))
        shown.text = qt->text();
    else if (auto* text = box->findChild<QLabel*>(QStringLiteral("lblText")))
        shown.text = text->text();
    for (QAbstractButton* button : Answers(box)) shown.answers << button->text();
    return shown;
}

QString Describe(const QWidget* window) {
    QString text = QLatin1String(window->metaObject()->className());
    if (!window->objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(window->objectName());
    if (!window->windowTitle().isEmpty()) text += QStringLiteral(" titled \"%1\"").arg(window->windowTitle());
    if (IsMessageBox(window)) {
        const QString said = ReadBox(const_cast<QWidget*>(window)).text;
        if (!said.isEmpty()) text += QStringLiteral(" saying \"%1\"").arg(said);
    }
    return text;
}

QStringList CloseOpenWindows() {
    QStringList closed;
    // Bounded: a window that neither closes nor hides is named once and left.
    for (int i = 0; i < 32; ++i) {
        QPointer<QWidget> top = TopOpenWindow();
        if (top.isNull()) break;
        const QString name = Describe(top);
        if (!closed.isEmpty() && closed.last() == name && top == TopOpenWindow()) break;
        closed << name;
        if (auto* dialog = qobject_cast<QDialog*>(top.data()))
            dialog->reject();
        else
            top->close();
        // A window that refuses to close (its close event ignored) is hidden:
        // a dialog's modal run ends with its hiding too.
        if (!top.isNull() && top->isVisible() && top == TopOpenWindow()) top->hide();
    }
    return closed;
}

ArmedWait AnswerNextFileDialog(const QString& path, const std::function<void(QFileDialog*)>& seen) {
    const QString what = path.isEmpty() ? QStringLiteral("a file dialog, to cancel it")
                                        : QStringLiteral("a file dialog, to choose %1").arg(path);
    return WhenShown(
        what, []() -> QWidget* { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [path, seen](QWidget* shown) {
            QPointer<QFileDialog> dialog(static_cast<QFileDialog*>(shown));
            if (seen) seen(dialog);
            if (dialog.isNull() || !dialog->isVisible()) return;
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            Choose(dialog, path);
        });
}

ArmedWait AnswerNextMessageBox(const BoxAnswer& answer, ShownBox* shown) {
    const QString what = QStringLiteral("a message box, to answer %1")
                             .arg(answer.press.isEmpty() ? QStringLiteral("with Enter")
                                                         : QStringLiteral("\"%1\"").arg(answer.press));
    return WhenShown(what, ShownMessageBox, [answer, shown](QWidget* widget) {
        QPointer<QDialog> box(static_cast<QDialog*>(widget));
        if (shown != nullptr) *shown = ReadBox(box);
        if (answer.whileOpen) answer.whileOpen(box);
        if (box.isNull() || !box->isVisible()) return;
        const bool pressed = Press(box, answer);
        if (box.isNull() || !box->isVisible()) return;
        if (pressed)
            ADD_FAILURE() << "the message box stayed open after "
                          << (answer.press.isEmpty() ? std::string("Enter") : answer.press.toStdString())
                          << ": " << Describe(box).toStdString();
        box->reject();
    });
}

}  // namespace kbqttest
