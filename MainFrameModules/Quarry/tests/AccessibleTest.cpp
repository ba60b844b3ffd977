// The log search as a person who works by keyboard or with a screen reader
// meets it, in each skin: every control of its three panels and of the
// export's save dialog is read with a name, the controls its style sheet
// restyles show where the keyboard focus is, and in the save dialog Enter
// saves and Escape closes.
#include <QAbstractButton>
#include <QAccessible>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocumentFragment>

#include <iostream>

#include "KBGui/KBSkin.h"
#include "QuarryTestSupport.h"
#include "kbqttest/AccessWalk.h"
#include "kbqttest/ComboLabels.h"
#include "kbqttest/Contrast.h"
#include "kbqttest/Dialogs.h"
#include "kbtest/QtWait.h"

namespace {

using kbqttest::Access::Fault;
using kbqttest::Access::Report;
using QuarryTest::PageTest;

std::string Joined(const QStringList& controls) { return controls.join(QStringLiteral(", ")).toStdString(); }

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
    QList<Report> ReadPanels(bool focus) {
        kbqttest::Access::Walk walk;
        walk.keyboard = focus;
        QList<Report> panels;
        Dialog().ui.m_cmLogType->setCurrentIndex(0);
        panels.append(walk.Page(Page("System Log"), &Dialog()));
        Dialog().ui.m_cmLogType->setCurrentIndex(2);
        panels.append(walk.Page(Page("Alarm Log"), &Dialog()));
        Dialog().ui.TabList->findChild<QAbstractButton*>(QStringLiteral("navItem1"))->click();
        panels.append(walk.Page(Page("Device logs"), &Dialog()));
        // The table's rows, where the focus signs were looked at.
        for (const Report& panel : focus ? panels : QList<Report>())
            std::cout << panel.Row().toStdString() << std::endl;
        return panels;
    }
};

TEST_P(LogAccessible, EveryControlOfEachPanelIsReadWithAName) {
    for (const Report& panel : ReadPanels(false))
        EXPECT_EQ(Joined(panel.Of(Fault::NoName)), "") << panel.page.toStdString();
}

TEST_P(LogAccessible, EveryControlThatTakesTheFocusShowsIt) {
    for (const Report& panel : ReadPanels(true)) {
        EXPECT_GT(panel.focusable, 0) << panel.page.toStdString();
        EXPECT_EQ(Joined(panel.Of(Fault::NoFocusSign)), "") << panel.page.toStdString();
    }
}

// Every combo box of each panel is labelled by the label beside it, the one
// way its label reaches a screen reader on Linux.
TEST_P(LogAccessible, EveryComboBoxOfEachPanelIsLabelledByItsBuddy) {
    Dialog().ui.m_cmLogType->setCurrentIndex(0);
    EXPECT_EQ(Joined(kbqttest::UnlabelledComboBoxes(&Dialog())), "") << "System Log";
    Dialog().ui.m_cmLogType->setCurrentIndex(2);
    EXPECT_EQ(Joined(kbqttest::UnlabelledComboBoxes(&Dialog())), "") << "Alarm Log";
    Dialog().ui.TabList->findChild<QAbstractButton*>(QStringLiteral("navItem1"))->click();
    EXPECT_EQ(Joined(kbqttest::UnlabelledComboBoxes(&Dialog())), "") << "Device logs";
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

    Report report;
    QString enter;
    kbqttest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                        [&](QFileDialog* dialog) {
                            report = kbqttest::Access::Walk().Page(Page("Save as..."), dialog);
                            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                            if (name == nullptr) {
                                dialog->reject();
                                return;
                            }
                            name->setText(path);
                            enter = kbqttest::Access::EnterPresses(name, kbqttest::Access::Work::Done);
                            if (dialog->isVisible()) dialog->reject();
                        });
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_EQ(enter.toStdString(), "accepts");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(Joined(report.Of(Fault::NoName)), "");
    EXPECT_EQ(Joined(report.Of(Fault::NoFocusSign)), "");

    bool closed = false;
    kbqttest::WhenShown([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                        [&](QFileDialog* dialog) {
                            closed = kbqttest::Access::EscapeCloses(dialog);
                            if (dialog->isVisible()) dialog->reject();
                        });
    Dialog().ui.m_pushBtnExport->click();
    EXPECT_TRUE(closed);
    report.enter = enter;
    report.escape = closed ? QStringLiteral("closes") : QStringLiteral("stays open");
    std::cout << report.Row().toStdString() << std::endl;
    KBGUI::Testing::TakeNotifications();
}

// The number of the record total, as the screen shows it on the page's
// ground, reads at 4.5:1 or more.
TEST_P(LogAccessible, TheRecordTotalsNumberReadsOnThePagesGround) {
    QPageComponent* bar = Dialog().m_pPageComponent;
    bar->SetCount(88888);
    auto* label = bar->findChild<QLabel*>(QStringLiteral("lblCount"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    const QString plain = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    const int at = plain.indexOf(QLatin1String("88888"));
    ASSERT_GE(at, 0) << plain.toStdString();
    const QFontMetrics metrics(label->font());
    const QRect contents = label->contentsRect().translated(label->mapTo(&Dialog(), QPoint(0, 0)));
    const QRect number(contents.left() + metrics.horizontalAdvance(plain.left(at)), contents.top(),
                       metrics.horizontalAdvance(QStringLiteral("88888")), contents.height());
    const QImage shown = Dialog().grab().toImage();
    const QColor ground = kbqttest::DominantWithin(shown, number);
    const QColor ink = kbqttest::InkWithin(shown, number, ground);
    EXPECT_GE(kbqttest::ContrastRatio(ink, ground), 4.5)
        << ink.name().toStdString() << " on " << ground.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Skins, LogAccessible, ::testing::Values("White", "DustyBlue"));

}  // namespace
