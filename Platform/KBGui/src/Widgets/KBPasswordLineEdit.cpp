#include "KBGui/KBPasswordLineEdit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QValidator>
#include <QStyle>
#include <QToolTip>

#include "KBGui/Testing.h"

namespace KBGUI {
namespace {

struct ShownTips {
    QMutex mutex;
    QList<Testing::ShownTip> tips;
};

ShownTips& Tips() {
    static ShownTips tips;
    return tips;
}

// The whole text must match after every edit. Qt's own validator takes a
// text that can still become a match, and "$" matches before a final line
// break: "abc\n" would pass a rule of letters.
class WholeTextValidator : public QValidator {
public:
    WholeTextValidator(const QString& pattern, QObject* parent)
        : QValidator(parent), m_rule(QRegularExpression::anchoredPattern(pattern)) {}

    State validate(QString& input, int&) const override {
        return m_rule.match(input).hasMatch() ? Acceptable : Invalid;
    }

private:
    QRegularExpression m_rule;
};

}  // namespace

KBPasswordLineEdit::KBPasswordLineEdit(QWidget* parent) : QLineEdit(parent) {}

void KBPasswordLineEdit::Init() {
    setEchoMode(QLineEdit::Password);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textChanged, this, &KBPasswordLineEdit::SignalChanged, Qt::UniqueConnection);
}

void KBPasswordLineEdit::SetLabelStar() {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Repolish();
}

void KBPasswordLineEdit::UpdateUserPwdStyle(bool bEnable) { SetStyleProperty("userPwdStyle", bEnable); }

void KBPasswordLineEdit::UpdateLoginWgtStyle(bool bEnable) { SetStyleProperty("loginWgtStyle", bEnable); }

void KBPasswordLineEdit::UpdateOtherUserPwdStyle(bool bEnable) {
    SetStyleProperty("otherUserPwdStyle", bEnable);
}

void KBPasswordLineEdit::SetStyleProperty(const char* name, bool bEnable) {
    setProperty(name, bEnable);
    Repolish();
}

// The line edit takes its password character from the style only on a style
// change; a sheet of the parent that also styles the field would otherwise
// leave it with the character from before its own sheet.
void KBPasswordLineEdit::Repolish() {
    style()->unpolish(this);
    style()->polish(this);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &change);
}

void KBPasswordLineEdit::SetEditRule(int nMaxLength, const QString& strPattern) {
    setMaxLength(nMaxLength);
    const QValidator* previous = validator();
    if (previous != nullptr && previous->parent() == this) {
        delete previous;
    }
    setValidator(new WholeTextValidator(strPattern, this));
}

void KBPasswordLineEdit::SetTipText(const QString& strTip) { setToolTip(strTip); }

void KBPasswordLineEdit::ShowTipText(const QString& strText) {
    {
        ShownTips& shown = Tips();
        QMutexLocker lock(&shown.mutex);
        shown.tips.append(Testing::ShownTip{objectName(), strText});
    }
    QToolTip::showText(mapToGlobal(QPoint(0, 0)), strText, this);
}

void KBPasswordLineEdit::ClearCurText() { clear(); }

namespace Testing {

QList<ShownTip> TakeShownTips() {
    ShownTips& shown = Tips();
    QMutexLocker lock(&shown.mutex);
    QList<ShownTip> tips;
    tips.swap(shown.tips);
    return tips;
}

}  // namespace Testing
}  // namespace KBGUI
