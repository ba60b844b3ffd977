#include "KBGui/KBMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QMutex>
#include <QMap>
#include <QMutexLocker>

#include <deque>

#include "KBGui/Testing.h"

namespace KBGUI {
namespace {

// The button values of the box. They are the callers' own numbers, not Qt's
// standard buttons: 8192 is the negative answer of a question, where Qt would
// show "Open".
constexpr int kAffirmative = 0x400;
constexpr int kNegative = 0x2000;
constexpr int kSingleButton = 0x4000;
constexpr int kNo = 0x10000;
constexpr int kClose = 0x200000;

struct ButtonKind {
    int value;
    QMessageBox::ButtonRole role;
};

const ButtonKind kButtonKinds[] = {
    {kAffirmative, QMessageBox::YesRole}, {kSingleButton, QMessageBox::AcceptRole},
    {kNegative, QMessageBox::NoRole},     {kNo, QMessageBox::NoRole},
    {kClose, QMessageBox::RejectRole},
};

QString ButtonText(int value, int buttons) {
    switch (value) {
        case kAffirmative:
            return (buttons & kNegative) ? QObject::tr("Yes") : QObject::tr("OK");
        case kSingleButton:
            return QObject::tr("OK");
        case kClose:
            return QObject::tr("Close");
        default:
            return QObject::tr("No");
    }
}

struct ScriptedBoxes {
    QMutex mutex;
    std::deque<int> answers;
    QList<Testing::MessageBoxRecord> shown;
    bool headless = false;
    int unexpected = 0;
};

ScriptedBoxes& Script() {
    static ScriptedBoxes script;
    return script;
}

// true with the scripted answer when a test drives the box.
bool TakeScriptedAnswer(const QString& title, const QString& text, int buttons, int& answer) {
    ScriptedBoxes& s = Script();
    QMutexLocker lock(&s.mutex);
    if (s.answers.empty() && !s.headless) return false;
    s.shown.append({title, text, buttons});
    if (s.answers.empty()) {
        ++s.unexpected;
        answer = 0;
        return true;
    }
    answer = s.answers.front();
    s.answers.pop_front();
    return true;
}

}  // namespace

int KBMessageBox::ShowInformation(QWidget* parent, const QString& title, const QString& text, int buttons) {
    int answer = 0;
    if (TakeScriptedAnswer(title, text, buttons, answer)) return answer;

    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    QMap<QAbstractButton*, int> values;
    QAbstractButton* escape = nullptr;
    for (const ButtonKind& kind : kButtonKinds) {
        if (!(buttons & kind.value)) continue;
        QAbstractButton* button = box.addButton(ButtonText(kind.value, buttons), kind.role);
        button->setObjectName(QStringLiteral("btnAnswer%1").arg(kind.value));
        values.insert(button, kind.value);
        if (kind.role != QMessageBox::YesRole && kind.role != QMessageBox::AcceptRole && !escape)
            escape = button;
    }
    if (escape) box.setEscapeButton(escape);
    box.exec();
    return values.value(box.clickedButton(), 0);
}

namespace Testing {

void QueueMessageBoxAnswers(const QList<int>& answers) {
    QMutexLocker lock(&Script().mutex);
    for (int a : answers) Script().answers.push_back(a);
}

QList<MessageBoxRecord> TakeMessageBoxes() {
    QMutexLocker lock(&Script().mutex);
    QList<MessageBoxRecord> shown;
    shown.swap(Script().shown);
    return shown;
}

void SetHeadless(bool headless) {
    QMutexLocker lock(&Script().mutex);
    Script().headless = headless;
}

int TakeUnexpectedMessageBoxes() {
    QMutexLocker lock(&Script().mutex);
    const int n = Script().unexpected;
    Script().unexpected = 0;
    Script().answers.clear();
    return n;
}

}  // namespace Testing
}  // namespace KBGUI
