// What a keyboard or screen-reader user finds in the alarm centre, read in
// process through Qt's accessibility interfaces: every control of the page,
// its drop-downs, panels and dialogs named; the filters read as the screen
// shows them; Enter reaching the button a user expects and Escape closing;
// the focus of the combo boxes and the lists painted.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <iostream>
#include <memory>

#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmListDetailDlg.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"
#include "AlarmCenter/QAlarmEventShowView/CTreeComboBox.h"
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"
#include "AlarmCenter/QRealPaly/AlarmCenterConfig.h"
#include "AlarmCenter/QRealPaly/DeviceTree.h"
#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"
#include "AlertdeckFixture.h"
#include "Bellwork/CFloatDialog.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Bellwork/Testing.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "KBGui/Testing.h"
#include "ListProbe.h"
#include "TestHost.h"
#include "kbqttest/AccessWalk.h"

namespace {

using kbqttest::Access::Fault;
using kbqttest::Access::FocusSignShown;

bool TakesTab(const QWidget* control) {
    return (control->focusPolicy() & Qt::TabFocus) && control->isEnabled();
}

const char* const kAllSkins[] = {"White", "DustyBlue"};

// An unhandled event of a type whose alarm the dialog offers to remove.
AlarmEventHandleInfo Removable() {
    AlarmEventHandleInfo info;
    info.event = AlertdeckTest::Event(1080, 1, 0, QDateTime::currentSecsSinceEpoch());
    return info;
}

// The alarm centre's page bound to the test site, shown at the size of a
// screen, with each of the places a user reaches from it.
struct AlarmCentre {
    AlertdeckTest::BoundHost bound;
    Alertdeck::QAlarmEventMainWnd page;

    AlarmCentre() {
        page.InitLogic(&bound.registry);
        page.resize(1280, 800);
        page.show();
        // Today's counts draw the statistics' first page, the totals ring
        // that opens the day's events.
        Child<Alertdeck::QAlarmEventShowView>("wgtAlarmStatistic")
            ->OnAlarmNumberChanged({{2, {1, 0}}}, true, true);
    }
    template <class T>
    T* Child(const char* name) const {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    Alertdeck::QAlarmEventListsView* List() const {
        return Child<Alertdeck::QAlarmEventListsView>("wgtAlarmList");
    }
    // The list of events takes the focus itself (its view of items inside
    // takes none).
    QWidget* ListView() const { return List()->findChild<QWidget*>("wgtAlarmEventView"); }
    Alertdeck::CTreeComboBox* DeviceBox() const { return Child<Alertdeck::CTreeComboBox>("cmbDevice"); }
    QWidget* OpenDeviceFilter() {
        DeviceBox()->showPopup();
        return DeviceBox()->PopTree();
    }
    // The live view's channel tree panel, as a click on an empty window shows it.
    QWidget* OpenChannelTree() {
        auto* live = Child<Alertdeck::QRealPlayEventInfo>("RealPlayWin");
        channelTree = std::make_unique<Alertdeck::DeviceTree>(live);
        auto* panel = live->findChild<Bellkit::CFloatDialog*>();
        panel->show();
        return panel;
    }
    // The unhandled-event panel of a ring's click.
    QWidget* OpenUnhandled() {
        unhandled = std::make_unique<Alertdeck::AlarmListDetailDlg>(&page);
        unhandled->SetDate(-1, {}, 0);
        Bellkit::CFloatDialog* panel = page.findChildren<Bellkit::CFloatDialog*>().last();
        panel->show();
        return panel;
    }
    QWidget* OpenSettings() {
        settings = std::make_unique<Alertdeck::AlarmCenterConfig>(&page);
        settings->show();
        return settings.get();
    }
    QWidget* OpenHandling() {
        handling = std::make_unique<Alertdeck::HandleAlarmEventDlg>(&page);
        handling->InitUpdateRemarks(Removable(), "guard", 2);
        handling->show();
        return handling.get();
    }
    QWidget* OpenBatch() {
        batch = std::make_unique<Alertdeck::BatchHandleAlarmEventDlg>(&page);
        batch->show();
        return batch.get();
    }
    // A place as the tests list it: its title and how it is opened.
    struct Place {
        const char* title;
        std::function<QWidget*()> open;
    };
    std::vector<Place> Places() {
        return {{"AlarmCenter page", [this] { return &page; }},
                {"device filter drop-down", [this] { return OpenDeviceFilter(); }},
                {"live view channel tree", [this] { return OpenChannelTree(); }},
                {"settings popup", [this] { return OpenSettings(); }},
                {"unhandled-event panel", [this] { return OpenUnhandled(); }},
                {"handling dialog", [this] { return OpenHandling(); }},
                {"batch handling dialog", [this] { return OpenBatch(); }}};
    }

    std::unique_ptr<Alertdeck::DeviceTree> channelTree;
    std::unique_ptr<Alertdeck::AlarmListDetailDlg> unhandled;
    std::unique_ptr<Alertdeck::AlarmCenterConfig> settings;
    std::unique_ptr<Alertdeck::HandleAlarmEventDlg> handling;
    std::unique_ptr<Alertdeck::BatchHandleAlarmEventDlg> batch;
};

class AccessibilityTest : public AlertdeckTest::SitePageTest {
protected:
    void TearDown() override {
        SitePageTest::TearDown();
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }
    // The place shown, its window the active one.
    static bool Shown(QWidget* place) {
        QWidget* window = place->window();
        if (!QTest::qWaitForWindowExposed(window)) return false;
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return AlertdeckTest::WaitFor([window] { return QApplication::activeWindow() == window; });
    }
};

// Each place's controls are named (a label whose buddy a field is counts);
// the table of what a user finds there is printed for the record.
TEST_F(AccessibilityTest, EveryControlOfEveryPlaceHasAName) {
    AlarmCentre centre;
    for (const AlarmCentre::Place& place : centre.Places()) {
        QWidget* root = place.open();
        ASSERT_TRUE(Shown(root)) << place.title;
        const kbqttest::Access::Report report = kbqttest::Access::Walk().Page(place.title, root);
        EXPECT_GT(report.shown, 0) << place.title;
        EXPECT_EQ(report.Of(Fault::NoName).join(", ").toStdString(), "") << place.title;
        std::cout << report.Row().toStdString() << std::endl;
        root->hide();
    }
}

// What a reader says of the controls that the screen shows by a picture, a
// text of their own or the label beside them.
TEST_F(AccessibilityTest, ControlsAreReadAsTheScreenShowsThem) {
    AlarmCentre centre;
    struct Row {
        const char* object;
        const char* name;
        const char* label;  // the label whose buddy the control is, if any
    };
    const Row rows[] = {
        {"btnPre", "Previous Page", nullptr},
        {"btnNext", "Next Page", nullptr},
        {"chkShrinkBar", "Hide the live view", nullptr},
        // The title before the filters names the list, not the type filter:
        // a reader that reads a combo box by its label would say "RealTime
        // Event:" and never the "Alarm Type" the box shows.
        {"cmbAlarmType", "Alarm Type", nullptr},
        {"cmbDevice", "Device", nullptr},
    };
    for (const Row& r : rows) {
        QWidget* control = centre.Child<QWidget>(r.object);
        ASSERT_NE(control, nullptr) << r.object;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), r.name) << r.object;
        const auto labels = face->relations(QAccessible::Label);
        EXPECT_EQ(
            labels.isEmpty() ? std::string() : labels.first().first->text(QAccessible::Name).toStdString(),
            r.label ? r.label : "")
            << r.object;
    }
    for (const char* arrow : {"btnPre", "btnNext"})
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(centre.Child<QWidget>(arrow))
                         ->text(QAccessible::Description)
                         .isEmpty())
            << arrow;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(centre.ListView())->text(QAccessible::Name),
              "RealTime Event");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(centre.OpenUnhandled()->findChild<QWidget*>("wgtAlarmList"))
            ->text(QAccessible::Name),
        "Unhandled event");
    QWidget* handling = centre.OpenHandling();
    for (const char* field : {"edtHandlePerson", "edtRemark"})
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(handling->findChild<QWidget*>(field))
                         ->relations(QAccessible::Label)
                         .isEmpty())
            << field;
}

// The type filter offers no choice until the store or an alarm names a
// type: it is read as unavailable exactly while it looks so, and by the text
// it shows, not by its first item.
TEST_F(AccessibilityTest, TheAlarmTypeFilterIsReadInTheStateAndByTheTextItShows) {
    for (const char* skin : kAllSkins) {
        KBGUI::SetSkinVersion(skin);
        AlarmCentre centre;
        ASSERT_TRUE(Shown(&centre.page));
        auto* box = centre.Child<QComboBox>("cmbAlarmType");
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        // The box without its arrow, which the style greys by itself.
        const auto look = [box] {
            return box->grab(QRect(0, 0, box->width() - 30, box->height())).toImage();
        };
        ASSERT_FALSE(box->isEnabled()) << skin;
        EXPECT_TRUE(face->state().disabled) << skin;
        EXPECT_EQ(face->text(QAccessible::Name), "Alarm Type") << skin;
        const QImage unavailable = look();
        centre.List()->AddAlarmEventInfoItem(
            AlertdeckTest::Event(2, 1, 0, QDateTime::currentSecsSinceEpoch()));
        ASSERT_TRUE(box->isEnabled()) << skin;
        EXPECT_FALSE(face->state().disabled) << skin;
        EXPECT_EQ(face->text(QAccessible::Name), "Alarm Type") << skin;
        EXPECT_NE(look(), unavailable) << skin << ": the box looks the same whether or not it takes a choice";
    }
}

// Enter in a handling dialog confirms it once, whatever control has the
// focus, and never removes the alarm from the device; an empty handler is
// refused once. Escape closes each dialog, panel and drop-down from the
// control that has the focus when it opens.
TEST_F(AccessibilityTest, EnterConfirmsTheHandlingDialogsOnceAndEscapeClosesEveryPlace) {
    AlarmCentre centre;
    enum Dialog { Single, Batch };
    struct Row {
        Dialog dialog;
        const char* field;
        const char* handler;
        int confirmed;  // results handed back
        int refusals;   // "The handler cannot be empty." boxes
    };
    const Row rows[] = {
        {Single, "edtHandlePerson", "guard", 1, 0},
        {Single, "edtRemark", "guard", 1, 0},
        {Single, "radioHandled", "guard", 1, 0},
        {Single, "btnRemoveAlarm", "guard", 1, 0},
        {Single, "edtHandlePerson", "", 0, 1},
        {Single, "edtRemark", "", 0, 1},
        {Batch, "edtPerson", "guard", 1, 0},
        {Batch, "edtRemark", "guard", 1, 0},
        {Batch, "radioHandled", "guard", 1, 0},
        {Batch, "edtPerson", "", 0, 1},
        {Batch, "edtRemark", "", 0, 1},
    };
    for (const Row& r : rows) {
        const std::string row =
            std::string(r.dialog == Single ? "single " : "batch ") + r.field + " '" + r.handler + "'";
        std::unique_ptr<KBGUI::KBCustomDialog> dialog;
        std::unique_ptr<QSignalSpy> confirmed;
        bool removed = false;
        if (r.dialog == Single) {
            auto* single = new Alertdeck::HandleAlarmEventDlg;
            dialog.reset(single);
            single->InitUpdateRemarks(Removable(), r.handler, 2);
            confirmed =
                std::make_unique<QSignalSpy>(single, &Alertdeck::HandleAlarmEventDlg::SignalHandleFinish);
            QObject::connect(single, &Alertdeck::HandleAlarmEventDlg::SignalHandleFinish,
                             [&](const AlarmEventHandleInfo_t&, bool, bool remove) { removed |= remove; });
        } else {
            auto* several = new Alertdeck::BatchHandleAlarmEventDlg;
            dialog.reset(several);
            QList<AlarmEventHandleInfo> events{Removable()};
            several->InitUpdateRemarks(r.handler, events);
            confirmed = std::make_unique<QSignalSpy>(
                several, &Alertdeck::BatchHandleAlarmEventDlg::SignalHandleFinish);
        }
        dialog->show();
        ASSERT_TRUE(Shown(dialog.get())) << row;
        QWidget* field = dialog->findChild<QWidget*>(r.field);
        ASSERT_NE(field, nullptr) << row;
        ASSERT_TRUE(field->isVisible()) << row;
        field->setFocus(Qt::TabFocusReason);
        if (r.refusals > 0) KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0) << row;
        EXPECT_EQ(confirmed->size(), r.confirmed) << row;
        EXPECT_FALSE(removed) << row;
        EXPECT_EQ(dialog->isVisible(), r.confirmed == 0) << row;
        const auto boxes = KBGUI::Testing::TakeMessageBoxes();
        EXPECT_EQ(boxes.size(), r.refusals) << row;
        for (const auto& box : boxes) EXPECT_EQ(box.text, "The handler cannot be empty.") << row;
    }
    for (const AlarmCentre::Place& place : centre.Places()) {
        if (std::string(place.title) == "AlarmCenter page") continue;
        QWidget* root = place.open();
        ASSERT_TRUE(Shown(root)) << place.title;
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus->window() != root->window()) focus = root;
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(AlertdeckTest::WaitFor([&] { return !root->isVisible(); })) << place.title;
    }
}

// The focus of the two filter boxes and of both event lists shows, in each
// skin: a list with an event frames its current row.
TEST_F(AccessibilityTest, FocusOnTheFilterBoxesAndTheEventListsShows) {
    const auto withRow = [](QWidget* list) {
        auto* view = qobject_cast<Groundwork::CustomItemViewWidget*>(list);
        if (view != nullptr && view->GetGraphicsItems().isEmpty())
            view->AddVariantItem(QVariant(1), {}, {}, {});
        return list;
    };
    for (const char* skin : kAllSkins) {
        KBGUI::SetSkinVersion(skin);
        AlarmCentre centre;
        centre.List()->AddAlarmEventInfoItem(
            AlertdeckTest::Event(2, 1, 0, QDateTime::currentSecsSinceEpoch()));
        ASSERT_TRUE(Shown(&centre.page));
        for (QWidget* control : {centre.Child<QWidget>("cmbAlarmType"),
                                 static_cast<QWidget*>(centre.DeviceBox()), withRow(centre.ListView())}) {
            const std::string what = kbqttest::Access::ControlName(control).toStdString();
            ASSERT_TRUE(TakesTab(control)) << what;
            EXPECT_TRUE(FocusSignShown(control)) << skin << " " << what;
        }
        QWidget* panel = centre.OpenUnhandled();
        ASSERT_TRUE(Shown(panel));
        EXPECT_TRUE(FocusSignShown(withRow(panel->findChild<QWidget*>("wgtAlarmList"))))
            << skin << " unhandled events";
    }
}

// An empty event list shows its focus too, in each skin: a reader's sighted
// neighbour sees where the keyboard is before any alarm came.
TEST_F(AccessibilityTest, FocusOnAnEmptyEventListShows) {
    for (const char* skin : kAllSkins) {
        KBGUI::SetSkinVersion(skin);
        AlarmCentre centre;
        ASSERT_TRUE(Shown(&centre.page));
        auto* view = qobject_cast<Groundwork::CustomItemViewWidget*>(centre.ListView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->GetGraphicsItems().isEmpty()) << skin;
        EXPECT_TRUE(FocusSignShown(view)) << skin << " real-time list";
        QWidget* panel = centre.OpenUnhandled();
        ASSERT_TRUE(Shown(panel));
        auto* unhandled = panel->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmList");
        ASSERT_NE(unhandled, nullptr);
        ASSERT_TRUE(unhandled->GetGraphicsItems().isEmpty()) << skin;
        EXPECT_TRUE(FocusSignShown(unhandled)) << skin << " unhandled events";
    }
}

// The live view's tools take the focus by the arrows and ring it in each skin.
TEST_F(AccessibilityTest, TheLiveViewsToolsShowTheirFocusInEachSkin) {
    for (const char* skin : kAllSkins) {
        KBGUI::SetSkinVersion(skin);
        AlarmCentre centre;
        ASSERT_TRUE(Shown(&centre.page));
        auto* live = centre.Child<Alertdeck::QRealPlayEventInfo>("RealPlayWin");
        const QList<QPushButton*> tools =
            live->Player()
                ->findChild<QWidget*>("PlayWindow0")
                ->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^btnTool")));
        ASSERT_EQ(tools.size(), 7) << skin;
        live->Player()->findChild<QWidget*>("PlayWindow0")->setFocus(Qt::TabFocusReason);
        for (QPushButton* tool : tools) {
            // Right goes from the window along its tools.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            ASSERT_EQ(QApplication::focusWidget(), tool) << skin;
            EXPECT_TRUE(FocusSignShown(tool)) << skin << " " << tool->accessibleName().toStdString();
        }
    }
}

}  // namespace
