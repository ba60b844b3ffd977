// What a screen reader is sent while the alarm centre works: the
// accessibility events that Qt hands a reader's bridge, counted by type with
// the test as the only reader (the program runs on a display and an
// accessibility bus of its own). Opening the handling dialog and alarms
// arriving at the page, in each skin, stay within what their shown controls
// need: a reader that must take hundreds of events for controls nobody sees
// falls seconds behind and speaks the dialog late. The counts are printed for
// the record.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QRegularExpression>
#include <QTest>

#include <iostream>
#include <functional>
#include <map>
#include <string>

#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventListsView.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"
#include "AlarmCenter/AlarmClock.h"
#include "AlertdeckFixture.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Bellwork/CCheckComboBox.h"
#include "Bellwork/Testing.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"
#include "Bellwork/CFloatDialog.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBReaderEvents.h"
#include "Groundwork/Testing.h"
#include "KBGui/Testing.h"
#include "ListProbe.h"
#include "TestHost.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/ReaderWords.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/Child.h"

namespace {

const char* const kSkins[] = {"White", "DustyBlue"};

QString EventName(QAccessible::Event type) {
    switch (type) {
        case QAccessible::NameChanged:
            return QStringLiteral("NameChanged");
        case QAccessible::DescriptionChanged:
            return QStringLiteral("DescriptionChanged");
        case QAccessible::Focus:
            return QStringLiteral("Focus");
        case QAccessible::StateChanged:
            return QStringLiteral("StateChanged");
        case QAccessible::ObjectShow:
            return QStringLiteral("ObjectShow");
        case QAccessible::ObjectHide:
            return QStringLiteral("ObjectHide");
        case QAccessible::ObjectCreated:
            return QStringLiteral("ObjectCreated");
        case QAccessible::ObjectDestroyed:
            return QStringLiteral("ObjectDestroyed");
        case QAccessible::ObjectReorder:
            return QStringLiteral("ObjectReorder");
        case QAccessible::LocationChanged:
            return QStringLiteral("LocationChanged");
        case QAccessible::ValueChanged:
            return QStringLiteral("ValueChanged");
        case QAccessible::TextUpdated:
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            return QStringLiteral("Text");
        case QAccessible::Selection:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
            return QStringLiteral("Selection");
        default:
            return QStringLiteral("0x%1").arg(static_cast<int>(type), 0, 16);
    }
}

// The events Qt hands a reader's bridge while the counter lives, by type and
// by the object that sent them (its object name, else its class); they go
// to the counter in the bridge's place.
class ReaderEvents {
public:
    ReaderEvents() {
        s_current = this;
        QAccessible::installUpdateHandler(&Take);
    }
    ~ReaderEvents() {
        QAccessible::installUpdateHandler(nullptr);
        s_current = nullptr;
    }
    void Reset() {
        m_byType.clear();
        m_bySource.clear();
        m_ticks.clear();
        m_names.clear();
        m_namesToldAgain = 0;
        m_total = 0;
    }
    // The checked states of list rows a reader was told of, with the row's
    // name: "name: checked" or "name: unchecked".
    QStringList Ticks() const { return m_ticks; }
    int Total() const { return m_total; }
    // Name changes told of an object whose name is the one told last.
    int NamesToldAgain() const { return m_namesToldAgain; }
    int Of(QAccessible::Event type) const { return m_byType.value(EventName(type)); }
    // "total N: NameChanged a, ObjectShow b, ...; most from: source (n), ..."
    std::string Table() const {
        QStringList types;
        for (auto it = m_byType.cbegin(); it != m_byType.cend(); ++it)
            types << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        std::multimap<int, QString, std::greater<int>> sources;
        for (auto it = m_bySource.cbegin(); it != m_bySource.cend(); ++it)
            sources.emplace(it.value(), it.key());
        QStringList most;
        for (const auto& source : sources) {
            if (most.size() == 4) break;
            most << QStringLiteral("%1 (%2)").arg(source.second).arg(source.first);
        }
        return QStringLiteral("total %1: %2; most from: %3")
            .arg(m_total)
            .arg(types.join(QStringLiteral(", ")), most.join(QStringLiteral(", ")))
            .toStdString();
    }

private:
    static void Take(QAccessibleEvent* event) {
        if (s_current == nullptr) return;
        ++s_current->m_total;
        ++s_current->m_byType[EventName(event->type())];
        QObject* object = event->object();
        const QString source =
            object == nullptr
                ? QStringLiteral("(item)")
                : (object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                  : object->objectName());
        ++s_current->m_bySource[EventName(event->type()) + QLatin1Char(' ') + source];
        if (event->type() == QAccessible::NameChanged && object != nullptr) {
            QAccessibleInterface* face = event->accessibleInterface();
            const QString name = face != nullptr ? face->text(QAccessible::Name) : QString();
            const auto told = s_current->m_names.constFind(object);
            if (told != s_current->m_names.cend() && *told == name) ++s_current->m_namesToldAgain;
            s_current->m_names.insert(object, name);
        }
        if (event->type() != QAccessible::StateChanged ||
            !static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked)
            return;
        QAccessibleInterface* face = event->accessibleInterface();
        if (face == nullptr || face->role() != QAccessible::ListItem) return;
        s_current->m_ticks << QStringLiteral("%1: %2").arg(
            face->text(QAccessible::Name),
            face->state().checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    }

    static ReaderEvents* s_current;
    QMap<QString, int> m_byType;
    QMap<QString, int> m_bySource;
    QStringList m_ticks;
    // The name told last, by object.
    QHash<QObject*, QString> m_names;
    int m_namesToldAgain = 0;
    int m_total = 0;
};

ReaderEvents* ReaderEvents::s_current = nullptr;

// An unhandled event of a camera of the test site.
AlarmEventHandleInfo Unhandled() {
    AlarmEventHandleInfo info;
    info.event = AlertdeckTest::Event(1080, 1, 0, QDateTime::currentSecsSinceEpoch());
    return info;
}

// Turns the event loop until it has nothing more to do right now.
void Settle() {
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

class ReaderEventsTest : public AlertdeckTest::SitePageTest {
protected:
    void SetUp() override {
        SitePageTest::SetUp();
        // Qt sends events only while a reader's bridge is on: its bus found.
        ASSERT_TRUE(AlertdeckTest::WaitFor([] { return QAccessible::isActive(); }, 15000))
            << "Qt's accessibility bridge did not find the program's accessibility bus";
    }
};

// The alarm centre's page bound to the test site, shown at a screen's size.
struct ShownCentre {
    AlertdeckTest::BoundHost bound;
    Alertdeck::QAlarmEventMainWnd page;
    bool Shown() {
        page.InitLogic(&bound.registry);
        page.resize(1280, 800);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page)) return false;
        Settle();
        return true;
    }
};

// The dialog, from its making to its show (as Enter on a row opens it),
// sends a reader what its shown controls need: its live picture has one
// pane, whose tool buttons are made once (none for the panes it never
// shows), and no control is named twice.
TEST_F(ReaderEventsTest, OpeningTheHandlingDialogSendsAReaderWhatItsShownControlsNeed) {
    for (const char* skin : kSkins) {
        KBGUI::SetSkinVersion(skin);
        ShownCentre centre;
        ASSERT_TRUE(centre.Shown()) << skin;
        ReaderEvents events;
        Alertdeck::HandleAlarmEventDlg dialog(&centre.page);
        dialog.InitUpdateRemarks(Unhandled(), "guard", 2);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << skin;
        Settle();
        std::cout << "handling dialog opening, " << skin << ": " << events.Table() << std::endl;
        int shown = 0;
        for (QWidget* widget : dialog.findChildren<QWidget*>()) shown += widget->isVisible();
        // Each shown widget may be shown and named once, with a few events
        // of the dialog and its fields.
        EXPECT_LE(events.Total(), 2 * shown + 20) << skin << ": " << shown << " shown, " << events.Table();
        EXPECT_EQ(events.NamesToldAgain(), 0) << skin << ": " << events.Table();
        const QList<QPushButton*> tools = dialog.findChild<QRealPlayCtrl*>()->findChildren<QPushButton*>(
            QRegularExpression(QStringLiteral("^btnTool")));
        EXPECT_LE(tools.size(), 7) << skin << ": tool buttons of panes that are never shown";
        dialog.hide();
    }
}

// Alarms arriving at the page on show, as the alarm manager delivers them
// and the real-time list's paging tick shows them, each send a reader a
// handful of events: the list's new page and the counts, not a name set
// again on a control whose name stays.
TEST_F(ReaderEventsTest, AlarmsArrivingSendAReaderAHandfulOfEventsEach) {
    constexpr int kAlarms = 10;
    Alertdeck::ListPeriods().pagingMs = 20;
    for (const char* skin : kSkins) {
        KBGUI::SetSkinVersion(skin);
        ShownCentre centre;
        ASSERT_TRUE(centre.Shown()) << skin;
        auto* view = centre.page.findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
        ASSERT_NE(view, nullptr);
        ReaderEvents events;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < kAlarms; ++i) {
            const AlarmEvent alarm = AlertdeckTest::Event(1, 3, 0, now + i);
            Groundwork::Testing::InjectAlarmEvent(alarm, false, true);
            ASSERT_TRUE(Groundwork::Testing::WaitForAlarmEvents()) << skin;
            // Shown at the top of the list.
            ASSERT_TRUE(AlertdeckTest::WaitFor([&] {
                const QList<QGraphicsItem*> items = view->GetGraphicsItems();
                return !items.isEmpty() &&
                       view->GetVariantItem(items.first()).value<AlarmEventHandleInfo>().event.eventTime ==
                           alarm.eventTime;
            })) << skin;
            Settle();
        }
        std::cout << "AlarmCenter, " << kAlarms << " alarms arriving, " << skin << ": " << events.Table()
                  << std::endl;
        EXPECT_LE(events.Total(), 10 * kAlarms) << skin << ": " << events.Table();
    }
}

// What a reader is given of a line it reads: "role|name|" of the event's
// source and the list's number of items, for a focus event.
QRegularExpression FocusOn(const QString& role, const QString& words) {
    return QRegularExpression(QStringLiteral("^focus:\\|0\\|") + QRegularExpression::escape(role) +
                              QStringLiteral("\\|[^|]*") + QRegularExpression::escape(words) +
                              QStringLiteral("[^|]*\\|"));
}

// The window active and the widget with the keyboard.
bool Focused(QWidget* widget) {
    widget->window()->activateWindow();
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::TabFocusReason);
    return AlertdeckTest::WaitFor([widget] { return widget->hasFocus(); });
}

// A key pressed where the keyboard is: with a reader's bus Qt's bridge hands
// it on a turn of the event loop later; done tells when it has been taken.
bool Press(Qt::Key key, const std::function<bool()>& done) {
    QTest::keyClick(QApplication::focusWidget(), key);
    return AlertdeckTest::WaitFor(done);
}

// The list in batch mode with three alarms of now on, shown, its window
// active.
bool ShownInBatchMode(AlertdeckTest::ListProbe& list, qint64 now) {
    list.resize(600, 800);
    for (int i = 0; i < 3; ++i) list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, i, now + i));
    list.OnBtnBatchHandleClick();
    list.Tick();
    list.show();
    if (!QTest::qWaitForWindowExposed(&list)) return false;
    QApplication::setActiveWindow(&list);
    return true;
}

QString TimeText(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The real-time list holds its alarms on pages of 18: a reader reads the
// whole list (Orca's "List with 40 items"), and Home, End, the arrows and
// Page Down go through it, past the page's ends, each row told a reader as
// the focus; a handled alarm reads "Handled".
TEST_F(ReaderEventsTest, TheAlarmListIsReadWholeAndHomeAndEndGoThroughIt) {
    Alertdeck::ListPeriods().pagingMs = 20;
    ShownCentre centre;
    ASSERT_TRUE(centre.Shown());
    auto* list = centre.page.findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
    auto* view = centre.page.findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    ASSERT_NE(view, nullptr);
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 200;
    for (int i = 0; i < 40; ++i) list->AddAlarmEventInfoItem(AlertdeckTest::Event(1, 3, 0, base + i));
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] {
        const QList<QGraphicsItem*> items = view->GetGraphicsItems();
        return items.size() == 18 &&
               view->GetVariantItem(items.first()).value<AlarmEventHandleInfo>().event.eventTime == base + 39;
    }));
    Settle();
    ASSERT_TRUE(Focused(centre.page.findChild<QWidget*>("btnBatchHandle")));
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(Focused(view));
    QStringList told;
    EXPECT_TRUE(reader.WaitFor(FocusOn("list item", TimeText(base + 39)), 15000, &told))
        << told.join("\n").toStdString();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.last().contains("|40|")) << told.last().toStdString();
    const struct {
        Qt::Key key;
        qint64 time;
    } moves[] = {
        {Qt::Key_End, base + 0}, {Qt::Key_Up, base + 1}, {Qt::Key_Home, base + 39}, {Qt::Key_PageDown, -1}};
    const auto currentTime = [view] {
        QGraphicsItem* current = view->CurrentItem();
        return current == nullptr
                   ? qint64(-1)
                   : view->GetVariantItem(current).value<AlarmEventHandleInfo>().event.eventTime;
    };
    for (const auto& move : moves) {
        told.clear();
        const qint64 before = currentTime();
        ASSERT_TRUE(Press(move.key, [&] { return currentTime() != before; })) << move.key;
        if (move.time < 0) continue;
        EXPECT_TRUE(reader.WaitFor(FocusOn("list item", TimeText(move.time)), 15000, &told))
            << move.key << ": " << told.join("\n").toStdString();
        EXPECT_TRUE(!told.isEmpty() && told.last().contains("|40|")) << told.join("\n").toStdString();
    }
    // Down past the page's last row goes on to the next page's first.
    ASSERT_TRUE(Press(Qt::Key_Home, [&] { return currentTime() == base + 39; }));
    for (int down = 1; down <= 18; ++down)
        ASSERT_TRUE(Press(Qt::Key_Down, [&] { return currentTime() == base + 39 - down; })) << down;
    told.clear();
    EXPECT_TRUE(reader.WaitFor(FocusOn("list item", TimeText(base + 39 - 18)), 15000, &told))
        << told.join("\n").toStdString();

    // A handled alarm says so.
    AlarmEventHandleInfo handled = view->GetVariantItem(view->CurrentItem()).value<AlarmEventHandleInfo>();
    handled.dealState = 2;
    list->OnAlarmStatusChanged({handled});
    ASSERT_TRUE(Press(Qt::Key_Up, [&] { return currentTime() == base + 39 - 17; }));
    ASSERT_TRUE(Press(Qt::Key_Down, [&] { return currentTime() == base + 39 - 18; }));
    told.clear();
    EXPECT_TRUE(reader.WaitFor(FocusOn("list item", TimeText(base + 39 - 18)), 15000, &told));
    EXPECT_TRUE(!told.isEmpty() && told.last().contains(", Handled|")) << told.join("\n").toStdString();
}

// In the real-time list's batch mode, Space ticks the current row and ticks
// it off again: a reader hears it as a check box is heard (the row's box
// takes a reader's focus, checked, then its state changes), the list keeps
// the tick; "All" with some rows ticked is read partly checked.
TEST_F(ReaderEventsTest, ATickBySpaceIsHeardAsACheckBoxAndAPartlyTickedAllPartlyChecked) {
    AlertdeckTest::BoundHost bound;
    AlertdeckTest::ListProbe list;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(ShownInBatchMode(list, now));
    Groundwork::CustomItemViewWidget* view = list.View();
    ASSERT_EQ(view->GetGraphicsItems().size(), 3);
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(Focused(view));
    ASSERT_TRUE(
        Press(Qt::Key_Down, [view] { return view->CurrentItem() == view->GetGraphicsItems().at(1); }));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view)->child(1);
    ASSERT_NE(row, nullptr);
    const QString name = row->text(QAccessible::Name);
    QStringList told;
    ASSERT_TRUE(reader.WaitFor(FocusOn("list item", name), 15000, &told)) << told.join("\n").toStdString();
    EXPECT_TRUE(Press(Qt::Key_Space, [&] { return list.Entries().at(1).checked; }));
    told.clear();
    EXPECT_TRUE(reader.WaitFor(FocusOn("check box", name), 15000, &told)) << told.join("\n").toStdString();
    EXPECT_TRUE(!told.isEmpty() && told.last().contains("|checked,")) << told.join("\n").toStdString();
    // The row is checkable (Qt 5's bridge hands a reader no checkable state;
    // a reader takes it from the role).
    QAccessibleInterface* ticked = QAccessible::queryAccessibleInterface(view)->child(1);
    ASSERT_NE(ticked, nullptr);
    EXPECT_TRUE(ticked->state().checkable && ticked->state().checked);
    EXPECT_TRUE(Press(Qt::Key_Space, [&] { return !list.Entries().at(1).checked; }));
    told.clear();
    EXPECT_TRUE(
        reader.WaitFor(QRegularExpression(QStringLiteral("^object:state-changed:checked\\|0\\|check box\\|") +
                                          QRegularExpression::escape(name)),
                       15000, &told))
        << told.join("\n").toStdString();
    // One row of three ticked: "All" reads partly checked.
    auto* all = list.findChild<QCheckBox*>("chkAll");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(Press(Qt::Key_Space, [all] { return all->checkState() == Qt::PartiallyChecked; }));
    ASSERT_TRUE(Focused(all));
    told.clear();
    EXPECT_TRUE(
        reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|check box\\|All\\|")), 15000, &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(!told.isEmpty() && told.last().contains("indeterminate") && !told.last().contains(",checked"))
        << told.join("\n").toStdString();
}

// In batch mode, with "All" ticked and the keyboard on it, an alarm that
// arrives unticked is heard on "All" as its state change, partly checked
// (the box is told checked no more, and told again with the keyboard on it,
// so that a reader that holds its states reads it anew); Space ticks it,
// and every alarm, again.
TEST_F(ReaderEventsTest, AnAlarmArrivingUntickedIsHeardOnAllAsItsStateChange) {
    AlertdeckTest::BoundHost bound;
    AlertdeckTest::ListProbe list;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(ShownInBatchMode(list, now));
    auto* all = list.findChild<QCheckBox*>("chkAll");
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(Focused(all));
    ASSERT_TRUE(Press(Qt::Key_Space, [all] { return all->checkState() == Qt::Checked; }));
    QStringList told;
    ASSERT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^object:state-changed:checked\\|1\\|check box\\|All\\|")), 15000,
        &told))
        << told.join("\n").toStdString();
    list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, 3, now + 3));
    list.Tick();
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    told.clear();
    EXPECT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^object:state-changed:checked\\|0\\|check box\\|All\\|")), 15000,
        &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^focus:\\|0\\|check box\\|All\\|[^|]*indeterminate")), 15000,
        &told))
        << told.join("\n").toStdString();
    ASSERT_TRUE(Press(Qt::Key_Space, [all] { return all->checkState() == Qt::Checked; }));
    told.clear();
    EXPECT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^object:state-changed:checked\\|1\\|check box\\|All\\|")), 15000,
        &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|check box\\|All\\|checked,")),
                               15000, &told))
        << told.join("\n").toStdString();
    for (const AlarmEventHandleInfo& e : list.Entries()) EXPECT_TRUE(e.checked);
}

// The handling dialog opened by Enter on an alarm, the client's filter of
// reader events in place as its launcher puts it: a reader is told the
// dialog first, then its handler field with the keyboard, whose name stays
// selected (typing replaces it) but whose selection is not told before
// the dialog (it was: Orca said "guard", "selected" before "Handle dialog").
TEST_F(ReaderEventsTest, TheHandlingDialogOpenedByEnterIsToldBeforeItsHandlerField) {
    Alertdeck::ListPeriods().pagingMs = 20;
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start(false, true));
    // After the listener's start, whose probe is a widget no reader can reach.
    KBGUI::SkipUnreachableReaderEvents();
    for (const char* skin : kSkins) {
        KBGUI::SetSkinVersion(skin);
        ShownCentre centre;
        ASSERT_TRUE(centre.Shown()) << skin;
        auto* view = centre.page.findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
        auto* list = centre.page.findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
        list->AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, 0, QDateTime::currentSecsSinceEpoch()));
        ASSERT_TRUE(AlertdeckTest::WaitFor([view] { return view->GetGraphicsItems().size() == 1; })) << skin;
        Settle();
        ASSERT_TRUE(Focused(view)) << skin;
        view->SetCurrentItem(view->GetGraphicsItems().first());
        Settle();
        reader.Take();
        QStringList told;
        bool answered = false;
        bool heard = false;
        QString handler;
        QString selected;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Alertdeck::HandleAlarmEventDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            answer.stop();
            auto* person = dialog->findChild<QLineEdit*>("edtHandlePerson");
            heard = reader.WaitFor(
                QRegularExpression(QStringLiteral("^focus:\\|0\\|text\\|Handling Person:")), 15000, &told);
            handler = person->text();
            selected = person->selectedText();
            answered = true;
            dialog->reject();
        });
        answer.start(20);
        // Qt's bridge hands the key on a turn of the event loop later.
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(AlertdeckTest::WaitFor(
            [&] { return answered && QApplication::activeModalWidget() == nullptr; }, 30000))
            << skin;
        EXPECT_TRUE(heard) << skin << ": " << told.join("\n").toStdString();
        EXPECT_FALSE(handler.isEmpty()) << skin;
        EXPECT_EQ(selected, handler) << skin;
        int dialogAt = -1;
        for (int i = 0; i < told.size() && dialogAt < 0; ++i)
            if (told.at(i).startsWith("object:state-changed:showing|1|dialog|Handle|")) dialogAt = i;
        EXPECT_GE(dialogAt, 0) << skin << ": " << told.join("\n").toStdString();
        for (int i = 0; i < told.size() - 1; ++i)
            EXPECT_FALSE(told.at(i).startsWith("object:text-selection-changed|") ||
                         told.at(i).startsWith("object:text-caret-moved|"))
                << skin << ": told before the field's focus: " << told.at(i).toStdString() << "\n"
                << told.join("\n").toStdString();
    }
}

// The alarm-type filter of a shown centre with two alarms' types listed,
// opened by Alt+Down with a reader listening, the keyboard on its first type
// (the list paging every 20 ms).
struct FilterOnAType {
    const bool fastPaging = [] {
        Alertdeck::ListPeriods().pagingMs = 20;
        return true;
    }();
    ShownCentre centre;
    kbqttest::ReaderWords reader;
    Groundwork::CustomItemViewWidget* view =
        centre.page.findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    Bellkit::CCheckComboBox* filter = centre.page.findChild<Bellkit::CCheckComboBox*>("cmbAlarmType");
    QAbstractItemView* items = filter->view();
    QString type;

    void Open() {
        ASSERT_TRUE(centre.Shown());
        auto* list = centre.page.findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        list->AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, 0, now));
        list->AddAlarmEventInfoItem(AlertdeckTest::Event(302, 1, 0, now + 1));
        ASSERT_TRUE(AlertdeckTest::WaitFor([this] { return view->GetGraphicsItems().size() == 2; }));
        ASSERT_TRUE(Focused(filter));
        ASSERT_TRUE(reader.Start());
        QTest::keyClick(filter, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(AlertdeckTest::WaitFor([this] { return items->isVisible(); }));
        ASSERT_TRUE(Press(Qt::Key_Down, [this] { return items->currentIndex().row() == 1; }));
        type = items->currentIndex().data().toString();
    }
};

// A type ticked or unticked by keys in the alarm-type filter's drop-down is
// heard as the item's state change; unticking "All" unticks every type and
// the list shows none.
TEST_F(ReaderEventsTest, ATypeTickedInTheFilterByKeysIsHeardAsItsStateChange) {
    FilterOnAType open;
    ASSERT_NO_FATAL_FAILURE(open.Open());
    Bellkit::CCheckComboBox* filter = open.filter;
    QAbstractItemView* items = open.items;
    QStringList told;
    ASSERT_TRUE(open.reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|check box\\|") +
                                                       QRegularExpression::escape(open.type)),
                                    15000, &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(Press(Qt::Key_Space, [filter] { return filter->GetAllCheckedData().size() == 2; }));
    told.clear();
    EXPECT_TRUE(open.reader.WaitFor(
        QRegularExpression(QStringLiteral("^object:state-changed:checked\\|0\\|check box\\|") +
                           QRegularExpression::escape(open.type) + "\\|"),
        15000, &told))
        << told.join("\n").toStdString();
    ASSERT_TRUE(Press(Qt::Key_Up, [items] { return items->currentIndex().row() == 0; }));
    EXPECT_TRUE(Press(Qt::Key_Space, [filter] { return filter->GetAllCheckedData().isEmpty(); }));
    told.clear();
    EXPECT_TRUE(open.reader.WaitFor(
        QRegularExpression(QStringLiteral("^object:state-changed:checked\\|0\\|check box\\|All\\|")), 15000,
        &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(AlertdeckTest::WaitFor([&open] { return open.view->GetGraphicsItems().isEmpty(); }));
    QTest::keyClick(items, Qt::Key_Escape);
}

// The live view's layout chosen by Space on a split button is heard as the
// button's state change, checked.
TEST_F(ReaderEventsTest, ALayoutChosenByKeysIsHeardAsItsButtonsStateChange) {
    ShownCentre centre;
    ASSERT_TRUE(centre.Shown());
    auto* four = centre.page.findChild<QAbstractButton*>("btnSplit4");
    auto* nine = centre.page.findChild<QAbstractButton*>("btnSplit9");
    ASSERT_TRUE(four != nullptr && nine != nullptr);
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    QAbstractButton* other = four->isChecked() ? nine : four;
    ASSERT_TRUE(Focused(other));
    const QString name = other->accessibleName();
    QStringList told;
    ASSERT_TRUE(reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|check box\\|") +
                                                  QRegularExpression::escape(name) + QStringLiteral("\\|")),
                               15000, &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(Press(Qt::Key_Space, [other] { return other->isChecked(); }));
    told.clear();
    EXPECT_TRUE(
        reader.WaitFor(QRegularExpression(QStringLiteral("^object:state-changed:checked\\|1\\|check box\\|") +
                                          QRegularExpression::escape(name) + QStringLiteral("\\|")),
                       15000, &told))
        << told.join("\n").toStdString();
}

// The box a reader is told of a control on the screen, "x,y,w,h", from a
// line of the listener.
QRect ToldBox(const QString& line) {
    const QStringList parts = line.section(QLatin1Char('|'), -1).split(QLatin1Char(','));
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
                             : QRect();
}

// The batch handling dialog, opened as its openers open it, tells a reader
// the box of its remark where the screen shows the remark; on a desktop
// with a window manager, which places the frameless dialog itself, too.
void BatchDialogTellsItsRemarkWhereTheScreenShowsIt() {
    ShownCentre centre;
    ASSERT_TRUE(centre.Shown());
    QList<AlarmEventHandleInfo> events{Unhandled()};
    Alertdeck::BatchHandleAlarmEventDlg dialog(&centre.page);
    dialog.InitUpdateRemarks("guard", events);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* person = dialog.findChild<QLineEdit*>("edtPerson");
    auto* remark = dialog.findChild<QLineEdit*>("edtRemark");
    ASSERT_TRUE(Focused(person));
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(Focused(remark));
    QStringList told;
    ASSERT_TRUE(reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|text\\|")), 15000, &told))
        << told.join("\n").toStdString();
    const QRect shown(kbqttest::WindowOnScreen(&dialog) + remark->mapTo(&dialog, QPoint(0, 0)),
                      remark->size());
    EXPECT_EQ(ToldBox(told.last()), shown) << told.last().toStdString();
}

TEST_F(ReaderEventsTest, TheBatchDialogTellsAReaderItsFieldsWhereTheScreenShowsThem) {
    BatchDialogTellsItsRemarkWhereTheScreenShowsIt();
}

TEST_F(ReaderEventsTest, TheBatchDialogTellsAReaderItsFieldsWhereTheScreenShowsThemUnderAWindowManager) {
    std::string why;
    const std::unique_ptr<kbtest::Child> windowManager = kbqttest::StartWindowManager(&why);
    if (windowManager == nullptr) GTEST_SKIP() << why;
    BatchDialogTellsItsRemarkWhereTheScreenShowsIt();
}

// The alarm centre in the main window, whose status line and reader's
// announcements the page's notifications and announcements reach, as the
// client wires them, on a display with a window manager (none: the test
// skips); shown, it lists six alarms of the test site, one a second from
// base on, its list paging every 20 ms.
struct CentreInMainWindow {
    std::string why;
    const std::unique_ptr<kbtest::Child> windowManager = kbqttest::StartWindowManager(&why);
    const bool fastPaging = [] {
        Alertdeck::ListPeriods().pagingMs = 20;
        return true;
    }();
    AlertdeckTest::BoundHost bound;
    QSingleMainDlg window{QStringLiteral("Wardex-Lite")};
    Alertdeck::QAlarmEventMainWnd* page = new Alertdeck::QAlarmEventMainWnd;
    Alertdeck::QAlarmEventListsView* list = page->findChild<Alertdeck::QAlarmEventListsView*>("wgtAlarmList");
    Groundwork::CustomItemViewWidget* view =
        page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    const qint64 base = QDateTime::currentSecsSinceEpoch() - 100;
    CentreInMainWindow() {
        page->InitLogic(&bound.registry);
        window.GetContainManager()->AddModulePage(MODULE_INDEX_ALARMCENTER, page, "AlarmCenter-MODULE",
                                                  QIcon());
        window.SetNotificationLifetime(600000);
        auto* notifier = KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance();
        QObject::connect(notifier, &KBGUI::KBMessageNotify::SignalNotification, &window,
                         &QSingleMainDlg::OnNotification);
        QObject::connect(notifier, &KBGUI::KBMessageNotify::SignalAnnouncement, &window,
                         &QSingleMainDlg::OnAnnouncement);
    }
    bool Shown() {
        window.resize(1500, 950);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return false;
        window.activateWindow();
        if (!AlertdeckTest::WaitFor([this] { return window.isActiveWindow(); }, 15000)) return false;
        Settle();
        for (int i = 0; i < 6; ++i)
            list->AddAlarmEventInfoItem(AlertdeckTest::StoredEvent(1, 3, i, base + i));
        if (!AlertdeckTest::WaitFor([this] { return view->GetGraphicsItems().size() == 6; })) return false;
        Settle();
        return true;
    }
};

// Answers the handling dialog by keys once it has the keyboard, as a person
// does: Shift+Tab to its result, Left to "Handled" where handled, Enter.
// (With a reader's bus, Qt's bridge hands the program each key a turn of
// the event loop later.)
class DialogAnswer {
public:
    DialogAnswer(bool handled, const std::string& row) {
        QObject::connect(&m_keys, &QTimer::timeout, [this, handled, row] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || !dialog->isActiveWindow() || QApplication::focusWidget() == nullptr)
                return;
            m_keys.stop();
            for (int key = 0; key < 8 && !qobject_cast<QRadioButton*>(QApplication::focusWidget()); ++key) {
                QWidget* from = QApplication::focusWidget();
                ASSERT_TRUE(Press(Qt::Key_Backtab, [from] { return QApplication::focusWidget() != from; }))
                    << row;
            }
            auto* result = dialog->findChild<QRadioButton*>("radioHandled");
            if (handled) {
                ASSERT_TRUE(Press(Qt::Key_Left, [result] { return result->isChecked(); })) << row;
            }
            EXPECT_EQ(result->isChecked(), handled) << row;
            m_confirmed = true;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        m_keys.start(20);
    }
    bool Confirmed() const { return m_confirmed; }

private:
    QTimer m_keys;
    bool m_confirmed = false;
};

// What a handling came to reaches a reader as the main window tells it, once
// the keyboard is back where it was before the handling dialog opened: a row
// handled reads as the list reads it now ("Handled" at its end), a batch
// handled says so with today's unhandled events left, and a confirmation
// that stores nothing says that. (A reader stops speaking as a window loses
// the keyboard, Orca as the dialog's does: words told while the dialog is
// still closing may be cut off.)
TEST_F(ReaderEventsTest, AHandlingsOutcomeIsToldOnceTheKeyboardIsBackInThePage) {
    CentreInMainWindow centre;
    if (centre.windowManager == nullptr) GTEST_SKIP() << centre.why;
    ASSERT_TRUE(centre.Shown());
    Groundwork::CustomItemViewWidget* view = centre.view;
    const auto unhandledRows = [view] {
        QList<QGraphicsItem*> rows;
        for (QGraphicsItem* item : view->GetGraphicsItems())
            if (view->GetVariantItem(item).value<AlarmEventHandleInfo>().dealState == 16) rows << item;
        return rows;
    };
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());

    enum Dialog { Single, Batch };
    const struct {
        Dialog dialog;
        bool handled;
    } cases[] = {{Single, true}, {Single, false}, {Batch, true}, {Batch, false}};
    for (const auto& c : cases) {
        const std::string row =
            std::string(c.dialog == Single ? "single" : "batch") + (c.handled ? ", Handled" : ", as preset");
        QGraphicsItem* item = unhandledRows().value(0);
        ASSERT_NE(item, nullptr) << row;
        const int index = view->GetGraphicsItems().indexOf(item);
        QWidget* opener = view;
        if (c.dialog == Batch) {
            centre.page->findChild<QPushButton*>("btnBatchHandle")->click();
            Settle();
            ASSERT_TRUE(Focused(view)) << row;
            view->SetCurrentItem(item);
            ASSERT_TRUE(Press(Qt::Key_Space, [&] { return view->GetItemIsSelected(item); })) << row;
            opener = centre.page->findChild<QPushButton*>("btnHandle");
        } else {
            view->SetCurrentItem(item);
        }
        ASSERT_TRUE(Focused(opener)) << row;
        Settle();
        opener = QApplication::focusWidget();
        const QString reading =
            QAccessible::queryAccessibleInterface(view)->child(index)->text(QAccessible::Name);
        reader.Take();
        // In the dialog: "Handled" where the case says so, then Enter.
        DialogAnswer answer(c.handled, row);
        QTest::keyClick(opener, c.dialog == Single ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_TRUE(AlertdeckTest::WaitFor(
            [&] { return answer.Confirmed() && QApplication::activeModalWidget() == nullptr; }, 15000))
            << row;
        QString words;
        if (!c.handled)
            words = c.dialog == Single ? "Nothing was stored: the alarm stays unhandled."
                                       : "Nothing was stored: the alarms stay unhandled.";
        else if (c.dialog == Single)
            words = reading + ", Handled";
        else
            words = QStringLiteral("Handled. Unhandled event (%1)").arg(unhandledRows().size());
        QStringList told;
        EXPECT_TRUE(reader.WaitFor(
            QRegularExpression(QStringLiteral("^object:state-changed:showing\\|1\\|notification\\|") +
                               QRegularExpression::escape(words) + QStringLiteral("\\|")),
            15000, &told))
            << row << ": " << words.toStdString() << "\n"
            << told.join("\n").toStdString();
        // The keyboard was back in the page when the words came: the last
        // focus told before them is not the dialog's (its result or fields).
        QString lastFocus;
        for (const QString& line : told)
            if (line.startsWith("focus:")) lastFocus = line;
        EXPECT_TRUE(!lastFocus.isEmpty() && !lastFocus.contains("|radio button|") &&
                    !lastFocus.contains("|text|"))
            << row << ": " << told.join("\n").toStdString();
        // The window manager gives the window back its keyboard in its own
        // time: the focus lands on the control that opened the dialog.
        EXPECT_TRUE(AlertdeckTest::WaitFor([&] { return QApplication::focusWidget() == opener; }, 15000))
            << row << ": the keyboard is on "
            << (QApplication::focusWidget() != nullptr
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
        if (c.dialog == Batch)
            centre.page->findChild<QWidget*>("wgtBatchHandle")->findChild<QPushButton*>("btnCancel")->click();
    }
}

// After a batch handled by keys the keyboard is on "Handle": the alarm list,
// which has not the keyboard, tells a reader of no row of it as the focus
// (a reader would take the list for where the keyboard is); the keyboard
// back in the list, its current row is told as the focus as before.
TEST_F(ReaderEventsTest, AfterABatchTheListTellsNoFocusWhileTheKeyboardIsOnHandle) {
    CentreInMainWindow centre;
    if (centre.windowManager == nullptr) GTEST_SKIP() << centre.why;
    ASSERT_TRUE(centre.Shown());
    Groundwork::CustomItemViewWidget* view = centre.view;
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start(true));
    // "Handle In Batch" by Space puts the keyboard in the list; two rows
    // ticked by Down and Space; Tab on to "Handle".
    ASSERT_TRUE(Focused(centre.page->findChild<QPushButton*>("btnBatchHandle")));
    ASSERT_TRUE(Press(Qt::Key_Space, [view] { return view->hasFocus(); }));
    QGraphicsItem* item = nullptr;
    for (int row = 0; row < 2; ++row) {
        QGraphicsItem* from = view->CurrentItem();
        ASSERT_TRUE(Press(Qt::Key_Down, [&] { return view->CurrentItem() != from; }));
        item = view->CurrentItem();
        ASSERT_TRUE(Press(Qt::Key_Space, [&] { return view->GetItemIsSelected(item); }));
    }
    auto* handle = centre.page->findChild<QPushButton*>("btnHandle");
    for (int key = 0; key < 6 && !handle->hasFocus(); ++key) {
        QWidget* from = QApplication::focusWidget();
        ASSERT_TRUE(Press(Qt::Key_Tab, [from] { return QApplication::focusWidget() != from; }));
    }
    ASSERT_TRUE(handle->hasFocus());
    ASSERT_TRUE(
        reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|push button\\|Handle\\|")), 15000));
    Settle();
    reader.Take();
    DialogAnswer answer(true, "batch");
    QTest::keyClick(handle, Qt::Key_Space);
    ASSERT_TRUE(AlertdeckTest::WaitFor(
        [&] { return answer.Confirmed() && QApplication::activeModalWidget() == nullptr; }, 15000));
    QStringList told;
    EXPECT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^object:state-changed:showing\\|1\\|notification\\|Handled\\.")),
        15000, &told))
        << told.join("\n").toStdString();
    // The list's next page shows the row handled.
    ASSERT_TRUE(AlertdeckTest::WaitFor([&] {
        const QList<QGraphicsItem*> rows = view->GetGraphicsItems();
        return rows.size() == 6 &&
               view->GetVariantItem(rows.at(1)).value<AlarmEventHandleInfo>().dealState == 2;
    }));
    // An alarm arriving refills the list's page, its current row kept.
    const qint64 base = centre.base;
    centre.list->AddAlarmEventInfoItem(AlertdeckTest::Event(1, 3, 7, base + 50));
    ASSERT_TRUE(AlertdeckTest::WaitFor([view, base] {
        const QList<QGraphicsItem*> rows = view->GetGraphicsItems();
        return rows.size() == 7 &&
               view->GetVariantItem(rows.first()).value<AlarmEventHandleInfo>().event.eventTime == base + 50;
    }));
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), handle);
    // The keyboard back in the list: everything told before is in.
    const QString current = QAccessible::queryAccessibleInterface(view)
                                ->child(view->GetGraphicsItems().indexOf(view->CurrentItem()))
                                ->text(QAccessible::Name);
    ASSERT_TRUE(Focused(view));
    EXPECT_TRUE(reader.WaitFor(FocusOn("list item", current), 15000, &told)) << told.join("\n").toStdString();
    // Up to the keyboard's leaving Handle for the list.
    int left = told.size();
    while (left > 0 && !told.at(left - 1).startsWith("object:state-changed:focused|0|push button|Handle|"))
        --left;
    for (int i = 0; i < left; ++i) {
        const QString& line = told.at(i);
        const bool focus = line.startsWith("focus:") || line.startsWith("object:state-changed:focused|1|");
        EXPECT_FALSE(focus && (line.contains("|list item|") || line.contains("|check box|")))
            << "while the keyboard was on Handle: " << line.toStdString() << "\n"
            << told.join("\n").toStdString();
    }
}

// New alarms are told a reader by the main window as the list shows them,
// the keyboard left where it is: one by its source and type, several that
// come within a second of the last telling together, with how many came;
// each alarm once.
TEST_F(ReaderEventsTest, NewAlarmsAreToldAsTheListShowsThemWithHowManyCame) {
    CentreInMainWindow centre;
    if (centre.windowManager == nullptr) GTEST_SKIP() << centre.why;
    ASSERT_TRUE(centre.Shown());
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    QWidget* focus = QApplication::focusWidget();
    QStringList told;
    const QRegularExpression news(QStringLiteral(
        "^object:state-changed:showing\\|1\\|notification\\|(New alarm: ([^|]+)|([0-9]+) new alarms)\\|"));
    int heard = 0;
    for (int i = 0; i < 5; ++i)
        centre.list->AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, 0, centre.base + 10 + i));
    while (heard < 5 && reader.WaitFor(news, 15000, &told)) {
        const QRegularExpressionMatch said = news.match(told.last());
        EXPECT_TRUE(said.captured(3).isEmpty() || said.captured(3).toInt() > 1) << told.last().toStdString();
        if (!said.captured(2).isEmpty()) {
            EXPECT_EQ(said.captured(2), "Recorder-1(Camera 1), Motion Detection/Occur")
                << told.last().toStdString();
        }
        heard += said.captured(3).isEmpty() ? 1 : said.captured(3).toInt();
    }
    EXPECT_EQ(heard, 5) << told.join("\n").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), focus);
}

// The states a reader was told of in a line of the listener.
QStringList ToldStates(const QString& line) {
    return line.section(QLatin1Char('|'), 4, 4).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The alarm-type filter's types are read as the check boxes they show: the
// one with the keyboard a check box named after its type, checked as its
// tick shows, in its row's place in the list; Space unticks and ticks it
// again, each told as its checked state, and a reader's toggle ticks it as
// Space does.
TEST_F(ReaderEventsTest, TheFiltersTypesAreReadAsCheckBoxesWhoseTickSpaceTurns) {
    FilterOnAType open;
    ASSERT_NO_FATAL_FAILURE(open.Open());
    Bellkit::CCheckComboBox* filter = open.filter;
    QAbstractItemView* items = open.items;
    const QString told = QStringLiteral("\\|check box\\|") + QRegularExpression::escape(open.type) + "\\|";
    QStringList lines;
    ASSERT_TRUE(open.reader.WaitFor(QRegularExpression("^focus:\\|0" + told), 15000, &lines))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(ToldStates(lines.last()).contains("checked")) << lines.last().toStdString();

    QAccessibleInterface* listRead = QAccessible::queryAccessibleInterface(items);
    ASSERT_NE(listRead, nullptr);
    EXPECT_EQ(listRead->childCount(), 3);
    QAccessibleInterface* read = listRead->child(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_EQ(read->text(QAccessible::Name), open.type);
    EXPECT_TRUE(read->state().checkable && read->state().checked && read->state().focused);
    EXPECT_EQ(read->parent(), listRead);
    EXPECT_EQ(listRead->indexOfChild(read), 1);
    EXPECT_EQ(listRead->focusChild(), read);
    ASSERT_NE(read->actionInterface(), nullptr);
    EXPECT_EQ(read->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::toggleAction()});

    const struct {
        Qt::Key key;
        int ticked;
        bool checked;
    } turns[] = {{Qt::Key_Space, 2, false}, {Qt::Key_Space, 3, true}, {Qt::Key_unknown, 2, false}};
    for (const auto& turn : turns) {
        // Qt::Key_unknown: the reader's toggle.
        if (turn.key == Qt::Key_unknown)
            read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        else
            EXPECT_TRUE(Press(turn.key, [&] { return filter->GetAllCheckedData().size() == turn.ticked; }));
        EXPECT_EQ(filter->GetAllCheckedData().size(), turn.ticked);
        EXPECT_EQ(read->state().checked, turn.checked);
        lines.clear();
        EXPECT_TRUE(open.reader.WaitFor(
            QRegularExpression(
                QStringLiteral("^object:state-changed:checked\\|%1").arg(turn.checked ? 1 : 0) + told),
            15000, &lines))
            << turn.checked << ": " << lines.join("\n").toStdString();
        EXPECT_TRUE(!lines.isEmpty() && ToldStates(lines.last()).contains("checked") == turn.checked)
            << lines.join("\n").toStdString();
    }
    EXPECT_EQ(items->currentIndex().row(), 1);
    EXPECT_TRUE(items->isVisible());
    QTest::keyClick(items, Qt::Key_Escape);
}

// The live view's device tree, opened by Space on an empty window, has the
// keyboard on a row, and a reader is told that row as the focus (the row's
// own focus event, as a plain Qt tree tells it), not only the tree; the
// second time it opens, on the row the keyboard was left on.
TEST_F(ReaderEventsTest, TheDeviceTreeOpenedByKeysTellsTheRowTheKeyboardIsOn) {
    // The panel is a window of its own: a window manager gives it the keyboard.
    CentreInMainWindow centre;
    if (centre.windowManager == nullptr) GTEST_SKIP() << centre.why;
    ASSERT_TRUE(centre.Shown());
    auto* live = centre.page->findChild<Alertdeck::QRealPlayEventInfo*>("RealPlayWin");
    ASSERT_NE(live, nullptr);
    QWidget* pane = live->Player()->findChild<QWidget*>("PlayWindow0");
    ASSERT_NE(pane, nullptr);
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    QString leftOn;
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "first opening" : "second opening");
        ASSERT_TRUE(Focused(pane));
        Settle();
        reader.Take();
        QString row;
        QStringList told;
        bool heard = false;
        bool closed = false;
        // The panel's exec runs until it closes: the reader is heard from
        // inside it, then the panel is closed.
        QTimer inside;
        inside.setSingleShot(true);
        QObject::connect(&inside, &QTimer::timeout, [&] {
            auto* panel = live->findChild<Bellkit::CFloatDialog*>();
            auto* tree = panel != nullptr ? panel->findChild<QAbstractItemView*>() : nullptr;
            if (tree == nullptr || !panel->isVisible() || !tree->hasFocus()) return inside.start(20);
            // The tree's focus, then its row's: the reader's last focus is the row.
            heard = reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|tree\\|")), 15000, &told);
            row = tree->currentIndex().data().toString();
            heard =
                heard && !row.isEmpty() &&
                reader.WaitFor(QRegularExpression(QStringLiteral("^focus:\\|0\\|table cell\\|") +
                                                  QRegularExpression::escape(row) + QStringLiteral("\\|")),
                               15000, &told);
            if (time == 0) {
                QTest::keyClick(tree, Qt::Key_Down);
                AlertdeckTest::WaitFor([&] { return tree->currentIndex().data().toString() != row; });
                leftOn = tree->currentIndex().data().toString();
            }
            panel->reject();
            closed = true;
        });
        inside.start(20);
        // Closes a panel whose keyboard never came, saying where it was.
        QString gaveUp;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            auto* panel = live->findChild<Bellkit::CFloatDialog*>();
            QWidget* focus = QApplication::focusWidget();
            gaveUp = QStringLiteral("panel %1, keyboard on %2")
                         .arg(panel == nullptr     ? QStringLiteral("not made")
                              : panel->isVisible() ? QStringLiteral("shown")
                                                   : QStringLiteral("hidden"),
                              focus == nullptr ? QStringLiteral("nothing")
                                               : QString::fromLatin1(focus->metaObject()->className()));
            if (panel != nullptr) panel->reject();
        });
        guard.start(20000);
        // With a reader's bus, Qt's bridge hands the key on a turn later.
        QTest::keyClick(pane, Qt::Key_Space);
        ASSERT_TRUE(AlertdeckTest::WaitFor([&] { return closed; }, 30000))
            << "Space on the empty window opened no panel with the keyboard in its tree: "
            << gaveUp.toStdString();
        guard.stop();
        EXPECT_FALSE(row.isEmpty()) << "the panel opened with the keyboard on no row";
        if (time == 1) {
            EXPECT_EQ(row, leftOn) << "the row the keyboard was left on";
        }
        // No row is told between the pane's focus and the tree's: a reader
        // would speak it, the tree, then the row again.
        const int treeAt = told.indexOf(QRegularExpression(QStringLiteral("focus:\\|0\\|tree\\|.*")));
        const int paneAt =
            told.lastIndexOf(QRegularExpression(QStringLiteral("focus:\\|0\\|push button\\|.*")), treeAt);
        for (int i = paneAt + 1; i < treeAt; ++i) {
            EXPECT_FALSE(told.at(i).startsWith(QStringLiteral("focus:|0|table cell|")))
                << "a row told before the tree: " << told.at(i).toStdString();
        }
        EXPECT_TRUE(heard) << "the row " << row.toStdString() << " was not told as the focus:\n"
                           << told.join("\n").toStdString();
        ASSERT_TRUE(AlertdeckTest::WaitFor([live] {
            auto* panel = live->findChild<Bellkit::CFloatDialog*>();
            return panel == nullptr || !panel->isVisible();
        }));
    }
}

// The program runs where a screen reader finds it: on a virtual display, in a
// D-Bus session whose accessibility bus is up, Qt's accessibility on.
const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
