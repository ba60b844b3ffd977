// The log search as a person who works by keyboard or with a screen reader
// meets it, in each skin: every control of its three panels and of the
// export's save dialog is read with a name, the controls its style sheet
// restyles show where the keyboard focus is, and in the save dialog Enter
// saves and Escape closes.
#include <QAbstractButton>
#include <QAccessible>
#include <QFileDialog>
#include <QLineEdit>

#include "FormAccess.h"
#include "KBGui/KBSkin.h"
#include "QuarryTestSupport.h"
#include "SaveDialog.h"
#include "kbtest/QtWait.h"

namespace {

using QuarryTest::PageTest;

// The navigation bar's entries take their names (and their focus) from the
// shared navigation bar, which shows them as pictures.
const QStringList kNavigationEntries = {QStringLiteral("navItem0"), QStringLiteral("navItem1")};
// Qt's own save dialog leaves its two combo boxes without a label of theirs.
const QStringList kSaveDialogCombos = {QStringLiteral("lookInCombo"), QStringLiteral("fileTypeCombo")};

// The names left when the known ones are taken out, as one text.
std::string Without(QStringList names, const QStringList& known = {}) {
    for (const QString& name : known) names.removeAll(name);
    return names.join(QStringLiteral(", ")).toStdString();
}

class LogAccessible : public PageTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        KBGUI::SetSkinVersion(QLatin1String(GetParam()));
        PageTest::SetUp();
        ASSERT_TRUE(m_folder.LinkFromAppDir(QStringLiteral("Skin")));
        Dialog().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    }
    void TearDown() override {
        PageTest::TearDown();
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
    }

    QString Page(const char* panel) const {
        return QStringLiteral("%1, %2").arg(QLatin1String(panel), GetParam());
    }

    // The three panels a person works in: the client's system log, its alarm
    // log (with the alarm filters) and the devices' logs.
    QList<FormAccess::Reading> ReadPanels(bool focus) {
        QList<FormAccess::Reading> readings;
        Dialog().ui.m_cmLogType->setCurrentIndex(0);
        readings << FormAccess::Read(Page("System Log"), &Dialog(), focus);
        Dialog().ui.m_cmLogType->setCurrentIndex(2);
        readings << FormAccess::Read(Page("Alarm Log"), &Dialog(), focus);
        Dialog().ui.TabList->findChild<QAbstractButton*>(QStringLiteral("navItem1"))->click();
        readings << FormAccess::Read(Page("Device logs"), &Dialog(), focus);
        return readings;
    }
};

TEST_P(LogAccessible, EveryControlOfEachPanelIsReadWithAName) {
    for (const FormAccess::Reading& reading : ReadPanels(false)) {
        FormAccess::PrintRow(reading);
        EXPECT_EQ(Without(reading.unnamed, kNavigationEntries), "") << reading.page.toStdString();
    }
}

TEST_P(LogAccessible, EveryControlThatTakesTheFocusShowsIt) {
    for (const FormAccess::Reading& reading : ReadPanels(true)) {
        FormAccess::PrintRow(reading);
        EXPECT_GT(reading.focusable, 0) << reading.page.toStdString();
        EXPECT_EQ(Without(reading.noSign), "") << reading.page.toStdString();
    }
}

// The page buttons show pictures only: a reader speaks what each does.
TEST_P(LogAccessible, ThePageButtonsAreNamedByWhatTheyDo) {
    const struct {
        const char* button;
        const char* name;
    } buttons[] = {{"btnFirst", "First Page"},
                   {"btnPre", "Previous Page"},
                   {"btnNext", "Next Page"},
                   {"btnLast", "End Page"}};
    for (const auto& b : buttons) {
        auto* button = Dialog().m_pPageComponent->findChild<QAbstractButton*>(QLatin1String(b.button));
        ASSERT_NE(button, nullptr) << b.button;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), b.name);
    }
}

// The save dialog of the export, under the page's style sheet: read and
// walked with the focus, then Enter in its name field saves; opened again,
// Escape closes it and nothing is written.
TEST_P(LogAccessible, TheExportsSaveDialogShowsItsFocusEnterSavesEscapeCloses) {
    Dialog().m_nSearchKind = 1;
    Quelt::LogDetail row;
    row.strTime = "2024-03-05 10:00:00";
    row.strType = "LogIn";
    row.strUser = "admin";
    row.strDetail = "x";
    Dialog().m_mapDevLog.insert(0, row);
    const QString path = m_folder.File(QStringLiteral("by-enter.xml"));

    FormAccess::Reading reading;
    QString enter;
    kbtest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QFileDialog* dialog) {
                          reading = FormAccess::Read(Page("Save as..."), dialog, true);
                          auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                          if (name == nullptr) {
                              dialog->reject();
                              return;
                          }
                          name->setText(path);
                          enter = FormAccess::EnterPresses(name);
                          if (dialog->isVisible()) dialog->reject();
                      });
    Dialog().ui.m_pushBtnExport->click();
    reading.enter = enter;
    EXPECT_EQ(enter.toStdString(), "accepts");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(Without(reading.unnamed, kSaveDialogCombos), "");
    EXPECT_EQ(Without(reading.noSign), "");

    bool closed = false;
    kbtest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QFileDialog* dialog) {
                          closed = FormAccess::EscapeCloses(dialog);
                          if (dialog->isVisible()) dialog->reject();
                      });
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_TRUE(closed);
    reading.escape = closed ? QStringLiteral("closes") : QStringLiteral("stays open");
    FormAccess::PrintRow(reading);
    KBGUI::Testing::TakeNotifications();
}

INSTANTIATE_TEST_SUITE_P(Skins, LogAccessible, ::testing::Values("White", "DustyBlue"));

}  // namespace
