// A person's keys reach a control only by Tab (or the arrows inside a group
// of exclusive choices): a button or a tab bar that Tab never gets to is
// neither pressed nor changed, and the step says it could not be done. The
// sweep of every page relies on it to fail a control the keyboard cannot
// get to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "kbqttest/Keys.h"

namespace {

// A window of a button, two exclusive choices and a tab bar; with trapped,
// behind a text field that keeps Tab for itself (it types it), so that Tab
// never leaves the field.
struct Window {
    explicit Window(bool trapped) {
        auto* layout = new QVBoxLayout(&window);
        if (trapped) {
            auto* trap = new QPlainTextEdit(&window);
            trap->setObjectName(QStringLiteral("trap"));
            layout->addWidget(trap);
        }
        button = new QPushButton(QStringLiteral("Apply"), &window);
        layout->addWidget(button);
        // Side by side, as tab-like buttons: Tab stops at the checked one,
        // the arrows check the other.
        auto* choices = new QWidget(&window);
        auto* row = new QHBoxLayout(choices);
        first = new QRadioButton(QStringLiteral("First"), choices);
        second = new QRadioButton(QStringLiteral("Second"), choices);
        first->setChecked(true);
        row->addWidget(first);
        row->addWidget(second);
        layout->addWidget(choices);
        bar = new QTabBar(&window);
        bar->addTab(QStringLiteral("One"));
        bar->addTab(QStringLiteral("Two"));
        layout->addWidget(bar);
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QWidget window;
    QPushButton* button = nullptr;
    QRadioButton* first = nullptr;
    QRadioButton* second = nullptr;
    QTabBar* bar = nullptr;
    int pressed = 0;
};

TEST(Keys, PressAndChooseOnlyWhatTabReaches) {
    for (const bool trapped : {false, true}) {
        SCOPED_TRACE(trapped ? "behind a field that keeps Tab" : "reached by Tab");
        Window w(trapped);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        EXPECT_EQ(kbqttest::Keys::PressButton(w.button), !trapped);
        EXPECT_EQ(w.pressed, trapped ? 0 : 1);
        EXPECT_EQ(kbqttest::Keys::PressButton(w.second), !trapped);
        EXPECT_EQ(w.second->isChecked(), !trapped);
        EXPECT_EQ(kbqttest::Keys::ChooseTab(w.bar, 1), !trapped);
        EXPECT_EQ(w.bar->currentIndex(), trapped ? 0 : 1);
    }
}

}  // namespace
