#include "AlarmCenter/QAlarmEventShowView/HandleDialogCommon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace Alertdeck {

namespace {

constexpr int kHandlerChars = 59;
constexpr int kHandlerBytes = 59;
constexpr int kRemarkChars = 256;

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
    const int left = (desktop.right() - desktop.left() - width) / 2;
    const int top = (desktop.bottom() - desktop.top() - height) / 2;
    dialog->setGeometry(QRect(QPoint(left, top), QPoint(left + width, top + height)));
}

}  // namespace Alertdeck
