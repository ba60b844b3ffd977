#include "KBGui/KBMessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <iterator>

#include "KBGui/KBDialog.h"
#include "KBGui/KBWidgets.h"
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
            // Qt's Yes: alone it acknowledges, beside No it answers a question.
            return (buttons & kNo) ? QObject::tr("Yes") : QObject::tr("OK");
        case kClose:
            return QObject::tr("Close");
        default:
            return QObject::tr("No");
    }
}

// A box asked for without any button of the set still has to be
// acknowledged: it offers its single acknowledging button ("OK").
int ShownButtons(int asked) {
    for (const ButtonKind& kind : kButtonKinds) {
        if (asked & kind.value) return asked;
    }
    return asked | kSingleButton;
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
bool TakeScriptedAnswer(const QString& title, const QString& text, int buttons, int defaultButton,
                        int& answer) {
    ScriptedBoxes& s = Script();
    QMutexLocker lock(&s.mutex);
    if (s.answers.empty() && !s.headless) return false;
    s.shown.append({title, text, buttons, defaultButton});
    if (s.answers.empty()) {
        ++s.unexpected;
        answer = 0;
        return true;
    }
    answer = s.answers.front();
    s.answers.pop_front();
    return true;
}

// A box of the base dialog's look: its title bar (dragged to move it), edge
// and Escape, over the sign and the text, with the answer buttons below. Its
// size is the one its text needs. Escape and the title bar's close button
// answer as the box's negative button, 0 where it has none. Enter answers as
// the chosen button where the box has it, else as its first affirmative one.
class AnswerBox : public KBDialog {
public:
    AnswerBox(QWidget* parent, const QString& title, const QString& text, int asked, int chosen)
        : KBDialog(parent) {
        const int buttons = ShownButtons(asked);
        const bool chosenShown = std::any_of(
            std::begin(kButtonKinds), std::end(kButtonKinds),
            [&](const ButtonKind& kind) { return kind.value == chosen && (buttons & chosen) != 0; });
        setObjectName(QStringLiteral("KBMessageBox"));
        SetTitle(title);
        layout()->setSizeConstraint(QLayout::SetFixedSize);

        auto* body = new QVBoxLayout(GetCentralWidget());
        body->setContentsMargins(20, 16, 20, 12);
        body->setSpacing(16);
        auto* message = new QHBoxLayout;
        message->setSpacing(12);
        auto* sign = new QLabel(GetCentralWidget());
        sign->setObjectName(QStringLiteral("lblSign"));
        const int signSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        sign->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(signSize));
        message->addWidget(sign, 0, Qt::AlignTop);
        auto* label = new QLabel(text, GetCentralWidget());
        label->setObjectName(QStringLiteral("lblText"));
        label->setWordWrap(true);
        // One line up to a readable width, wrapped beyond it.
        const int natural = label->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, text).width();
        label->setFixedWidth(qBound(kLeastTextWidth, natural + 2, kMostTextWidth));
        message->addWidget(label, 1);
        body->addLayout(message);

        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (const ButtonKind& kind : kButtonKinds) {
            if (!(buttons & kind.value)) continue;
            const bool affirmative =
                kind.role == QMessageBox::YesRole || kind.role == QMessageBox::AcceptRole;
            QPushButton* button = affirmative
                                      ? static_cast<QPushButton*>(new KBPushButton(GetCentralWidget()))
                                      : new KBSubPushButton(GetCentralWidget());
            button->setObjectName(QStringLiteral("btnAnswer%1").arg(kind.value));
            button->setText(ButtonText(kind.value, buttons));
            if (chosenShown ? kind.value == chosen : affirmative && !m_bHasDefault) {
                // The focus starts there too: a focused button is the one
                // Enter presses.
                button->setDefault(true);
                button->setFocus(Qt::OtherFocusReason);
                m_bHasDefault = true;
            }
            if (!affirmative && !m_nEscape) m_nEscape = kind.value;
            const int value = kind.value;
            connect(button, &QPushButton::clicked, this, [this, value] {
                m_nAnswer = value;
                accept();
            });
            row->addWidget(button);
        }
        body->addLayout(row);
    }

    int Answer() const { return m_nAnswer; }

    void reject() override {
        m_nAnswer = m_nEscape;
        KBDialog::reject();
    }

private:
    static constexpr int kLeastTextWidth = 240;
    static constexpr int kMostTextWidth = 420;

    int m_nAnswer = 0;
    int m_nEscape = 0;
    bool m_bHasDefault = false;
};

}  // namespace

int KBMessageBox::ShowInformation(QWidget* parent, const QString& title, const QString& text, int buttons,
                                  int defaultButton) {
    int answer = 0;
    if (TakeScriptedAnswer(title, text, buttons, defaultButton, answer)) return answer;

    AnswerBox box(parent, title, text, buttons, defaultButton);
    box.exec();
    return box.Answer();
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
