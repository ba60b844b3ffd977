// A person's keys reach a control only by Tab (or the arrows inside a group
// of exclusive choices): a button or a tab bar that Tab never gets to is
// neither pressed nor changed, and the step says it could not be done. The
// sweep of every page relies on it to fail a control the keyboard cannot
// get to.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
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

// Holds every key the program is sent, as a screen reader's bridge does
// while it asks the accessibility bus whether the reader wants it, and posts
// it again 100 ms later (the bridge's bound on the bus's answer); with
// delivers false, never.
class HeldKeys : public QObject {
public:
    explicit HeldKeys(bool delivers) : m_delivers(delivers) { qApp->installEventFilter(this); }
    ~HeldKeys() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!event->spontaneous() ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        if (!m_delivers) return true;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* again = new QKeyEvent(key->type(), key->key(), key->modifiers(), key->text(),
                                    key->isAutoRepeat(), key->count());
        QPointer<QObject> to(receiver);
        QTimer::singleShot(100, this, [to, again] {
            if (to) {
                QCoreApplication::postEvent(to, again);
            } else {
                delete again;
            }
        });
        return true;
    }

private:
    const bool m_delivers;
};

// With a reader listening, each key reaches its widget many turns of the
// event loop after it was pressed: every step waits for it and finds what
// it did.
TEST(Keys, StepsWaitForKeysTheReadersBridgeHolds) {
    HeldKeys held(true);
    Window w(false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    EXPECT_TRUE(kbqttest::Keys::PressButton(w.button));
    EXPECT_EQ(w.pressed, 1);
    EXPECT_TRUE(kbqttest::Keys::PressButton(w.second));
    EXPECT_TRUE(w.second->isChecked());
    EXPECT_TRUE(kbqttest::Keys::ChooseTab(w.bar, 1));
    EXPECT_EQ(w.bar->currentIndex(), 1);
    EXPECT_TRUE(kbqttest::Keys::TabTo(w.button));
    EXPECT_TRUE(w.button->hasFocus());
}

// A key that never arrives fails the case, naming the key and the widget it
// was sent to, and the step gives up.
TEST(Keys, AKeyThatNeverArrivesFailsNamingIt) {
    HeldKeys held(false);
    Window w(false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(kbqttest::Keys::ChooseTab(w.bar, 1)), "for the key Tab sent to");
    EXPECT_EQ(w.bar->currentIndex(), 0);
}

}  // namespace
