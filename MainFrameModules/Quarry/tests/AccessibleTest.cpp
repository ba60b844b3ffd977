// The log search as a person who works by keyboard or with a screen reader
// meets it, in each skin: every control of its three panels and of the
// export's save dialog is read with a name, the controls its style sheet
// restyles show where the keyboard focus is, and in the save dialog Enter
// saves and Escape closes.
#include <QAbstractButton>
#include <QAccessible>
#include <QFileDialog>
#include <QLineEdit>

#include <algorithm>
#include <iostream>

#include "AccessWalk.h"
#include "KBGui/KBSkin.h"
#include "QuarryTestSupport.h"
#include "SaveDialog.h"
#include "kbtest/QtWait.h"

namespace {

using QuarryTest::PageTest;
using UiFramework::Testing::AccessReport;

// The navigation bar's entries take their names (and their focus) from the
// shared navigation bar, which shows them as pictures.
const QStringList kNavigationEntries = {QStringLiteral("navItem0"), QStringLiteral("navItem1")};
// Qt's own save dialog leaves its two combo boxes without a label of theirs.
const QStringList kSaveDialogCombos = {QStringLiteral("lookInCombo"), QStringLiteral("fileTypeCombo")};

// The controls left when the known ones are taken out, as one text.
std::string Without(QStringList controls, const QStringList& known = {}) {
    for (const QString& name : known)
        controls.erase(std::remove_if(controls.begin(), controls.end(),
                                      [&name](const QString& c) { return c.startsWith(name + " ("); }),
                       controls.end());
    return controls.join(QStringLiteral(", ")).toStdString();
}

struct Panel {
    QString page;
    AccessReport report;
};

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
    QList<Panel> ReadPanels(bool focus) {
        QList<Panel> panels;
        Dialog().ui.m_cmLogType->setCurrentIndex(0);
        panels.append({Page("System Log"), UiFramework::Testing::Walk(&Dialog(), {}, focus)});
        Dialog().ui.m_cmLogType->setCurrentIndex(2);
        panels.append({Page("Alarm Log"), UiFramework::Testing::Walk(&Dialog(), {}, focus)});
        Dialog().ui.TabList->findChild<QAbstractButton*>(QStringLiteral("navItem1"))->click();
        panels.append({Page("Device logs"), UiFramework::Testing::Walk(&Dialog(), {}, focus)});
        // The table's rows, where the focus signs were looked at.
        for (const Panel& panel : focus ? panels : QList<Panel>())
            std::cout << UiFramework::Testing::ReportRow(panel.page, panel.report).toStdString() << std::endl;
        return panels;
    }
};

TEST_P(LogAccessible, EveryControlOfEachPanelIsReadWithAName) {
    for (const Panel& panel : ReadPanels(false))
        EXPECT_EQ(Without(panel.report.unnamed, kNavigationEntries), "") << panel.page.toStdString();
}

TEST_P(LogAccessible, EveryControlThatTakesTheFocusShowsIt) {
    for (const Panel& panel : ReadPanels(true)) {
        EXPECT_GT(panel.report.focusable, 0) << panel.page.toStdString();
        EXPECT_EQ(Without(panel.report.noFocusSign), "") << panel.page.toStdString();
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

    AccessReport report;
    QString enter;
    kbtest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QFileDialog* dialog) {
                          report = UiFramework::Testing::Walk(dialog, {}, true);
                          auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                          if (name == nullptr) {
                              dialog->reject();
                              return;
                          }
                          name->setText(path);
                          enter = UiFramework::Testing::EnterPresses(name);
                          if (dialog->isVisible()) dialog->reject();
                      });
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_EQ(enter.toStdString(), "accepts");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(Without(report.unnamed, kSaveDialogCombos), "");
    EXPECT_EQ(Without(report.noFocusSign), "");

    bool closed = false;
    kbtest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                      [&](QFileDialog* dialog) {
                          closed = UiFramework::Testing::EscapeCloses(dialog);
                          if (dialog->isVisible()) dialog->reject();
                      });
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_TRUE(closed);
    std::cout << UiFramework::Testing::ReportRow(
                     Page("Save as..."), report, enter,
                     closed ? QStringLiteral("closes") : QStringLiteral("stays open"))
                     .toStdString()
              << std::endl;
    KBGUI::Testing::TakeNotifications();
}

INSTANTIATE_TEST_SUITE_P(Skins, LogAccessible, ::testing::Values("White", "DustyBlue"));

}  // namespace
