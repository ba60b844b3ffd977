// A dialog page of the main window (a settings dialog the Settings menu shows
// framed inside the window) opened by keys with a screen reader listening.
// The dialog takes the keyboard on its first control while the menu closes,
// and the window is told active again after that: Orca then has only the
// window, and at the next key looks for the focus from the window down, every
// object shown or not, taking the first that says it has it. That must be the
// dialog's control: an object of the hidden tabs (the tab bar, its current
// tab, or the tabs' container, which Qt reads as focused while the bar has
// the keyboard, a claim a reader keeps once it has read it) would have the
// reader take the dialog as entered anew, naming it and reading its labels
// again at the first Tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/HostRun.h"
#include "kbqttest/Keys.h"
#include "kbqttest/ReaderWords.h"
#include "kbqttest/VirtualDisplay.h"

namespace {

// A settings dialog as the settings module's: opened, it puts the keyboard
// on its first control.
class SettingsDialog : public QDialog {
public:
    SettingsDialog() {
        setAccessibleName(QStringLiteral("System Config"));
        auto* layout = new QVBoxLayout(this);
        m_first = new QCheckBox(QStringLiteral("Auto Check Time"), this);
        layout->addWidget(m_first);
        layout->addWidget(new QCheckBox(QStringLiteral("Keep the last layout"), this));
        layout->addWidget(new QPushButton(QStringLiteral("Apply"), this));
    }
    void open() override {
        show();
        m_first->setFocus(Qt::OtherFocusReason);
    }
    QCheckBox* First() const { return m_first; }

private:
    QCheckBox* m_first;
};

QWidget* ModulePage(const QString& field) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* edit = new QLineEdit(page);
    edit->setAccessibleName(field);
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("Search"), page));
    return page;
}

// What the listener says a reader finds from the window (its "search"
// line) once it has been told that the control named name, of role, has the
// keyboard; "(not told)" with what it was told when it was not.
std::string FoundAfterFocusOn(kbqttest::ReaderWords& reader, const QString& role, const QString& name) {
    QStringList told;
    if (!reader.WaitFor(QRegularExpression("^object:state-changed:focused\\|1\\|" + role + "\\|" +
                                           QRegularExpression::escape(name) + "\\|"),
                        15000, &told) ||
        !reader.WaitFor(QRegularExpression("^search\\|"), 15000, &told))
        return "(not told) " + told.join('\n').toStdString();
    return told.last().toStdString();
}

// The window with two module pages, the settings dialog page, and a reader
// listening; the keyboard on the second page's field, reached from the tab
// bar, as a person goes to a page's control before opening the menu.
class DialogPageReader : public ::testing::Test {
protected:
    void SetUp() override {
        QContainManager* tabs = m_window.GetContainManager();
        tabs->AddModulePage(MODULE_INDEX_ALARMCENTER, ModulePage(QStringLiteral("Alarm keyword")),
                            "AlarmCenter", QIcon());
        tabs->AddModulePage(MODULE_INDEX_DEVICECONFIG, ModulePage(QStringLiteral("Device keyword")),
                            "Device Config", QIcon());
        m_dialog = new SettingsDialog;
        m_window.AddSettingsPage(QStringLiteral("System Config"), m_dialog);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        ASSERT_TRUE(kbqttest::Keys::Activate(&m_window));
        ASSERT_TRUE(m_reader.Start(false, false, false, true));
        ASSERT_TRUE(kbqttest::Keys::ChooseTab(tabs->tabBar(), 1));
        const std::string onTab = FoundAfterFocusOn(m_reader, "page tab", "Device Config");
        ASSERT_EQ(onTab.rfind("search|", 0), 0u) << onTab;
        m_field = tabs->currentWidget()->findChild<QLineEdit*>();
        ASSERT_TRUE(kbqttest::Keys::TabTo(m_field));
        m_foundOnField = FoundAfterFocusOn(m_reader, "text", "Device keyword");
    }
    // Settings > System Config by keys.
    void OpenByTheMenu() {
        ASSERT_TRUE(kbqttest::Keys::Trigger(m_window.menuBar(), QStringLiteral("Settings"),
                                            QStringLiteral("System Config")));
        QCheckBox* first = m_dialog->First();
        ASSERT_TRUE(kbqttest::WaitFor([first] { return first->hasFocus(); }, 10000))
            << "the keyboard is on "
            << kbqttest::Access::ControlName(QApplication::focusWidget()).toStdString();
    }

    QSingleMainDlg m_window{"Wardex-Lite"};
    SettingsDialog* m_dialog = nullptr;
    QLineEdit* m_field = nullptr;
    kbqttest::ReaderWords m_reader;
    // What the reader finds from the window with the keyboard on the field.
    std::string m_foundOnField;
};

// The tabs' container, whose bar had the keyboard, does not go on claiming
// it once the keyboard is in the page.
TEST_F(DialogPageReader, TabbedIntoAPageItsControlIsTheFocusAReaderFindsFromTheWindow) {
    EXPECT_EQ(m_foundOnField, "search|text|Device keyword");
}

TEST_F(DialogPageReader, OpenedByTheMenuItsFirstControlIsTheFocusAReaderFindsFromTheWindow) {
    OpenByTheMenu();
    EXPECT_EQ(FoundAfterFocusOn(m_reader, "check box", "Auto Check Time"),
              "search|check box|Auto Check Time");
}

// Closed by Escape, the dialog hands the keyboard back to the page it was
// opened from, and that page's control is what a reader finds from the
// window: the dialog page left behind hidden claims nothing.
TEST_F(DialogPageReader, ClosedByEscapeThePageItLeftIsWhereAReaderFindsTheFocus) {
    OpenByTheMenu();
    ASSERT_EQ(FoundAfterFocusOn(m_reader, "check box", "Auto Check Time"),
              "search|check box|Auto Check Time");
    kbqttest::Keys::Press(Qt::Key_Escape);
    QLineEdit* field = m_field;
    ASSERT_TRUE(kbqttest::WaitFor([field] { return field->hasFocus(); }, 10000))
        << "the keyboard is on " << kbqttest::Access::ControlName(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(FoundAfterFocusOn(m_reader, "text", "Device keyword"), "search|text|Device keyword");
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
