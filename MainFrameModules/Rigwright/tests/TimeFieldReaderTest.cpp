// What a screen reader is sent as the keyboard goes into Time Settings' date
// and time fields, on a display and an accessibility bus of the program's
// own, past the filter the client's launcher puts in place: the field's
// focus, and no text selection of its inner line edit, which gives a
// reader no text (Orca drew a braille line for it before the focus, as long
// as the focus itself takes). The field keeps its first part selected
// however it is entered, a reader reads that selection from the field, and
// digits typed fill it from the start. (The program's display and bus are
// started by the main hook in FireWallReaderTest.cpp, of the same program.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QDateEdit>
#include <QTimeEdit>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "AlarmPageFixture.h"
#include "Bellwork/CFloatDialog.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "KBGui/KBReaderEvents.h"
#include "kbqttest/Keys.h"
#include "kbtest/QtWait.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

constexpr int64_t kDevice = 24;

// What the process hands on towards the reader's bridge: recorded under the
// launcher's filter, which the case puts in place over it.
class PassedOn {
public:
    struct Event {
        const QObject* object;
        QAccessible::Event type;
        bool hasText;  // the object gives a reader text to ask
    };
    PassedOn() {
        s_self = this;
        m_previous = QAccessible::installUpdateHandler(&Take);
        KBGUI::SkipUnreachableReaderEvents();
    }
    ~PassedOn() {
        QAccessible::installUpdateHandler(m_previous);
        s_self = nullptr;
    }
    std::vector<Event> events;

    int Count(const QObject* object, QAccessible::Event type) const {
        int count = 0;
        for (const Event& event : events) count += event.object == object && event.type == type;
        return count;
    }
    // Text selections of objects that give a reader no text.
    std::string UnreadableSelections() const {
        std::string told;
        for (const Event& event : events) {
            if (event.type != QAccessible::TextSelectionChanged || event.hasText) continue;
            told += std::string(event.object->metaObject()->className()) + " '" +
                    event.object->objectName().toStdString() + "' ";
        }
        return told;
    }

private:
    static void Take(QAccessibleEvent* event) {
        if (s_self == nullptr) return;
        QAccessibleInterface* told = event->accessibleInterface();
        s_self->events.push_back(
            {event->object(), event->type(), told != nullptr && told->textInterface() != nullptr});
    }
    static PassedOn* s_self;
    QAccessible::UpdateHandler m_previous = nullptr;
};
PassedOn* PassedOn::s_self = nullptr;

// The selected text of a field, as a reader asks the field for it.
QString SelectionAsRead(QWidget* field) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(field)->textInterface();
    if (text == nullptr || text->selectionCount() != 1) return QString();
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    return text->text(start, end);
}

class TimeFieldReaderTest : public HeaderPageTest {};

// Tab into the date field, Tab into the time field, Tab out to the next
// control and Shift+Tab back into the time field, then Shift+Tab twice back
// into the date field: each key tells the field's focus and no selection of
// its inner line edit; the year and the hours are selected as they come;
// 080000 typed into the time field entered by Shift+Tab gives 08:00:00.
TEST_F(TimeFieldReaderTest, ATabIntoTheDateOrTimeFieldTellsItsFocusAndNoSelectionOfItsTextlessPart) {
    ASSERT_TRUE(kbtest::WaitTurningEventLoop([] { return QAccessible::isActive(); }, 15000))
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    Show(kDevice);
    auto* page = Header()->findChild<CDeviceTimeSetup*>();
    ASSERT_NE(page, nullptr);
    RunPage(page, page->GetFloatDialog(), "btnTimeSetup", [&] {
        QWidget* panel = page->GetFloatDialog();
        auto* zone = panel->findChild<QWidget*>("cmbTimeZone");
        auto* date = panel->findChild<QDateEdit*>("dateEdtSys");
        auto* time = panel->findChild<QTimeEdit*>("timeEdtSys");
        ASSERT_TRUE(zone != nullptr && date != nullptr && time != nullptr);
        ASSERT_TRUE(kbtest::WaitTurningEventLoop([&] { return !Waiting() && date->isEnabled(); }, 15000));
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        const QString year = QString::number(date->date().year());
        ASSERT_TRUE(kbqttest::Keys::TabTo(zone));
        QWidget* afterTime = kbqttest::Keys::NextTabStop(time);
        ASSERT_NE(afterTime, nullptr);

        struct Step {
            const char* what;
            Qt::Key key;
            QWidget* lands;
        };
        const std::vector<Step> steps = {
            {"Tab into the date field", Qt::Key_Tab, date},
            {"Tab into the time field", Qt::Key_Tab, time},
            {"Tab out of the time field", Qt::Key_Tab, afterTime},
            {"Shift+Tab into the time field", Qt::Key_Backtab, time},
            {"Shift+Tab into the date field", Qt::Key_Backtab, date},
        };
        PassedOn told;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            told.events.clear();
            kbqttest::Keys::Press(step.key);
            ASSERT_EQ(QApplication::focusWidget(), step.lands);
            EXPECT_EQ(told.Count(step.lands, QAccessible::Focus), 1);
            EXPECT_EQ(told.UnreadableSelections(), "");
            if (step.lands == date) {
                EXPECT_EQ(SelectionAsRead(date).toStdString(), year.toStdString());
            }
            if (step.lands == time) {
                EXPECT_EQ(SelectionAsRead(time).toStdString(),
                          time->time().toString(QStringLiteral("hh")).toStdString());
            }
            if (step.lands == time && step.key == Qt::Key_Backtab) {
                for (const Qt::Key digit : {Qt::Key_0, Qt::Key_8, Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_0})
                    kbqttest::Keys::Press(digit);
                EXPECT_EQ(time->time().toString(QStringLiteral("hh:mm:ss")).toStdString(), "08:00:00");
            }
        }
    });
}

// The device clock ticks while the panel shows it, and after Escape in the
// time field has closed the panel nothing of the page runs: no timer of it is active and
// the process tells a reader of no text or value change over three of the
// clock's periods.
TEST_F(TimeFieldReaderTest, AClosedPanelsClockNeitherTicksNorTellsAReader) {
    ASSERT_TRUE(kbtest::WaitTurningEventLoop([] { return QAccessible::isActive(); }, 15000))
        << "Qt's accessibility bridge did not find the program's accessibility bus";
    Show(kDevice);
    auto* page = Header()->findChild<CDeviceTimeSetup*>();
    ASSERT_NE(page, nullptr);
    PassedOn told;
    RunPage(page, page->GetFloatDialog(), "btnTimeSetup", [&] {
        QWidget* panel = page->GetFloatDialog();
        auto* time = panel->findChild<QTimeEdit*>("timeEdtSys");
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(kbtest::WaitTurningEventLoop([&] { return !Waiting() && time->isEnabled(); }, 15000))
            << "the device's time was not read";
        const QTime first = time->time();
        EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return time->time() != first; }, 15000))
            << "the shown device clock did not tick";
        // Escape from the time field: its focus leaves as the panel hides.
        ASSERT_TRUE(kbqttest::Keys::TabTo(time));
        kbqttest::Keys::Press(Qt::Key_Escape);
        EXPECT_FALSE(panel->isVisible());
    });
    ASSERT_FALSE(page->GetFloatDialog()->isVisible());
    QApplication::processEvents();
    told.events.clear();
    QTest::qWait(3000);
    std::string running;
    for (const QTimer* timer : page->findChildren<QTimer*>()) {
        if (timer->isActive()) running += timer->metaObject()->className() + std::string(" ");
    }
    EXPECT_EQ(running, "");
    for (const PassedOn::Event& event : told.events) {
        const QAccessible::Event ticks[] = {QAccessible::TextInserted, QAccessible::TextRemoved,
                                            QAccessible::TextUpdated,  QAccessible::TextCaretMoved,
                                            QAccessible::ValueChanged, QAccessible::TextSelectionChanged};
        if (std::find(std::begin(ticks), std::end(ticks), event.type) == std::end(ticks)) continue;
        ADD_FAILURE() << "told " << event.type << " of " << event.object->metaObject()->className() << " '"
                      << event.object->objectName().toStdString() << "'";
    }
}

}  // namespace
