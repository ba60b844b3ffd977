// The waits for the windows a call opens never hang a case: one that gives
// up fails at once, naming what it waited for, and closes the modal window
// left open; a window that comes too late is closed on sight; the file
// dialog takes the answer's path however far its own start has gone; a
// message box gets the answer asked for, or the case fails and the box
// goes. Each case has a backstop of its own, which only a broken wait
// reaches: it fails the case instead of letting it hang.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <iostream>

#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/Keys.h"
#include "kbtest/Child.h"
#include "kbtest/QtWait.h"
#include "kbtest/TempDir.h"

namespace {

using ::testing::HasSubstr;

// The failures the object's life raised, kept out of the case's result.
class Failures {
public:
    Failures()
        : m_reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &m_results) {
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (int i = 0; i < m_results.size(); ++i)
            messages.push_back(m_results.GetTestPartResult(i).message());
        return messages;
    }
    int Count() const { return m_results.size(); }

private:
    ::testing::TestPartResultArray m_results;
    ::testing::ScopedFakeTestPartResultReporter m_reporter;
};

// Closes every modal window after 30 s, when a wait under test did not:
// the case then fails instead of hanging.
class Backstop {
public:
    Backstop() {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_reached = !kbqttest::CloseOpenWindows().isEmpty(); });
        m_timer.start(30000);
    }
    ~Backstop() { EXPECT_FALSE(m_reached) << "the backstop closed a window the wait left open"; }

private:
    QTimer m_timer;
    bool m_reached = false;
};

QWidget* Modal(const char* name) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == QLatin1String(name) ? modal : nullptr;
}

TEST(DialogWaits, AWaitThatGivesUpFailsAtOnceNamingWhatItWaitedForAndClosesTheModalLeftOpen) {
    Backstop backstop;
    std::vector<std::string> failures;
    bool acted = false;
    QElapsedTimer took;
    took.start();
    {
        Failures caught;
        kbqttest::WhenShown(
            QStringLiteral("the import's file dialog"), [] { return Modal("import"); },
            [&acted](QWidget*) { acted = true; }, 300);
        // Another dialog opens instead, and nobody answers it.
        QDialog other;
        other.setObjectName(QStringLiteral("other"));
        other.setWindowTitle(QStringLiteral("Left open"));
        other.exec();
        failures = caught.Messages();
    }
    std::cout << "the wait of 0.3 s gave up and the case went on after " << took.elapsed() << " ms"
              << std::endl;
    EXPECT_FALSE(acted);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0],
                HasSubstr("waited 0.3 s for the import's file dialog, which never showed; closed what "
                          "was open instead: QDialog \"other\" titled \"Left open\""));
}

TEST(DialogWaits, AWindowThatShowsAfterTheWaitGaveUpIsClosedOnSight) {
    Backstop backstop;
    std::vector<std::string> failures;
    bool acted = false;
    {
        Failures caught;
        kbqttest::WhenShown(
            QStringLiteral("the late dialog"), [] { return Modal("late"); },
            [&acted](QWidget*) { acted = true; }, 100);
        EXPECT_TRUE(kbtest::WaitTurningEventLoop([&caught] { return caught.Count() == 1; }, 10000));
        QDialog late;
        late.setObjectName(QStringLiteral("late"));
        late.exec();
        failures = caught.Messages();
    }
    EXPECT_FALSE(acted);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_THAT(failures[0], HasSubstr("which never showed; no other window was open"));
    EXPECT_THAT(failures[1], HasSubstr("the late dialog showed"));
    EXPECT_THAT(failures[1], HasSubstr("once the wait was over: closed (QDialog \"late\")"));
}

// A wait ended by its caller (before what its act refers to goes) before
// its window came fails the case; the window that comes later is closed,
// and the act never runs.
TEST(DialogWaits, AWaitEndedBeforeItsWindowCameFailsAndItsActNeverRuns) {
    Backstop backstop;
    std::vector<std::string> failures;
    bool acted = false;
    {
        Failures caught;
        const kbqttest::ArmedWait wait = kbqttest::WhenShown(
            QStringLiteral("the scoped dialog"), [] { return Modal("scoped"); },
            [&acted](QWidget*) { acted = true; });
        wait.End();
        EXPECT_FALSE(wait.Taken());
        QDialog scoped;
        scoped.setObjectName(QStringLiteral("scoped"));
        scoped.exec();
        failures = caught.Messages();
    }
    EXPECT_FALSE(acted);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_THAT(failures[0], HasSubstr("the wait for the scoped dialog ended"));
    EXPECT_THAT(failures[0], HasSubstr("and it never showed"));
    EXPECT_THAT(failures[1], HasSubstr("once the wait was over: closed (QDialog \"scoped\")"));
}

// A wait dropped because its call did nothing fails nothing, and a window
// that shows after is not its own: the next wait takes it.
TEST(DialogWaits, ADroppedWaitFailsNothingAndTakesNoLaterWindow) {
    Backstop backstop;
    std::vector<std::string> failures;
    bool dropped = false;
    bool taken = false;
    {
        Failures caught;
        const kbqttest::ArmedWait wait = kbqttest::WhenShown(
            QStringLiteral("the dropped dialog"), [] { return QApplication::activeModalWidget(); },
            [&dropped](QWidget*) { dropped = true; });
        wait.Cancel();
        kbqttest::WhenShown(
            QStringLiteral("the next dialog"), [] { return QApplication::activeModalWidget(); },
            [&taken](QWidget* dialog) {
                taken = true;
                static_cast<QDialog*>(dialog)->accept();
            });
        QDialog next;
        next.exec();
        failures = caught.Messages();
    }
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// Two answers armed at once take the next two dialogs, one each, in turn.
TEST(DialogWaits, WaitsArmedTogetherTakeTheNextWindowsInTurn) {
    Backstop backstop;
    QStringList order;
    for (const char* name : {"first", "second"})
        kbqttest::WhenShown(
            QString::fromLatin1(name), [] { return QApplication::activeModalWidget(); },
            [&order, name](QWidget* dialog) {
                order << QString::fromLatin1(name) + QLatin1Char('>') + dialog->objectName();
                static_cast<QDialog*>(dialog)->accept();
            });
    for (const char* name : {"a", "b"}) {
        QDialog dialog;
        dialog.setObjectName(QString::fromLatin1(name));
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    }
    EXPECT_EQ(order, (QStringList{"first>a", "second>b"}));
}

// A wait still armed when its case ends fails the case; one that gave up
// has failed it already. (The cases run in a program of their own.)
TEST(DialogWaits, AWaitLeftArmedFailsItsCaseAndNoneActsInTheNext) {
    kbtest::ChildOptions options;
    options.env = {"QT_QPA_PLATFORM=offscreen"};
    kbtest::Child ends(KBQTTEST_DIALOG_ENDS, {}, options);
    EXPECT_EQ(ends.Wait(60000), 1) << ends.Log();
    const std::string log = ends.Log();
    EXPECT_THAT(log, HasSubstr("armed a wait for a file dialog, to choose /never, which never showed"));
    EXPECT_THAT(log, HasSubstr("[  FAILED  ] DialogEnds.AnAnswerNeverTaken"));
    EXPECT_THAT(log, HasSubstr("[       OK ] DialogEnds.TheNextCaseOpensADialogOfItsOwn"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("[  FAILED  ] DialogEnds.TheNextCaseOpensADialogOfItsOwn")));
}

struct FileRow {
    const char* what;
    bool save;
    const char* name;  // in the folder; "" cancels
    bool exists;
    const char* chosen;   // the name the dialog gives back
    const char* failure;  // "" when none
};

const FileRow kFileRows[] = {
    {"an open dialog takes an existing file", false, "lang_Chinese.zip", true, "lang_Chinese.zip", ""},
    {"an empty answer cancels", false, "", false, "", ""},
    {"an open dialog asked for a missing file asks; the question and the dialog are closed", false,
     "missing.zip", false, "", "File not found"},
    {"a save dialog takes a new name", true, "export.xml", false, "export.xml", ""},
    {"a save dialog asks before it replaces a file; the question and the dialog are closed", true,
     "export.xml", true, "", "already exists"},
};

class FileAnswer : public ::testing::TestWithParam<FileRow> {};

TEST_P(FileAnswer, IsTakenOrFailsTheCaseAndCloses) {
    const FileRow& row = GetParam();
    Backstop backstop;
    kbtest::TempDir folder("dialogs");
    const QString dir = QString::fromStdString(folder.path());
    const QString path = *row.name ? dir + QLatin1Char('/') + QLatin1String(row.name) : QString();
    if (row.exists) {
        ASSERT_TRUE(kbtest::WriteFile(path.toStdString(), "x"));
    }
    QWidget window;
    window.show();
    QString chosen;
    std::vector<std::string> failures;
    {
        Failures caught;
        kbqttest::AnswerNextFileDialog(path);
        chosen = row.save ? QFileDialog::getSaveFileName(&window, QStringLiteral("Save"), dir)
                          : QFileDialog::getOpenFileName(&window, QStringLiteral("Open"), dir);
        failures = caught.Messages();
    }
    EXPECT_EQ(chosen, *row.chosen ? dir + QLatin1Char('/') + QLatin1String(row.chosen) : QString())
        << row.what;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << row.what;
    if (*row.failure == '\0') {
        EXPECT_TRUE(failures.empty()) << row.what << ": " << (failures.empty() ? "" : failures[0]);
        return;
    }
    ASSERT_EQ(failures.size(), 1u) << row.what;
    EXPECT_THAT(failures[0],
                HasSubstr("the file dialog did not take " + path.toStdString() + "; it asked: "));
    EXPECT_THAT(failures[0], HasSubstr(row.failure));
}

INSTANTIATE_TEST_SUITE_P(Rows, FileAnswer, ::testing::ValuesIn(kFileRows),
                         [](const ::testing::TestParamInfo<FileRow>& info) {
                             return "Row" + std::to_string(info.index);
                         });

// The wait of a busy machine: the dialog's window became the active one,
// its name field took the keyboard, and only then does the answer come. A
// name selected then (QFileDialog::selectFile) would not reach the field,
// and the dialog would stay open for good.
TEST(FileAnswer, IsTakenWhenTheNameFieldHasTheKeyboardFirst) {
    Backstop backstop;
    kbtest::TempDir folder("dialogs");
    const QString path = QString::fromStdString(folder / "my packs_Chinese.zip");
    ASSERT_TRUE(kbtest::WriteFile(path.toStdString(), "x"));
    QWidget window;
    window.show();
    QString typedBefore;
    kbqttest::AnswerNextFileDialog(path, [&typedBefore](QFileDialog* dialog) {
        ASSERT_TRUE(kbqttest::Keys::Activate(dialog));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        ASSERT_TRUE(kbtest::WaitTurningEventLoop([name] { return name->hasFocus(); }, 5000));
        typedBefore = name->text();
    });
    EXPECT_EQ(QFileDialog::getOpenFileName(&window, QStringLiteral("Open File"),
                                           QString::fromStdString(folder.path())),
              path);
    EXPECT_EQ(typedBefore, QString());
}

struct BoxRow {
    const char* what;
    bool qt;  // Qt's QMessageBox, else the client's KBMessageBox
    const char* press;
    bool byKeys;
    int answer;           // what the box gave back
    const char* failure;  // "" when none
};

constexpr int kYes = 0x400;
constexpr int kNo = 0x2000;

const BoxRow kBoxRows[] = {
    {"the client's box: a caption clicked", false, "No", false, kNo, ""},
    {"the client's box: Enter takes its default answer", false, "", false, kYes, ""},
    {"the client's box: an answer by its object name, by keys", false, "btnAnswer8192", true, kNo, ""},
    {"the client's box: Enter by keys", false, "", true, kYes, ""},
    // Closed as Escape closes it: with its negative answer.
    {"the client's box: an answer it does not offer fails and the box goes", false, "Retry", false, kNo,
     "the message box offers no answer \"Retry\" (it offers Yes, No)"},
    {"Qt's box: a caption with its mnemonic", true, "No", false, QMessageBox::No, ""},
    {"Qt's box: Enter", true, "", false, QMessageBox::Yes, ""},
};

class BoxAnswer : public ::testing::TestWithParam<BoxRow> {};

TEST_P(BoxAnswer, IsPressedOrFailsTheCaseAndTheBoxGoes) {
    const BoxRow& row = GetParam();
    Backstop backstop;
    QWidget window;
    window.show();
    kbqttest::ShownBox shown;
    kbqttest::BoxAnswer answer;
    answer.press = QString::fromLatin1(row.press);
    answer.byKeys = row.byKeys;
    int given = -1;
    std::vector<std::string> failures;
    {
        Failures caught;
        kbqttest::AnswerNextMessageBox(answer, &shown);
        if (row.qt) {
            given = QMessageBox::question(&window, QStringLiteral("Prompt"), QStringLiteral("Go on?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        } else {
            KBGUI::Testing::SetHeadless(false);
            given = KBGUI::KBMessageBox::ShowInformation(&window, QStringLiteral("Prompt"),
                                                         QStringLiteral("Go on?"), kYes | kNo, kYes);
            KBGUI::Testing::SetHeadless(true);
        }
        failures = caught.Messages();
    }
    EXPECT_EQ(given, row.answer) << row.what;
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.title, "Prompt");
    EXPECT_EQ(shown.text, "Go on?");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << row.what;
    if (*row.failure == '\0') {
        EXPECT_TRUE(failures.empty()) << row.what << ": " << (failures.empty() ? "" : failures[0]);
        return;
    }
    ASSERT_EQ(failures.size(), 1u) << row.what;
    EXPECT_THAT(failures[0], HasSubstr(row.failure));
}

INSTANTIATE_TEST_SUITE_P(Rows, BoxAnswer, ::testing::ValuesIn(kBoxRows),
                         [](const ::testing::TestParamInfo<BoxRow>& info) {
                             return "Row" + std::to_string(info.index);
                         });

}  // namespace
