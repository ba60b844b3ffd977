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
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBMessageBox.h"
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
#include "kbqttest/AccessWalk.h"
#include "kbqttest/ComboLabels.h"
#include "kbqttest/Dialogs.h"

namespace {

using namespace PageTest;
using kbqttest::Access::Fault;
using kbqttest::Access::Report;

using KBGUI::KBMessageBox;

std::string Joined(const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); }

// The controls read, names only (no keyboard walk).
Report Names(const QString& page, QWidget* root) {
    kbqttest::Access::Walk walk;
    walk.keyboard = false;
    return walk.Page(page, root);
}

// The first field on show in the section that a person types or chooses in.
QWidget* FirstField(QWidget* section) {
    for (QWidget* widget : section->findChildren<QWidget*>()) {
        const bool typed = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                           qobject_cast<QAbstractSpinBox*>(widget);
        if (typed && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QComboBox*>(widget->parentWidget()) &&
            !qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            return widget;
    }
    return nullptr;
}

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

    // The file dialog the restore opens: Enter in its name field opens the
    // file named, Escape closes it.
    void RestoreFileDialogTakesEnterAndEscape() {
        const QString file = m_folder.File(QStringLiteral("empty.dedata"));
        WriteFile(file, "");
        auto* restore = m_dialog->findChild<QPushButton*>(QStringLiteral("btnRestore"));
        ASSERT_NE(restore, nullptr);
        Report report;
        QString enter;
        kbqttest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                            [&](QFileDialog* dialog) {
                                report = Names(Page(dialog->windowTitle()), dialog);
                                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                if (name != nullptr) {
                                    name->setText(file);
                                    enter =
                                        kbqttest::Access::EnterPresses(name, kbqttest::Access::Work::Done);
                                }
                                if (dialog->isVisible()) dialog->reject();
                            });
        restore->click();
        EXPECT_EQ(enter.toStdString(), "accepts");
        EXPECT_EQ(Joined(NotificationTexts()), "Import failed. The file is 0kb.");

        bool closed = false;
        kbqttest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                            [&](QFileDialog* dialog) {
                                closed = kbqttest::Access::EscapeCloses(dialog);
                                if (dialog->isVisible()) dialog->reject();
                            });
        restore->click();
        EXPECT_TRUE(closed);
        report.enter = enter;
        report.escape = closed ? QStringLiteral("closes") : QStringLiteral("stays open");
        std::cout << report.Row().toStdString() << std::endl;
    }

    QWidget m_host;
    QSystemConfigDlg* m_dialog = nullptr;
};

// The dialog is read by the name of the menu entry that opens it, before any
// section's text.
TEST_P(SettingsAccessible, TheDialogIsReadByItsMenuEntrysName) {
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(m_dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name).toStdString(), "System Config");
}

TEST_P(SettingsAccessible, EveryControlOfEachSectionIsReadWithAName) {
    for (const auto& section : Sections()) {
        const Report report = Names(Page(section.first), section.second);
        std::cout << report.Row().toStdString() << std::endl;
        EXPECT_EQ(Joined(report.Of(Fault::NoName)), "") << section.first.toStdString();
    }
}

// Every combo box a section shows is labelled by the label beside it, the
// one way its label reaches a screen reader on Linux.
TEST_P(SettingsAccessible, EveryComboBoxOfEachSectionIsLabelledByItsBuddy) {
    for (const auto& section : Sections())
        EXPECT_EQ(Joined(kbqttest::UnlabelledComboBoxes(section.second)), "") << section.first.toStdString();
}

// Enter with the cursor in a field of any section applies, as the one
// button of the bar does, also once the focus has passed that button;
// Escape leaves the dialog at once when nothing was changed, and asks first
// when something was. The file dialogs a section opens take both keys as
// Qt's do.
TEST_P(SettingsAccessible, EnterInAFieldAppliesAndEscapeCloses) {
    RestoreFileDialogTakesEnterAndEscape();
    for (const auto& section : Sections()) {
        QWidget* field = FirstField(section.second);
        ASSERT_NE(field, nullptr) << section.first.toStdString();
        // The focus passed the bar's button before, as a Tab round does.
        m_dialog->findChild<QPushButton*>(QStringLiteral("btnApply"))->setFocus(Qt::TabFocusReason);
        const QString enter = kbqttest::Access::EnterPresses(field, kbqttest::Access::Work::Done);
        std::cout << Page(section.first).toStdString() << ", Enter in " << field->objectName().toStdString()
                  << ": " << enter.toStdString() << std::endl;
        EXPECT_EQ(enter.toStdString(), "btnApply") << section.first.toStdString();
        EXPECT_TRUE(NotificationTexts().contains(QStringLiteral("System config is saved successfully.")))
            << section.first.toStdString();
    }

    const bool closed = kbqttest::Access::EscapeCloses(m_dialog);
    std::cout << Page(QStringLiteral("System Config")).toStdString() << ", Escape "
              << (closed ? "closes" : "stays open") << std::endl;
    EXPECT_TRUE(closed);
    EXPECT_EQ(Joined(BoxTexts()), "");

    m_dialog->open();
    auto* days = m_dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    ASSERT_NE(days, nullptr);
    days->setText(days->text() + QLatin1Char('1'));
    days->setFocus(Qt::TabFocusReason);
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    EXPECT_FALSE(kbqttest::Access::EscapeCloses(m_dialog));
    EXPECT_EQ(Joined(BoxTexts()), "Quit without saving?");
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    EXPECT_TRUE(kbqttest::Access::EscapeCloses(m_dialog));
    EXPECT_EQ(Joined(BoxTexts()), "Quit without saving?");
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
    for (QPushButton* button : intercom.findChildren<QPushButton*>()) {
        if (!button->isVisible() || !(button->focusPolicy() & Qt::TabFocus)) continue;
        buttons << button->objectName();
        if (!kbqttest::Access::FocusSignShown(button)) unsigned_ << button->objectName();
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
    EXPECT_TRUE(kbqttest::Access::FocusSignShown(days));
}

// Opened from the menu while the page behind had the keyboard, the dialog
// takes it, so the first Escape leaves it (there is nothing to save).
TEST_P(SettingsAccessible, TheFirstEscapeAfterOpeningLeaves) {
    auto* behind = new QLineEdit(&m_host);
    behind->setObjectName(QStringLiteral("pageBehind"));
    m_host.layout()->addWidget(behind);
    behind->show();
    m_dialog->close();
    QApplication::setActiveWindow(&m_host);
    behind->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), behind);
    m_dialog->open();
    ASSERT_TRUE(m_dialog->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible())
        << "the keyboard is on " << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_EQ(Joined(BoxTexts()), "");
}

// Opened by keys, the dialog has the keyboard on the first control of its
// first section (the list itself only scrolls), and Tab goes through the
// sections as they read, Apply at the bottom right last; the event sound's
// part reads Loop, Global Wav, the class and its list, the sound's field
// and its Browse button, Play.
// Opened again, it opens where it first did.
TEST_P(SettingsAccessible, TabGoesThroughTheSectionsAsTheyReadThenToApply) {
    m_dialog->close();
    QApplication::setActiveWindow(&m_host);
    m_dialog->open();
    QWidget* first = m_dialog->Pieces().first();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(first->isAncestorOf(QApplication::focusWidget()))
        << "the keyboard is on " << kbqttest::Access::ControlName(QApplication::focusWidget()).toStdString();
    QStringList order;
    QWidget* apply = m_dialog->findChild<QPushButton*>(QStringLiteral("btnApply"));
    for (int press = 0; press < 200 && QApplication::focusWidget() != apply; ++press) {
        const QString name = QApplication::focusWidget()->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) &&
            (order.isEmpty() || order.last() != name))
            order << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), apply) << order.join(' ').toStdString();
    // Every section was passed before Apply.
    for (QWidget* piece : m_dialog->Pieces()) {
        bool reached = false;
        for (QWidget* control : piece->findChildren<QWidget*>())
            reached = reached || order.contains(control->objectName());
        EXPECT_TRUE(reached) << static_cast<QSystemConfigPiece*>(piece)->GetHeader().toStdString();
    }
    const int loop = order.indexOf(QStringLiteral("chkLoop"));
    ASSERT_GE(loop, 0) << order.join(' ').toStdString();
    EXPECT_EQ(order.mid(loop, 7).join(' ').toStdString(),
              "chkLoop chkGlobalWav comboEventClass comboEventChannel edtPath btnDir btnWav")
        << "the sound's field and its Browse button before Play";
    // Opened again, from where it was left (a control of the last section),
    // it opens on its first control again.
    QWidget* sound = m_dialog->findChild<QWidget*>(QStringLiteral("btnWav"));
    ASSERT_NE(sound, nullptr);
    sound->setFocus(Qt::TabFocusReason);
    m_dialog->close();
    QApplication::setActiveWindow(&m_host);
    m_dialog->open();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(first->isAncestorOf(QApplication::focusWidget()))
        << "opened again on " << kbqttest::Access::ControlName(QApplication::focusWidget()).toStdString();
}

// The section buttons on the left, which a press scrolls to their section,
// are reached by the keyboard too (Shift+Tab from the first section, the
// buttons coming before the sections as they read), show its focus, and
// Space on one scrolls to the section and puts the keyboard where the
// section's job starts: the event sound in a few keys.
TEST_P(SettingsAccessible, ASectionButtonTakesTheKeyboardToItsSection) {
    m_dialog->close();
    QApplication::setActiveWindow(&m_host);
    m_dialog->open();
    QWidget* events = m_dialog->findChild<QPushButton*>(QStringLiteral("btnEvent"));
    ASSERT_NE(events, nullptr);
    QWidget* loop = m_dialog->findChild<QWidget*>(QStringLiteral("chkLoop"));
    ASSERT_NE(loop, nullptr);
    QWidget* section = nullptr;
    for (QWidget* piece : m_dialog->Pieces())
        if (piece->isAncestorOf(loop)) section = piece;
    ASSERT_NE(section, nullptr);
    int keys = 0;
    for (; keys < 12 && QApplication::focusWidget() != events; ++keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), events) << keys << " Shift+Tabs";
    EXPECT_TRUE(kbqttest::Access::ShowsItsFocusNow(events));
    QTest::keyClick(events, Qt::Key_Space);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(section->isAncestorOf(QApplication::focusWidget()))
        << "the keyboard is on " << kbqttest::Access::ControlName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(static_cast<QPushButton*>(events)->isChecked());
    EXPECT_LE(keys, 3) << "Shift+Tabs from the first section to the event section's button";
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
        const Report report = Names(QLatin1String(page.first), widget.get());
        std::cout << report.Row().toStdString() << std::endl;
        EXPECT_EQ(Joined(report.Of(Fault::NoName)), "") << page.first;
    }
}

}  // namespace

namespace {

// What a screen reader reads of the dialog at each Tab as Orca does to put
// the dialog's loose labels on its braille line: every child of every shown
// object (a hidden one only asked whether it shows), down to the lists and
// tables it does not enter, about three calls on the bus an object.
struct ReaderLook {
    int objects = 0;
};

void LookAsAReader(QAccessibleInterface* node, ReaderLook& look) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child == nullptr) continue;
        ++look.objects;
        const QAccessible::Role role = child->role();
        if (child->state().invisible || role == QAccessible::ComboBox || role == QAccessible::Table ||
            role == QAccessible::Tree || role == QAccessible::PopupMenu || role == QAccessible::MenuBar)
            continue;
        LookAsAReader(child, look);
    }
}

}  // namespace

// A reader walks the whole dialog at every Tab (above): the sections hold
// no empty widget beside each page, a path field no frame around its line
// edit (layouts place them as those widgets did), and the widgets a page
// never shows are one hidden object, not one each. 189 objects before.
TEST_P(SettingsAccessible, AReaderReadsNoWidgetThatOnlyHoldsAPlaceOrNeverShowsAtEachTab) {
    ReaderLook look;
    LookAsAReader(QAccessible::queryAccessibleInterface(m_dialog), look);
    std::cout << Page(QStringLiteral("System Config")).toStdString() << ": a reader reads " << look.objects
              << " objects a Tab" << std::endl;
    EXPECT_LE(look.objects, 149);
}
