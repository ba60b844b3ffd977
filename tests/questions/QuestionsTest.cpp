// Every question the client asks in a message box, and what Enter answers
// there. The questions are read from the sources: each call of the message
// box under MainFrameModules/ and Platform/ whose buttons offer two answers,
// with its title, text, buttons and the button its caller chose for Enter.
// Each is shown as its caller asks it and answered by Enter, and the table
// of what Enter answered must be the one below: a question whose Enter
// answer changes, or a new one nobody listed, fails here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <iostream>

#include "KBGui/KBDialog.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/Testing.h"
#include "kbqttest/Dialogs.h"
#include "kbtest/TempDir.h"

namespace {

// The questions and what Enter answers. A question whose Yes restarts the
// client, replaces installed files, changes a device, turns something on or
// accepts a doubtful path answers No; where the caller passes the text in,
// the question is named by that argument.
const char* const kQuestions[] = {
    "MainFrameModules/Alertwright/AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.cpp | The alarm switch is "
    "not "
    "enabled. Do you want to enable it right now? | No",
    // "Are you sure to reboot device?", the soft and hard reset, the import.
    "MainFrameModules/Rigwright/DeviceConfig/CDeviceResourceList.cpp | text | No",
    "MainFrameModules/Rigwright/DeviceConfig/DeviceLinkWeb.cpp | The device configuration page loading timed "
    "out, reload? | Yes",
    "MainFrameModules/Setwright/SystemConfig/QSystemBasicSettings.cpp | Import need to restart software. Are "
    "you "
    "sure to go on? | No",
    "MainFrameModules/Setwright/SystemConfig/QSystemBasicSettings.cpp | The language has existed. Are you "
    "sure to "
    "go on? | No",
    "MainFrameModules/Setwright/SystemConfig/QSystemBasicSettings.cpp | The operation will change the device "
    "time "
    "as the PC time. Are you sure to continue? | No",
    "MainFrameModules/Setwright/SystemConfig/QSystemConfigDlg.cpp | Do you need to restart switch system "
    "config "
    "immediately? | No",
    "MainFrameModules/Setwright/SystemConfig/QSystemConfigDlg.cpp | Quit without saving? | No",
    "MainFrameModules/Setwright/SystemConfig/QSystemRestoreBackup.cpp | Import need to restart software. Are "
    "you "
    "sure to go on? | No",
    "MainFrameModules/Setwright/SystemConfig/QSystemSysAndLangCfg.cpp | The operation will change the device "
    "time "
    "as the PC time. Are you sure to continue? | No",
    // The storage folders: "Path ... may be not valid for non-admin windows users. Are you sure to accept
    // it?"
    "MainFrameModules/Setwright/SystemConfig/SettingsHelpers.cpp | question | No",
    // Before the client quits or restarts: the pages' "<page>: <what is not
    // saved>\nQuit without saving?", one a line.
    "Platform/Hearth/src/QSingleMainDlg.cpp | unsaved.join(QLatin1Char('\\n')) | No",
};

// The buttons the box knows (KBMessageBox.h): two of them make a question.
const QMap<int, QString> kAnswers = {
    {0x400, "Yes"}, {0x4000, "Yes"}, {0x2000, "No"}, {0x10000, "No"}, {0x200000, "Close"}};

struct Question {
    QString file;
    QString title;
    QString text;
    int buttons = 0;
    int enter = 0;  // the caller's choice for Enter; 0: the box's own
};

// The arguments of the call that starts at open (just after its "("), split
// at the commas outside brackets and string literals; empty when the call
// does not end.
QStringList Arguments(const QString& source, int open) {
    QStringList arguments;
    QString current;
    int depth = 0;
    for (int i = open; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == '"') {
            const int end = source.indexOf(QRegularExpression(R"re((?<!\\)")re"), i + 1);
            if (end < 0) return {};
            current += source.mid(i, end - i + 1);
            i = end;
        } else if (c == '(') {
            ++depth;
            current += c;
        } else if (c == ')' && depth == 0) {
            arguments << current.trimmed();
            return arguments;
        } else if (c == ')') {
            --depth;
            current += c;
        } else if (c == ',' && depth == 0) {
            arguments << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    return {};
}

// The value of a button argument: numbers, the box's constants and the
// file's own integer constants joined by "|"; -1 when a part is none of
// these.
int Buttons(const QString& argument, const QString& source) {
    int value = 0;
    for (QString part : argument.split('|')) {
        part = part.trimmed().remove(QStringLiteral("KBGUI::")).remove(QStringLiteral("KBMessageBox::"));
        bool number = false;
        int one = part.toInt(&number, 0);
        if (!number && part == QLatin1String("kYes"))
            one = KBGUI::KBMessageBox::kYes;
        else if (!number && part == QLatin1String("kNegative"))
            one = KBGUI::KBMessageBox::kNegative;
        else if (!number && part == QLatin1String("kQuestionButtons"))
            one = KBGUI::KBMessageBox::kQuestionButtons;
        else if (!number) {
            const QRegularExpression constant(QStringLiteral(R"(constexpr int %1\s*=\s*(\w+);)").arg(part));
            const QRegularExpressionMatch match = constant.match(source);
            if (!match.hasMatch()) return -1;
            one = match.captured(1).toInt(&number, 0);
            if (!number) return -1;
        }
        value |= one;
    }
    return value;
}

// The first string literal of an argument (tr("...")), else the argument.
QString Text(const QString& argument) {
    const QRegularExpressionMatch literal = QRegularExpression(R"re("((?:[^"\\]|\\.)*)")re").match(argument);
    return literal.hasMatch() ? literal.captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""))
                              : argument;
}

bool IsQuestion(int buttons) {
    int answers = 0;
    for (int button : kAnswers.keys()) answers += (buttons & button) != 0 ? 1 : 0;
    return answers >= 2;
}

// Every question of the client's sources; unreadable calls go to faults.
QList<Question> QuestionsOfTheSources(const QString& root, QStringList& faults) {
    QList<Question> questions;
    for (const char* top : {"MainFrameModules", "Platform"}) {
        QDirIterator files(root + '/' + top, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString file = QDir(root).relativeFilePath(path);
            if (file.contains(QLatin1String("/tests/")) || file.startsWith(QLatin1String("Platform/KBGui/")))
                continue;
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly)) {
                faults << file + ": cannot be read";
                continue;
            }
            const QString source = QString::fromUtf8(in.readAll());
            const QString call = QStringLiteral("ShowInformation(");
            for (int at = source.indexOf(call); at >= 0; at = source.indexOf(call, at + 1)) {
                const QStringList arguments = Arguments(source, at + call.size());
                const int buttons = arguments.size() >= 4 ? Buttons(arguments[3], source) : -1;
                const int enter = arguments.size() >= 5 ? Buttons(arguments[4], source) : 0;
                if (buttons < 0 || enter < 0) {
                    faults << file + ": a call whose buttons are not read: " + arguments.join(", ");
                    continue;
                }
                if (IsQuestion(buttons))
                    questions.append({file, Text(arguments[1]), Text(arguments[2]), buttons, enter});
            }
        }
    }
    return questions;
}

// Shows the question as its caller does and answers it with Enter, pressed
// where the box's keys go.
int EnterAnswers(const Question& question) {
    KBGUI::Testing::SetHeadless(false);
    // Enter where the box's keys go; a box Enter did not answer fails the
    // case and is closed for the next.
    kbqttest::ShownBox shown;
    const kbqttest::ArmedWait answered = kbqttest::AnswerNextMessageBox(kbqttest::BoxAnswer(), &shown);
    const int answer = KBGUI::KBMessageBox::ShowInformation(nullptr, question.title, question.text,
                                                            question.buttons, question.enter);
    KBGUI::Testing::SetHeadless(true);
    answered.End();
    EXPECT_TRUE(shown.shown) << question.text.toStdString();
    return answer;
}

// The reading of the sources, on a tree of its own: a question is found
// under Platform/ as under MainFrameModules/ (the box's own library and the
// tests aside), a file's own constant is read, and a call whose buttons name
// a constant the test does not know is a fault, never a call without
// buttons.
TEST(Questions, TheSourcesAreReadUnderBothFoldersAndAnUnknownButtonIsAFault) {
    const struct {
        const char* file;
        const char* source;
    } files[] = {
        {"MainFrameModules/Page/Page.cpp",
         "ShowInformation(this, tr(\"Page\"), tr(\"Restart now?\"), KBGUI::KBMessageBox::kQuestionButtons,\n"
         "                KBGUI::KBMessageBox::kNegative);"},
        {"Platform/Stand/Stand.cpp",
         "constexpr int kAsk = 9216;\n"
         "ShowInformation(nullptr, tr(\"Stand\"), tr(\"Go on?\"), kAsk);"},
        {"Platform/Stand/Told.cpp", "ShowInformation(nullptr, tr(\"Stand\"), tr(\"Done.\"), 0x200000);"},
        {"Platform/Other/Other.cpp",
         "ShowInformation(nullptr, tr(\"Other\"), tr(\"Replace it?\"), KBMessageBox::kYes | kMaybe);"},
        {"Platform/KBGui/src/Box.cpp", "ShowInformation(nullptr, tr(\"Box\"), tr(\"Own?\"), 9216);"},
        {"Platform/Stand/tests/StandTest.cpp",
         "ShowInformation(nullptr, tr(\"Test\"), tr(\"Tested?\"), 9216);"},
    };
    kbtest::TempDir root;
    for (const auto& f : files) {
        const QString path = QString::fromStdString(root / f.file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(kbtest::WriteFile(path.toStdString(), f.source));
    }
    QStringList faults;
    QStringList found;
    for (const Question& question : QuestionsOfTheSources(QString::fromStdString(root.path()), faults))
        found << QStringLiteral("%1 | %2 | %3 | %4")
                     .arg(question.file, question.text)
                     .arg(question.buttons)
                     .arg(question.enter);
    found.sort();
    EXPECT_EQ(found.join('\n').toStdString(),
              "MainFrameModules/Page/Page.cpp | Restart now? | 9216 | 8192\n"
              "Platform/Stand/Stand.cpp | Go on? | 9216 | 0");
    EXPECT_EQ(faults.join('\n').toStdString(),
              "Platform/Other/Other.cpp: a call whose buttons are not read: nullptr, tr(\"Other\"), "
              "tr(\"Replace it?\"), KBMessageBox::kYes | kMaybe");
}

TEST(Questions, EveryQuestionOfTheClientAnswersEnterAsListed) {
    const QString root = qEnvironmentVariable("KB_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty()) << "KB_SOURCE_DIR names no source tree";
    QStringList faults;
    const QList<Question> questions = QuestionsOfTheSources(root, faults);
    EXPECT_EQ(faults.join('\n').toStdString(), "");

    QStringList table;
    for (const Question& question : questions) {
        const int answer = EnterAnswers(question);
        table << QStringLiteral("%1 | %2 | %3")
                     .arg(question.file, question.text, kAnswers.value(answer, "none"));
    }
    table.sort();
    std::cout << "source | question | Enter answers\n" << table.join('\n').toStdString() << std::endl;
    QStringList listed;
    for (const char* row : kQuestions) listed << QString::fromUtf8(row);
    listed.sort();
    EXPECT_EQ(table.join('\n').toStdString(), listed.join('\n').toStdString());
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
}

}  // namespace
