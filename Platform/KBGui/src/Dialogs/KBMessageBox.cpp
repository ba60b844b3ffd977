#include "KBGui/KBMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

#include <deque>

#include "KBGui/Testing.h"

namespace KBGUI {
namespace {

constexpr int kSingleButton = 0x4000;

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

    QMessageBox box(QMessageBox::Information, title, text,
                    QMessageBox::StandardButtons(static_cast<QMessageBox::StandardButton>(buttons)), parent);
    if (buttons & kSingleButton) {
        if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QObject::tr("OK"));
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? static_cast<int>(box.standardButton(clicked)) : 0;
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
