// The GUI library pieces the settings dialog stands on: scripted message
// boxes, the skinned dialog's close button, and the wait dialog that keeps
// the GUI thread responsive while a job runs on the pool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>

#include "KBGui/KBDialog.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBWaitDialog.h"
#include "KBGui/Testing.h"
#include "kbqttest/Dialogs.h"

namespace {

// Checks the test doubles and dialogs that other tests rely on, in three groups. Message boxes are
// first answered from a queue without being shown, then shown for real and pressed by caption
// through AnswerShownBox. The skinned dialog is driven through its own close button. For the wait
// dialog, Job runs on a pool thread, reports its progress by signal and can be cancelled from the
// GUI thread while WaitFunction blocks the caller. Headless mode and the box records are shared by
// the whole process, so tests have to put them back or drain them.
TEST(GuiStandIns, MessageBoxesAnswerFromTheScriptAndFlagUnplannedOnes) {
    // Drops boxes recorded earlier, so that the count of three below covers this test alone.
    KBGUI::Testing::TakeMessageBoxes();
    KBGUI::Testing::QueueMessageBoxAnswers({1024, 8192});
    EXPECT_EQ(KBGUI::KBMessageBox::ShowInformation(nullptr, "Prompt", "First?", 9216), 1024);
    EXPECT_EQ(KBGUI::KBMessageBox::ShowInformation(nullptr, "Prompt", "Second?", 9216), 8192);
    // Both queued answers are used up by now, so this box gets 0 and is counted as unexpected.
    EXPECT_EQ(KBGUI::KBMessageBox::ShowInformation(nullptr, "Prompt", "Unplanned", 16384), 0);
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[1].text, "Second?");
    EXPECT_EQ(boxes[2].buttons, 16384);
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 1);
}

// Shows a real box for the button set and presses the button with the given
// caption; returns the answer and the captions the box offered.
int AnswerShownBox(int buttons, const QString& press, QStringList& captions) {
    // Headless mode has to be off for a real box to appear; it is switched on again after the
    // answer, as later tests expect scripted boxes.
    KBGUI::Testing::SetHeadless(false);
    kbqttest::ShownBox shown;
    kbqttest::BoxAnswer answer;
    answer.press = press;
    // Armed before the box opens, because ShowInformation does not return until the box has been
    // answered.
    const kbqttest::ArmedWait answered = kbqttest::AnswerNextMessageBox(answer, &shown);
    const int given =
        KBGUI::KBMessageBox::ShowInformation(nullptr, "Prompt", "Quit without saving?", buttons);
    KBGUI::Testing::SetHeadless(true);
    answered.End();
    captions = shown.answers;
    return given;
}

TEST(GuiStandIns, QuestionBoxOffersYesAndNoAndAnswersWithTheCallersValues) {
    // The button set is a sum of the values it can return: 9216 is 1024 + 8192, so Yes gives 1024
    // and No gives 8192. A set of a single value shows OK and returns that value.
    struct Case {
        int buttons;
        const char* press;
        QStringList captions;
        int answer;
    } cases[] = {
        {9216, "Yes", {"Yes", "No"}, 1024},
        {9216, "No", {"Yes", "No"}, 8192},
        {1024, "OK", {"OK"}, 1024},
        {16384, "OK", {"OK"}, 16384},
    };
    for (const Case& c : cases) {
        QStringList captions;
        EXPECT_EQ(AnswerShownBox(c.buttons, c.press, captions), c.answer) << c.buttons << " " << c.press;
        // Both lists are sorted because the order of the buttons in the box is not part of the
        // check.
        captions.sort();
        QStringList expected = c.captions;
        expected.sort();
        EXPECT_EQ(captions, expected) << c.buttons;
    }
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
}

TEST(GuiStandIns, DialogCloseButtonRunsTheOverridableHandler) {
    KBGUI::KBDialog dialog;
    dialog.SetTitle("Title");
    EXPECT_EQ(dialog.windowTitle(), "Title");
    dialog.show();
    QPushButton* close = dialog.findChild<QPushButton*>("btnClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    // Hiding the title takes the close button with it, so it has to be shown again before the
    // click below.
    dialog.SetTitleHide(true);
    EXPECT_FALSE(close->isVisible());
    dialog.SetTitleHide(false);
    close->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A job of about 5 ms per step, so 10 steps take about 50 ms and 400 about two seconds. The flags
// are atomic because the pool thread and the GUI thread both use them.
class Job : public QObject {
    Q_OBJECT
public:
    void Run(int& steps) {
        // thread() is the thread the object lives in, here the test's own, so a different current
        // thread means that the job was handed to the pool.
        onPool = QThread::currentThread() != thread();
        for (int i = 1; i <= steps && !cancelled; ++i) {
            // Integer division rounds down: with 10 steps the values run 10, 20 up to 100, while
            // with 400 steps the first three are 0. The last step gives exactly 100.
            emit SignalWaitRateValue(i * 100 / steps);
            QThread::msleep(5);
        }
        // Also reached after a cancel, so done means that Run came to its end, not that every step
        // was made.
        done = true;
    }
    std::atomic<bool> onPool{false};
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};

signals:
    void SignalWaitRateValue(int value);

public slots:
    void OnCancel() { cancelled = true; }
};

TEST(GuiStandIns, WaitFunctionReturnsWhenThePoolJobHasFinished) {
    Job job;
    int lastRate = -1;
    // Without a receiver object the lambda runs directly in the emitting pool thread. lastRate is
    // read only after WaitFunction has returned, when Run has finished.
    QMetaObject::Connection rate =
        QObject::connect(&job, &Job::SignalWaitRateValue, [&](int v) { lastRate = v; });
    KBGUI::KBSingleton<KBGUI::KBWaitDialogWatcher>::Instance()->WaitFunction(&job, &Job::Run, 10, nullptr,
                                                                             nullptr);
    QObject::disconnect(rate);
    EXPECT_TRUE(job.onPool);
    EXPECT_TRUE(job.done);
    EXPECT_EQ(lastRate, 100);
}

TEST(GuiStandIns, WaitFunctionOffersCancelWhenTheCallerNamesASlot) {
    Job job;
    // Presses Cancel once the dialog shows it; the job gives up by itself
    // after two seconds should that never happen.
    const kbqttest::ArmedWait pressed = kbqttest::WhenShown(
        QStringLiteral("the wait dialog's Cancel"),
        []() -> QWidget* {
            // Stays null until the wait dialog is the active modal widget and its Cancel button is
            // visible, so the click cannot come too early.
            auto* dialog = qobject_cast<KBGUI::KBWaitDialog*>(QApplication::activeModalWidget());
            auto* cancel = dialog ? dialog->findChild<QPushButton*>("btnWaitCancel") : nullptr;
            return cancel && cancel->isVisible() ? cancel : nullptr;
        },
        [](QWidget* cancel) { static_cast<QPushButton*>(cancel)->click(); });
    KBGUI::KBSingleton<KBGUI::KBWaitDialogWatcher>::Instance()->WaitFunction(&job, &Job::Run, 400,
                                                                             SLOT(OnCancel()), nullptr);
    pressed.End();
    // Tells a real cancel from a job that merely ran through its 400 steps, as done is true in
    // both cases.
    EXPECT_TRUE(job.cancelled);
    EXPECT_TRUE(job.done);
}

}  // namespace

#include "GuiStandInsTest.moc"
