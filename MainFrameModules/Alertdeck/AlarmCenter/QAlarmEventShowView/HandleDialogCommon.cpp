/*
 * Gives the alarm handling dialogs one set of input rules, a common form of the stored remark, and
 * messages that wait until the keyboard is back. The edit helpers work directly on the line edit
 * they are given, and a validator is owned by its edit. TellOnceBack either runs the words at once
 * or leaves them to a TellWhenActive object, which listens to the window and deletes itself after
 * speaking.
 */
#include "AlarmCenter/QAlarmEventShowView/HandleDialogCommon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>

#include "KBGui/KBMessageNotify.h"

namespace Alertdeck {

namespace {

constexpr int kHandlerChars = 59;
// Both limits hold together: 59 ASCII letters fit, but 20 characters of three bytes each make 60
// bytes, so CutHandlerToBytes leaves 19 of them.
constexpr int kHandlerBytes = 59;
constexpr int kRemarkChars = 256;
// The longest wait for the page's window to be activated again.
constexpr int kBackWaitMs = 2000;

// Runs its words once, as the window it watches is activated (in the turn
// after: the keyboard is then where the activation put it), or when its
// time is up.
class TellWhenActive : public QObject {
public:
    // As a child of the window the watcher goes when the window is destroyed, and words not yet
    // told are dropped with it.
    TellWhenActive(QWidget* window, std::function<void()> tell) : QObject(window), m_tell(std::move(tell)) {
        window->installEventFilter(this);
        QTimer::singleShot(kBackWaitMs, this, [this] { Tell(); });
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            QMetaObject::invokeMethod(
                this, [this] { Tell(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void Tell() {
        // Activation and the timer can both end up here. The first call empties m_tell, so later
        // ones do nothing.
        if (!m_tell) return;
        const std::function<void()> tell = std::move(m_tell);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly for the
        // test above.
        m_tell = nullptr;
        deleteLater();
        tell();
    }

    std::function<void()> m_tell;
};

}  // namespace

void SetHandlerEditRules(QLineEdit* edit) {
    edit->setMaxLength(kHandlerChars);
    const QRegularExpression rule(
        QStringLiteral("^[A-Za-z0-9._!@()\\[\\]{};',=+&^%~`\\- \\x{0370}-\\x{9FA5}]*$"));
    edit->setValidator(new QRegularExpressionValidator(rule, edit));
}

void SetRemarkEditRules(QLineEdit* edit) {
    edit->setMaxLength(kRemarkChars);
    const QRegularExpression rule(QStringLiteral("^[^\\\\/:*?\"<>|]*$"));
    edit->setValidator(new QRegularExpressionValidator(rule, edit));
}

void CutHandlerToBytes(QLineEdit* edit, const QString& text) {
    if (text.toUtf8().size() <= kHandlerBytes) return;
    QString cut = text;
    while (cut.toUtf8().size() > kHandlerBytes) cut.chop(1);
    // setText emits textChanged again; the shortened text then passes the size test, so a
    // connected slot runs once more and stops.
    edit->setText(cut);
}

QString HandlingRemark(const QString& remark, const QString& timeLabel, const QDateTime& time) {
    return remark + QLatin1Char(' ') + timeLabel + QLatin1Char(':') +
           time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void SetEditFocus(QLineEdit* edit) {
    edit->setReadOnly(false);
    edit->selectAll();
    edit->setFocus();
}

void KeepEditCursor(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit != nullptr) edit->setCursorPosition(edit->cursorPosition());
}

bool ConfirmedByEdit(const QKeyEvent* event, std::initializer_list<const QLineEdit*> edits) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    const QWidget* focus = QApplication::focusWidget();
    for (const QLineEdit* edit : edits)
        if (edit == focus && edit->hasAcceptableInput()) return true;
    return false;
}

void CentreOnDesktop(QWidget* dialog, int width, int height) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect desktop = screen->geometry();
    // On a 1920 x 1080 screen a 988 x 517 dialog gets left (1919 - 988) / 2 = 465 and top (1079 -
    // 517) / 2 = 281.
    const int left = (desktop.right() - desktop.left() - width) / 2;
    const int top = (desktop.bottom() - desktop.top() - height) / 2;
    dialog->setGeometry(QRect(QPoint(left, top), QPoint(left + width, top + height)));
}

void TellOnceBack(QWidget* page, const std::function<void()>& tell) {
    QWidget* window = page != nullptr ? page->window() : nullptr;
    if (window == nullptr || !window->isVisible() ||
        (window->isActiveWindow() && QApplication::activeModalWidget() == nullptr)) {
        tell();
        return;
    }
    new TellWhenActive(window, tell);
}

void NotifyOnceBack(QWidget* page, const QString& text) {
    TellOnceBack(
        page, [text] { KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text); });
}

}  // namespace Alertdeck
