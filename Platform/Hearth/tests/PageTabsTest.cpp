// The main window's tabs: the tab on show holds the window to the least width
// its page's controls need, whichever tab was on show before it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QTest>

#include <functional>

#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "kbtest/QtWait.h"

namespace {

// A page with one row of controls that need the width.
QWidget* PageNeeding(int width) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* controls = new QWidget(page);
    controls->setMinimumWidth(width);
    row->addWidget(controls);
    return page;
}

TEST(HearthPageTabs, TheTabShownAfterASwitchKeepsItsPagesLeastWidth) {
    QSingleMainDlg window("Wardex-Lite");
    QContainManager* tabs = window.GetContainManager();
    QWidget* wide = PageNeeding(1500);
    QWidget* narrow = PageNeeding(100);
    tabs->AddModulePage(MODULE_INDEX_DEVICECONFIG, wide, "Device Config", QIcon());
    tabs->AddModulePage(MODULE_INDEX_ALARMCENTER, narrow, "AlarmCenter-MODULE", QIcon());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int needed = wide->minimumSizeHint().width();
    ASSERT_GE(needed, 1500);

    // The window's least width follows the tab's page once its layout has
    // settled; a narrowing below it is refused.
    const auto settlesAt = [&window](const std::function<bool(int)>& least) {
        return kbtest::WaitTurningEventLoop([&] { return least(window.minimumWidth()); }, 5000);
    };
    const auto narrowedTo = [&window](int width) {
        window.resize(width, window.height());
        return window.width();
    };
    // The wide page on show from the start, then again after a visit of the
    // other tab.
    for (const char* when : {"first shown", "shown again"}) {
        SCOPED_TRACE(when);
        ASSERT_EQ(tabs->currentWidget(), wide);
        EXPECT_TRUE(settlesAt([needed](int least) { return least >= needed; }));
        EXPECT_GE(narrowedTo(1000), needed);
        EXPECT_GE(wide->width(), needed);
        tabs->setCurrentWidget(narrow);
        ASSERT_TRUE(settlesAt([](int least) { return least < 1000; }));
        EXPECT_EQ(narrowedTo(1000), 1000);
        tabs->setCurrentWidget(wide);
    }
}

// Every module's page is read as its tab's page, named as the tab, a page
// built as a dialog (read by Qt as a dialog window) as a plain one.
TEST(HearthPageTabs, EveryModulesPageIsReadAsItsTabsPage) {
    QSingleMainDlg window("Wardex-Lite");
    QContainManager* tabs = window.GetContainManager();
    auto* plain = new QWidget;
    auto* dialog = new QDialog;
    // Read once before it is a page, as a page being built may be.
    ASSERT_NE(QAccessible::queryAccessibleInterface(dialog), nullptr);
    tabs->AddModulePage(MODULE_INDEX_ALARMCENTER, plain, QStringLiteral("AlarmCenter-MODULE"), QIcon());
    tabs->AddModulePage(MODULE_INDEX_LOGSEARCH, dialog, QStringLiteral("LOG-MODULE"), QIcon());
    for (QWidget* page : std::initializer_list<QWidget*>{plain, dialog}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(page);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::PropertyPage) << page->metaObject()->className();
        EXPECT_EQ(read->text(QAccessible::Name), tabs->tabText(tabs->indexOf(page)));
    }
}

}  // namespace
