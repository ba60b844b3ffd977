// The settings as a person who works by keyboard or with a screen reader
// meets them, in each skin: every control of each section, and of the pages
// the dialog does not build, is read with a name; Enter in a field applies,
// Escape closes (asking first when something was changed); the controls the
// skin restyles show where the keyboard focus is.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FormAccess.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBWidgets.h"
#include "KBGui/Testing.h"
#include "PageTestSupport.h"
#include "SystemConfig/QSystemAttendance.h"
#include "SystemConfig/QSystemAttendenceCfg.h"
#include "SystemConfig/QSystemBaseCfg.h"
#include "SystemConfig/QSystemConfigDlg.h"
#include "SystemConfig/QSystemConfigPiece.h"
#include "SystemConfig/QSystemFaceRecognition.h"
#include "SystemConfig/QSystemHotkeyCfg.h"
#include "SystemConfig/QSystemSysAndLangCfg.h"
#include "SystemConfig/QSystemTalkgateCfg.h"
#include "kbtest/QtWait.h"

namespace {

using namespace PageTest;

constexpr int kYes = 1024;
constexpr int kNo = 8192;

std::string Joined(const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); }

class SettingsAccessible : public PageFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        KBGUI::SetSkinVersion(QLatin1String(GetParam()));
        PageFixture::SetUp();
        Groundwork::Testing::SetLocalAddresses({"127.0.0.1"});
        ASSERT_TRUE(m_folder.LinkFromAppDir(QStringLiteral("Skin")));
        // As the main window shows it: inside a frame of the window, not a
        // window of its own.
        m_dialog = new QSystemConfigDlg(nullptr);
        m_dialog->setParent(&m_host, Qt::Widget);
        auto* layout = new QVBoxLayout(&m_host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_dialog);
        m_host.resize(800, 650);
        m_host.show();
        m_dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        ASSERT_FALSE(m_dialog->styleSheet().isEmpty()) << "the skin was not found";
    }
    void TearDown() override {
        delete m_dialog;
        Groundwork::Testing::SetLocalAddresses({});
        PageFixture::TearDown();
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
    }

    QString Page(const QString& name) const { return QStringLiteral("%1, %2").arg(name, GetParam()); }

    // Each section as its header names it, with its schedules on show.
    QList<QPair<QString, QWidget*>> Sections() {
        for (const char* box : {"chkAutoBack", "chkAutoBack_2"}) {
            if (auto* check = m_dialog->findChild<QCheckBox*>(QLatin1String(box))) check->setChecked(true);
        }
        QList<QPair<QString, QWidget*>> sections;
        for (QWidget* piece : m_dialog->Pieces())
            sections.append({static_cast<QSystemConfigPiece*>(piece)->GetHeader(), piece});
        return sections;
    }

    QWidget m_host;
    QSystemConfigDlg* m_dialog = nullptr;
};

TEST_P(SettingsAccessible, EveryControlOfEachSectionIsReadWithAName) {
    for (const auto& section : Sections()) {
        const FormAccess::Reading reading = FormAccess::Read(Page(section.first), section.second, false);
        FormAccess::PrintRow(reading);
        EXPECT_EQ(Joined(reading.unnamed), "") << reading.page.toStdString();
    }
}

// Enter with the cursor in a field of any section applies, as the one
// button of the bar does; Escape leaves the dialog at once when nothing was
// changed, and asks first when something was.
TEST_P(SettingsAccessible, EnterInAFieldAppliesAndEscapeCloses) {
    for (const auto& section : Sections()) {
        QWidget* field = nullptr;
        for (QWidget* control : FormAccess::Controls(section.second)) {
            const bool typed = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QAbstractSpinBox*>(control);
            if (typed && control->isEnabled() && field == nullptr) field = control;
        }
        ASSERT_NE(field, nullptr) << section.first.toStdString();
        FormAccess::Reading reading;
        reading.page =
            Page(section.first) + QStringLiteral(" (") + FormAccess::Label(field) + QLatin1Char(')');
        reading.enter = FormAccess::EnterPresses(field);
        FormAccess::PrintRow(reading);
        EXPECT_EQ(reading.enter.toStdString(), "btnApply") << reading.page.toStdString();
        EXPECT_TRUE(NotificationTexts().contains(QStringLiteral("System config is saved successfully.")))
            << reading.page.toStdString();
    }

    FormAccess::Reading reading;
    reading.page = Page(QStringLiteral("System Config"));
    reading.escape =
        FormAccess::EscapeCloses(m_dialog) ? QStringLiteral("closes") : QStringLiteral("stays open");
    FormAccess::PrintRow(reading);
    EXPECT_EQ(reading.escape.toStdString(), "closes");
    EXPECT_EQ(Joined(BoxTexts()), "");

    m_dialog->open();
    auto* days = m_dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    ASSERT_NE(days, nullptr);
    days->setText(days->text() + QLatin1Char('1'));
    days->setFocus(Qt::TabFocusReason);
    KBGUI::Testing::QueueMessageBoxAnswers({kNo});
    EXPECT_FALSE(FormAccess::EscapeCloses(m_dialog));
    EXPECT_EQ(Joined(BoxTexts()), "Quit without saving?");
    KBGUI::Testing::QueueMessageBoxAnswers({kYes});
    EXPECT_TRUE(FormAccess::EscapeCloses(m_dialog));
    EXPECT_EQ(Joined(BoxTexts()), "Quit without saving?");
}

// The file dialog a section opens: Enter in its name field opens the file
// named, Escape closes it.
TEST_P(SettingsAccessible, TheRestoreFileDialogTakesEnterAndEscape) {
    const QString file = m_folder.File(QStringLiteral("empty.dedata"));
    WriteFile(file, "");
    auto* restore = m_dialog->findChild<QPushButton*>(QStringLiteral("btnRestore"));
    ASSERT_NE(restore, nullptr);
    FormAccess::Reading reading;
    kbtest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QFileDialog* dialog) {
                          reading = FormAccess::Read(Page(dialog->windowTitle()), dialog, false);
                          auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                          if (name != nullptr) {
                              name->setText(file);
                              reading.enter = FormAccess::EnterPresses(name);
                          }
                          if (dialog->isVisible()) dialog->reject();
                      });
    restore->click();
    EXPECT_EQ(reading.enter.toStdString(), "accepts");
    EXPECT_EQ(Joined(NotificationTexts()), "Import failed. The file is 0kb.");

    bool closed = false;
    kbtest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QFileDialog* dialog) {
                          closed = FormAccess::EscapeCloses(dialog);
                          if (dialog->isVisible()) dialog->reject();
                      });
    restore->click();
    EXPECT_TRUE(closed);
    reading.escape = closed ? QStringLiteral("closes") : QStringLiteral("stays open");
    FormAccess::PrintRow(reading);
}

// What the skin restyles keeps a sign of the keyboard focus: the intercom
// page's buttons under its own sheet, and a field marked as refusing its
// value.
TEST_P(SettingsAccessible, RestyledControlsShowTheirFocus) {
    QSystemTalkgateCfg intercom(nullptr);
    intercom.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&intercom));
    ASSERT_FALSE(intercom.styleSheet().isEmpty()) << "the skin was not found";
    QStringList buttons;
    QStringList unsigned_;
    for (QWidget* control : FormAccess::Controls(&intercom)) {
        if (!qobject_cast<QPushButton*>(control)) continue;
        buttons << FormAccess::Label(control);
        if (!FormAccess::FocusSign(control)) unsigned_ << FormAccess::Label(control);
    }
    EXPECT_NE(Joined(buttons), "");
    EXPECT_EQ(Joined(unsigned_), "");

    auto* days = m_dialog->findChild<KBGUI::KBLineEdit*>(QStringLiteral("lineEdit"));
    ASSERT_NE(days, nullptr);
    // Empty: a selected text would change as the focus comes, ring or not.
    days->clear();
    days->showErrorHint(true, QStringLiteral("refused"));
    days->style()->unpolish(days);
    days->style()->polish(days);
    m_dialog->findChild<QScrollArea*>(QStringLiteral("scrollArea"))->ensureWidgetVisible(days);
    EXPECT_TRUE(FormAccess::FocusSign(days));
}

INSTANTIATE_TEST_SUITE_P(Skins, SettingsAccessible, ::testing::Values("White", "DustyBlue"));

// The pages the dialog does not build: each of their fields is named too.
class DormantPagesAccessible : public PageFixture {};

TEST_F(DormantPagesAccessible, EveryControlIsReadWithAName) {
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> pages = {
        {"Attendance data", [] { return new QSystemAttendance(nullptr); }},
        {"Attendance report", [] { return new QSystemAttendenceCfg(nullptr); }},
        {"Base", [] { return new QSystemBaseCfg(nullptr); }},
        {"Face attributes", [] { return new QSystemFaceRecognition(nullptr); }},
        {"Hotkeys", [] { return new QSystemHotkeyCfg(nullptr); }},
        {"System and language", [] { return new QSystemSysAndLangCfg(nullptr); }},
        {"Intercom", [] { return new QSystemTalkgateCfg(nullptr); }},
    };
    for (const auto& page : pages) {
        std::unique_ptr<QWidget> widget(page.second());
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        const FormAccess::Reading reading = FormAccess::Read(QLatin1String(page.first), widget.get(), false);
        FormAccess::PrintRow(reading);
        EXPECT_EQ(Joined(reading.unnamed), "") << page.first;
    }
}

}  // namespace
