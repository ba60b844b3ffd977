// What a screen reader is sent of a window before and after it is made,
// where a reader finds the program (a display and an accessibility bus of
// its own): a dialog's controls named, filled in and ticked as it is built
// send nothing; once it has shown, hidden again or not, each change is
// sent as before. Widgets a page hides for good are one hidden object to a
// reader.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "KBGui/KBReaderEvents.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/Wait.h"

namespace {

// The events handed on past the filter: the update handler it found.
std::vector<std::pair<const QObject*, QAccessible::Event>>* g_heard = nullptr;

void Take(QAccessibleEvent* event) {
    if (g_heard != nullptr) g_heard->emplace_back(event->object(), event->type());
}

int Heard(const QObject* object, QAccessible::Event type) {
    int count = 0;
    for (const auto& heard : *g_heard) count += heard.first == object && heard.second == type;
    return count;
}

int HeardOf(const QWidget* window) {
    int count = 0;
    for (const auto& heard : *g_heard) {
        const QObject* object = heard.first;
        while (object != nullptr && object != window) object = object->parent();
        count += object == window;
    }
    return count;
}

// The events handed on past the update handler in place (with filtered,
// past the filter put in place over it), heard while the object lives,
// once Qt's bridge has found the program's accessibility bus.
class Listening {
public:
    explicit Listening(bool filtered) {
        g_heard = &heard;
        QAccessible::installUpdateHandler(&Take);
        if (filtered) KBGUI::SkipUnreachableReaderEvents();
    }
    ~Listening() {
        QAccessible::installUpdateHandler(nullptr);
        g_heard = nullptr;
    }
    static bool BridgeFound() {
        return kbtest::WaitUntil([] { return QAccessible::isActive(); }, 15000, [] { QTest::qWait(20); });
    }
    std::vector<std::pair<const QObject*, QAccessible::Event>> heard;
};

TEST(KBReaderEvents, AWindowNotYetMadeSendsAReaderNothingAndAMadeOneAll) {
    ASSERT_TRUE(Listening::BridgeFound())
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    Listening listening(true);
    std::vector<std::pair<const QObject*, QAccessible::Event>>& heard = listening.heard;
    KBGUI::SkipUnreachableReaderEvents();  // in place already: nothing changes
    {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* person = new QLineEdit(&dialog);
        auto* tick = new QCheckBox(QStringLiteral("Handled"), &dialog);
        layout->addWidget(person);
        layout->addWidget(tick);
        // Built as a dialog opened by a key is: named, filled in, ticked.
        person->setAccessibleName(QStringLiteral("Handling Person:"));
        person->setText(QStringLiteral("admin"));
        person->selectAll();
        tick->setChecked(true);
        dialog.setAccessibleDescription(QStringLiteral("An alarm's handling"));
        EXPECT_FALSE(KBGUI::ReaderCanReach(person));
        EXPECT_EQ(HeardOf(&dialog), 0) << "events of a dialog no reader can reach yet";

        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(KBGUI::ReaderCanReach(person));
        EXPECT_GT(Heard(&dialog, QAccessible::ObjectShow), 0) << "the dialog's showing";
        heard.clear();
        person->setAccessibleName(QStringLiteral("Handled by"));
        tick->setChecked(false);
        EXPECT_EQ(Heard(person, QAccessible::NameChanged), 1);
        EXPECT_EQ(Heard(tick, QAccessible::StateChanged), 1);

        // Hidden, the window is still made: a reader may hold its objects.
        dialog.hide();
        heard.clear();
        person->setAccessibleName(QStringLiteral("Handling Person:"));
        EXPECT_TRUE(KBGUI::ReaderCanReach(person));
        EXPECT_EQ(Heard(person, QAccessible::NameChanged), 1);
    }
    // An object that is no widget (an item of a view, say) is always told.
    EXPECT_TRUE(KBGUI::ReaderCanReach(nullptr));
    QObject plain;
    EXPECT_TRUE(KBGUI::ReaderCanReach(&plain));
}

// A change run through TellReaderAfterThisEvent: what it tells of widgets
// as a whole (shown, hidden, renamed, ticked) waits until the event loop is
// back, then goes on in its order, but for a widget gone meanwhile; a focus
// goes on at once, and a change run within the first joins it.
TEST(KBReaderEvents, AChangeToldAfterTheEventTellsTheFocusFirst) {
    ASSERT_TRUE(Listening::BridgeFound())
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    Listening listening(false);
    std::vector<std::pair<const QObject*, QAccessible::Event>>& heard = listening.heard;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* person = new QLineEdit(&dialog);
    auto* tick = new QCheckBox(QStringLiteral("Handled"), &dialog);
    auto* going = new QCheckBox(QStringLiteral("Gone"), &dialog);
    layout->addWidget(person);
    layout->addWidget(tick);
    layout->addWidget(going);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    heard.clear();
    KBGUI::TellReaderAfterThisEvent([&] {
        tick->hide();
        person->setAccessibleName(QStringLiteral("Handled by"));
        KBGUI::TellReaderAfterThisEvent([&] { going->setChecked(true); });
        delete going;
        QAccessibleEvent focus(person, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    });
    const std::vector<std::pair<const QObject*, QAccessible::Event>> atOnce = heard;
    ASSERT_TRUE(kbtest::WaitUntil([&] { return Heard(person, QAccessible::NameChanged) > 0; }, 5000,
                                  [] { QCoreApplication::processEvents(); }));
    EXPECT_EQ(Heard(person, QAccessible::Focus), 1);
    EXPECT_EQ(Heard(tick, QAccessible::ObjectHide), 1);
    EXPECT_EQ(Heard(tick, QAccessible::StateChanged) + Heard(going, QAccessible::StateChanged), 0)
        << "nothing of a widget gone";
    // The focus first; then the hiding and the name, in their order.
    ASSERT_FALSE(atOnce.empty());
    EXPECT_EQ(atOnce.front().second, QAccessible::Focus);
    for (const auto& told : atOnce)
        EXPECT_FALSE(told.second == QAccessible::ObjectHide || told.second == QAccessible::NameChanged);
    std::vector<QAccessible::Event> later;
    for (size_t i = atOnce.size(); i < heard.size(); ++i)
        if (heard[i].first == tick || heard[i].first == person) later.push_back(heard[i].second);
    EXPECT_EQ(later, (std::vector<QAccessible::Event>{QAccessible::ObjectHide, QAccessible::NameChanged}));
    // Once handed on, a change is told at once again.
    heard.clear();
    person->setAccessibleName(QStringLiteral("Handling Person:"));
    EXPECT_EQ(Heard(person, QAccessible::NameChanged), 1);
}

// A text selection of an object that gives a reader no text goes nowhere:
// a date field's inner line edit selects the field's text three times as
// Tab enters it, and once more as Shift+Tab leaves it; the field's own
// selection, which a reader asks it for, and a line edit's selection,
// which a reader can read, are as before.
TEST(KBReaderEvents, ASelectionOfAPartThatGivesAReaderNoTextGoesNowhere) {
    ASSERT_TRUE(Listening::BridgeFound())
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    Listening listening(true);
    std::vector<std::pair<const QObject*, QAccessible::Event>>& heard = listening.heard;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* person = new QLineEdit(QStringLiteral("admin"), &dialog);
    auto* date = new QDateEdit(QDate(2026, 12, 17), &dialog);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    layout->addWidget(person);
    layout->addWidget(date);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    person->setFocus(Qt::OtherFocusReason);
    auto* inner = date->findChild<QLineEdit*>();
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(QAccessible::queryAccessibleInterface(inner)->textInterface(), nullptr)
        << "Qt now gives a reader the inner line edit's text";
    heard.clear();
    QTest::keyClick(person, Qt::Key_Tab);
    ASSERT_TRUE(date->hasFocus());
    EXPECT_EQ(Heard(inner, QAccessible::TextSelectionChanged), 0);
    EXPECT_EQ(Heard(date, QAccessible::Focus), 1);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(date)->textInterface();
    ASSERT_NE(text, nullptr);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end).toStdString(), "2026");
    heard.clear();
    QTest::keyClick(date, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(person->hasFocus());
    EXPECT_EQ(Heard(inner, QAccessible::TextSelectionChanged), 0);
    EXPECT_GT(Heard(person, QAccessible::TextSelectionChanged), 0) << "the line edit's text selected";
}

// The first Tab into a line edit that never had a text: Qt places its
// caret as the field takes the keyboard, before it tells the focus, and a
// reader (Orca) takes that move for the focus and then speaks nothing of
// the field. Past the filter the focus comes first; the caret moves of
// typing after it go on as before.
TEST(KBReaderEvents, TheFirstTabIntoAnEmptyFieldTellsItsFocusBeforeAnyCaretMove) {
    ASSERT_TRUE(Listening::BridgeFound())
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "past the filter" : "Qt alone");
        Listening listening(filtered);
        std::vector<std::pair<const QObject*, QAccessible::Event>>& heard = listening.heard;
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* box = new QCheckBox(QStringLiteral("Loop"), &dialog);
        auto* search = new QLineEdit(&dialog);
        search->setAccessibleName(QStringLiteral("Search text"));
        layout->addWidget(box);
        layout->addWidget(search);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        box->setFocus(Qt::OtherFocusReason);
        heard.clear();
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_TRUE(search->hasFocus());
        std::vector<QAccessible::Event> told;
        for (const auto& event : heard)
            if (event.first == search) told.push_back(event.second);
        const auto at = [&told](QAccessible::Event type) {
            return std::find(told.begin(), told.end(), type) - told.begin();
        };
        const auto caret = at(QAccessible::TextCaretMoved);
        const auto focus = at(QAccessible::Focus);
        ASSERT_LT(focus, static_cast<std::ptrdiff_t>(told.size())) << "no focus told";
        if (!filtered) {
            // What the filter is for: Qt tells the caret first.
            EXPECT_LT(caret, focus) << "Qt now tells the focus first";
            continue;
        }
        EXPECT_GT(caret, focus) << "a caret move told before the focus";
        EXPECT_EQ(Heard(search, QAccessible::Focus), 1);
        heard.clear();
        QTest::keyClicks(search, QStringLiteral("ab"));
        EXPECT_GT(Heard(search, QAccessible::TextCaretMoved), 0) << "typing's caret moves went nowhere";
    }
}

// A page's widgets hidden for good: one hidden child of the page where each
// was a child a reader asked after; each still found by its name under the
// page, hidden, out of its layout; the shown ones as they were. Again with
// more: the same hidden child takes them.
TEST(KBReaderEvents, WidgetsHiddenForGoodAreOneHiddenObjectToAReader) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    const QStringList names{"shownLabel", "offeredNot1", "offeredNot2", "offeredNot3", "shownBox"};
    for (const QString& name : names) {
        auto* label = new QLabel(name);
        label->setObjectName(name);
        column->addWidget(label);
    }
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&page);
    ASSERT_EQ(reader->childCount(), 5);

    auto* one = page.findChild<QLabel*>("offeredNot1");
    auto* two = page.findChild<QLabel*>("offeredNot2");
    auto* three = page.findChild<QLabel*>("offeredNot3");
    KBGUI::HideForGood(&page, {one, two});
    KBGUI::HideForGood(&page, {three, nullptr});
    QStringList children;
    for (int i = 0; i < reader->childCount(); ++i) {
        QAccessibleInterface* child = reader->child(i);
        children << child->object()->objectName() + (child->state().invisible ? " (hidden)" : "");
    }
    EXPECT_EQ(children.join(", ").toStdString(), "shownLabel, shownBox, hiddenForGood (hidden)");
    for (QLabel* hidden : {one, two, three}) {
        EXPECT_EQ(page.findChild<QLabel*>(hidden->objectName()), hidden);
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_EQ(column->indexOf(hidden), -1);
    }
    EXPECT_EQ(column->count(), 2);
    EXPECT_TRUE(page.findChild<QLabel*>("shownBox")->isVisible());
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
