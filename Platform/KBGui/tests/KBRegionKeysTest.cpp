// F6 and Shift+F6 between a page's regions (KBGui/KBRegionKeys.h), on a
// window of two pages as a main window's tabs hold them: a page of four
// regions, one of which shows nothing that takes the keyboard, and another
// page beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

#include "KBGui/KBFocusRing.h"
#include "KBGui/KBRegionKeys.h"

namespace {

// Drives the keyboard through a real window and checks by name which control holds the focus after
// each key. Page builds two tabs and hands the four columns of the first to a KBRegionKeys. Named
// and NameOf translate between the names in the case table and the live widgets, so a failure
// prints names instead of pointers. Focus needs an active window, so Shown must succeed before a
// control is given the keyboard. The second test skips the keys and asks KBRegionKeys itself
// through RegionOf and Move.
struct Page {
    QTabWidget tabs;
    // Both pages start without a parent. addTab in the constructor makes them children of tabs,
    // which deletes them and the controls on them.
    QWidget* page = new QWidget;
    QWidget* other = new QWidget;
    QWidget* outside = nullptr;  // the other page's field
    // The regions' controls, in Tab order.
    QLineEdit* search = nullptr;
    QTreeWidget* tree = nullptr;
    QPushButton* off = nullptr;  // the only control of a region, disabled
    QTabBar* bar = nullptr;
    QListWidget* list = nullptr;
    QPushButton* copy = nullptr;
    QPushButton* save = nullptr;
    KBGUI::KBRegionKeys* keys = nullptr;

    Page() {
        auto* columns = new QHBoxLayout(page);
        const auto column = [&] {
            auto* box = new QWidget(page);
            // The layout installs itself on box, and Add relies on finding it there through
            // box->layout().
            new QVBoxLayout(box);
            columns->addWidget(box);
            return box;
        };
        QWidget* devices = column();
        QWidget* empty = column();
        QWidget* linkage = column();
        QWidget* buttons = column();
        // Qt's default Tab order follows the order in which widgets are created and added, so
        // reordering these Add calls changes where the Tab steps of the cases land.
        search = Add(devices, new QLineEdit);
        tree = Add(devices, new QTreeWidget);
        for (const char* row : {"Recorder", "Camera 1", "Camera 2"})
            tree->addTopLevelItem(new QTreeWidgetItem({QString::fromLatin1(row)}));
        off = Add(empty, new QPushButton(QStringLiteral("Off")));
        // A disabled button cannot take the focus, so this region is passed over: F6 from search
        // in region 0 lands on bar in region 2.
        off->setEnabled(false);
        bar = Add(linkage, new QTabBar);
        bar->addTab(QStringLiteral("Notify"));
        bar->addTab(QStringLiteral("Alarm Output"));
        list = Add(linkage, new QListWidget);
        list->addItems({QStringLiteral("Output 1"), QStringLiteral("Output 2")});
        copy = Add(buttons, new QPushButton(QStringLiteral("Copy to")));
        save = Add(buttons, new QPushButton(QStringLiteral("Save")));
        // A region's place in this list is the number RegionOf gives: devices 0, empty 1, linkage
        // 2, buttons 3.
        keys = new KBGUI::KBRegionKeys(page, {{devices}, {empty}, {linkage}, {buttons}});
        outside = new QLineEdit(other);
        new QHBoxLayout(other);
        other->layout()->addWidget(outside);
        tabs.addTab(page, QStringLiteral("Event Config"));
        tabs.addTab(other, QStringLiteral("Device Config"));
        tabs.resize(900, 500);
    }
    template <class T>
    static T* Add(QWidget* box, T* control) {
        // Adding to the layout also makes the control a child of box, which is what places it in
        // that region. The control comes back with its own type so that a field can be set in the
        // same line.
        box->layout()->addWidget(control);
        return control;
    }
    bool Shown() {
        tabs.show();
        QApplication::setActiveWindow(&tabs);
        // Activation is up to the window system and may come late, so this waits for it and gives
        // false when the wait times out.
        return QTest::qWaitForWindowActive(&tabs);
    }
    // A control by what the cases call it.
    QWidget* Named(const std::string& name) const {
        const std::pair<const char*, QWidget*> all[] = {
            {"search", search}, {"tree", tree}, {"bar", bar},         {"list", list},
            {"copy", copy},     {"save", save}, {"outside", outside}, {"tab bar", tabs.tabBar()}};
        for (const auto& [called, widget] : all)
            if (name == called) return widget;
        return nullptr;
    }
    std::string NameOf(const QWidget* widget) const {
        for (const char* name : {"search", "tree", "bar", "list", "copy", "save", "outside", "tab bar"})
            if (Named(name) == widget) return name;
        // The disabled button is not among the names, so focus landing there would be reported as
        // its class name, QPushButton.
        return widget == nullptr ? "none" : widget->metaObject()->className();
    }
};

QWidget* Focus() { return QApplication::focusWidget(); }

// From a control, the keys in turn, and where each leaves the keyboard.
struct Step {
    const char* key;  // "F6", "Shift+F6", "Tab", "Down", "Right"
    const char* lands;
};
struct Case {
    const char* what;
    const char* from;
    std::vector<Step> steps;
};

void Press(const char* key) {
    const std::string k = key;
    // Both F6 and Shift+F6 fall through to the last branch and differ only in the modifier below.
    // A new key name in the table needs its own branch here, or it is pressed as F6.
    const auto code = k == "Tab"     ? Qt::Key_Tab
                      : k == "Down"  ? Qt::Key_Down
                      : k == "Right" ? Qt::Key_Right
                                     : Qt::Key_F6;
    // The key goes to the control that has the focus now, so each step starts where the one before
    // it landed.
    QTest::keyClick(Focus(), code, k == "Shift+F6" ? Qt::ShiftModifier : Qt::NoModifier);
}

TEST(KBRegionKeys, F6AndShiftF6GoRoundTheRegionsBackToTheLastControlOfEachAndOnlyOnTheirPage) {
    // What counts as last used shows in the case about Tab only passing: list is entered and left
    // by Tab, so Shift+F6 from copy lands on bar, the region's first control. The tree had a Down
    // before Tab left it, so the next Shift+F6 returns to tree and not to search.
    const Case cases[] = {
        {"round forward from the field, past the region with nothing to take the keyboard",
         "search",
         {{"F6", "bar"}, {"F6", "copy"}, {"F6", "search"}}},
        {"round backward from the field",
         "search",
         {{"Shift+F6", "copy"}, {"Shift+F6", "bar"}, {"Shift+F6", "search"}}},
        {"from a tree, a list and a tab bar",
         "tree",
         {{"F6", "bar"}, {"Tab", "list"}, {"F6", "copy"}, {"Shift+F6", "list"}, {"Shift+F6", "tree"}}},
        {"back to the control last used in each region",
         "search",
         {{"Tab", "tree"},
          {"F6", "bar"},
          {"Tab", "list"},
          {"F6", "copy"},
          {"Tab", "save"},
          {"F6", "tree"},
          {"F6", "list"},
          {"F6", "save"},
          {"Shift+F6", "list"}}},
        {"controls Tab only passed on the way out are not where F6 comes back to",
         "tree",
         {{"Down", "tree"},
          {"Tab", "bar"},
          {"Tab", "list"},
          {"Tab", "copy"},
          {"Shift+F6", "bar"},
          {"Shift+F6", "tree"},
          {"Tab", "bar"},
          {"Right", "bar"},
          {"Tab", "list"},
          {"Tab", "copy"},
          {"Shift+F6", "bar"}}},
        {"the arrows keep their work between the keys",
         "tree",
         {{"Down", "tree"}, {"F6", "bar"}, {"Right", "bar"}, {"Shift+F6", "tree"}}},
        {"nothing on the other page", "outside", {{"F6", "outside"}, {"Shift+F6", "outside"}}},
        {"nothing on the main window's tab bar", "tab bar", {{"F6", "tab bar"}, {"Shift+F6", "tab bar"}}},
    };
    // The same landings are expected in both directions: F6 follows the order of the region list,
    // not the place on screen.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (direction == Qt::RightToLeft ? ", right to left" : ""));
            // A new window for each case keeps the controls remembered in one case from steering
            // the next.
            Page page;
            page.tabs.setLayoutDirection(direction);
            ASSERT_TRUE(page.Shown());
            QWidget* from = page.Named(c.from);
            ASSERT_NE(from, nullptr);
            // A control on a hidden tab cannot take the focus, so the second page is brought to
            // the front first.
            if (from == page.outside) page.tabs.setCurrentIndex(1);
            from->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(Focus(), from);
            // Qt sets this attribute on the window when Tab moves the focus. It must be clear at
            // the start, or the focus sign checked at the end could stem from the set-up and not
            // from the keys.
            ASSERT_FALSE(page.tabs.testAttribute(Qt::WA_KeyboardFocusChange));
            for (const Step& step : c.steps) {
                Press(step.key);
                EXPECT_EQ(page.NameOf(Focus()), step.lands) << "after " << step.key;
            }
            // Where the keys moved the keyboard, its focus sign shows as after Tab.
            if (Focus() != from) {
                EXPECT_TRUE(KBGUI::ShowsKeyboardFocus(Focus()));
            }
        }
    }
}

// The regions' bookkeeping, asked directly: which region holds a control,
// and no move where no region shows anything.
TEST(KBRegionKeys, ARegionHoldsItsWidgetsChildrenAndAPageOfNothingMovesNowhere) {
    Page page;
    ASSERT_TRUE(page.Shown());
    // RegionOf goes by which widget contains the control, not by whether it can take the focus:
    // the disabled button still belongs to region 1. A control outside the regions gives -1.
    const std::pair<QWidget*, int> held[] = {{page.search, 0}, {page.tree, 0}, {page.off, 1},
                                             {page.bar, 2},    {page.save, 3}, {page.outside, -1}};
    for (const auto& [widget, region] : held)
        EXPECT_EQ(page.keys->RegionOf(widget), region) << page.NameOf(widget);
    QWidget bare;
    new QLineEdit(&bare);
    // With no regions listed, the field on bare is no target. bare is declared first, so it
    // outlives the object that was given its address.
    KBGUI::KBRegionKeys none(&bare, {});
    EXPECT_FALSE(none.Move(true));
    // The button in region 1 is disabled already, so after this loop none of the four regions has
    // a control to move to.
    for (const char* name : {"search", "tree", "bar", "list", "copy", "save"})
        page.Named(name)->setEnabled(false);
    page.outside->setFocus();
    EXPECT_FALSE(page.keys->Move(true));
}

}  // namespace
