// What a keyboard or screen-reader user finds in the alarm scheme editor,
// read in process through Qt's accessibility interfaces: every control of
// the page, its tabs, Copy to and the period dialog named; Enter reaching
// OK and Escape closing the dialogs; the focus of the lists, trees and
// tables painted.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimeEdit>

#include <iostream>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayDetailEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"
#include "AlertwrightFixture.h"
#include "kbqttest/AccessWalk.h"
#include "kbtest/QtWait.h"

namespace AlertwrightTesting {
namespace {

const char* const kSkins[] = {"White", "DustyBlue"};

using kbqttest::Access::Fault;

// The window of the widget made the active one.
bool Activate(QWidget* widget) {
    QWidget* window = widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return kbtest::WaitTurningEventLoop([window] { return QApplication::activeWindow() == window; }, 5000);
}

class AccessibilityTest : public EditorTest {
protected:
    // The editor shown, its window the active one.
    bool ShowEditor() {
        Editor().show();
        return QTest::qWaitForWindowExposed(&Editor()) && Activate(&Editor());
    }
    // A channel of a recorder shown, with the tab of that button.
    void ShowChannelTab(EditorPeer& peer, const char* tab) {
        ASSERT_TRUE(peer.PickUnit(1001));
        peer.Button(tab)->click();
    }
    // An access controller's external alarms with the door tab.
    void ShowDoorTab(EditorPeer& peer) {
        ASSERT_TRUE(peer.PickDevice(2));
        peer.Button("btnAlarmIn")->click();
        ASSERT_TRUE(peer.Button("btnLinkDoor")->isVisible());
        peer.Button("btnLinkDoor")->click();
    }
    QAlarmCopyToPopup* OpenCopyTo(EditorPeer& peer) {
        peer.Button("btnCopyTo")->click();
        QAlarmCopyToPopup* popup = peer.Popup();
        if (popup == nullptr || !QTest::qWaitForWindowExposed(popup) || !Activate(popup)) return nullptr;
        return popup;
    }
    std::unique_ptr<QAlarmDayDetailEditor> OpenPeriods() {
        auto dialog = std::make_unique<QAlarmDayDetailEditor>(&Editor());
        dialog->SetDays(1);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get()) || !Activate(dialog.get())) return {};
        return dialog;
    }
    static void ExpectNamed(const QString& place, QWidget* root) {
        const kbqttest::Access::Report report = kbqttest::Access::Walk().Page(place, root);
        EXPECT_GT(report.shown, 0) << place.toStdString();
        EXPECT_EQ(report.Of(Fault::NoName).join(", ").toStdString(), "") << place.toStdString();
        std::cout << report.Row().toStdString() << std::endl;
    }
};

// The editor as it opens, with each tab of a channel and the door tab: each
// control has a name; the table of what a user finds there is printed for
// the record.
TEST_F(AccessibilityTest, EveryControlOfTheEditorAndItsTabsHasAName) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(ShowEditor());
    ExpectNamed("Event Config, no source", &Editor());
    for (const char* tab : {"btnNotify", "btnVideo", "btnAlarmOut", "btnDefTime"}) {
        ShowChannelTab(peer, tab);
        ExpectNamed(QStringLiteral("Event Config, channel, %1").arg(peer.Button(tab)->text()), &Editor());
    }
    ShowDoorTab(peer);
    ExpectNamed("Event Config, External Alarm, Link Door", &Editor());
}

// The names of the controls that show a picture, a dash or the shown type's
// name beside them.
TEST_F(AccessibilityTest, PictureButtonsAndUnlabelledFieldsAreNamedByWhatTheyDo) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(ShowEditor());
    ShowChannelTab(peer, "btnDefTime");
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(name(peer.Button("btnAll")), "Lock All Days");
    const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int day = 0; day < 7; ++day) {
        const QString index = QString::number(day);
        EXPECT_EQ(name(peer.Button(qPrintable("btn" + index))), std::string("Lock ") + days[day]);
        QWidget* bar = peer.Child<QWidget>(qPrintable("editor" + index));
        EXPECT_EQ(name(bar), days[day]);
        // Each day's Edit Periods button is read with its day.
        EXPECT_EQ(name(bar->findChild<QWidget*>("btnDetail")), std::string("Edit ") + days[day] + " Periods");
    }
    // The switch beside the shown type's name is named by it.
    QWidget* enable = peer.Switch("btnOpenStatus");
    EXPECT_EQ(name(enable), peer.Child<QLabel>("lblSettingType")->text().toStdString());
    EXPECT_FALSE(name(enable).empty());
}

// Copy to and the period dialog: each control has a name (a period's end,
// beside a dash, its own); Enter hands Copy to's ticked sources over as OK
// does and accepts the periods; Escape closes either, handing nothing over.
TEST_F(AccessibilityTest, TheDialogsNameTheirControlsTakeEnterAsOkAndEscapeAsCancel) {
    EditorPeer peer = Peer();
    ASSERT_TRUE(ShowEditor());
    ASSERT_TRUE(peer.PickUnit(1001));
    {
        QAlarmCopyToPopup* popup = OpenCopyTo(peer);
        ASSERT_NE(popup, nullptr);
        ExpectNamed("Copy to", popup);
        popup->close();
        auto periods = OpenPeriods();
        ASSERT_TRUE(periods);
        ExpectNamed("period dialog", periods.get());
        const auto name = [&](const QString& edit) {
            return QAccessible::queryAccessibleInterface(periods->findChild<QTimeEdit*>(edit))
                ->text(QAccessible::Name)
                .toStdString();
        };
        for (int row = 1; row <= 6; ++row) {
            const std::string period = "Period " + std::to_string(row);
            EXPECT_EQ(name(QStringLiteral("timeEditBegin%1").arg(row)), period);
            EXPECT_EQ(name(QStringLiteral("timeEditEnd%1").arg(row)), "End of " + period);
        }
    }
    // Copy to, with a camera ticked, from its tree.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QAlarmCopyToPopup* popup = OpenCopyTo(peer);
        ASSERT_NE(popup, nullptr);
        QStandardItem* camera = popup->findChild<KWDXModel::ACSGroupTreeModel*>()->GetItem(3, 1002);
        ASSERT_NE(camera, nullptr);
        popup->GetTree()->SelectItem(camera);
        camera->setCheckState(Qt::Checked);
        QSignalSpy copied(popup, &QAlarmCopyToPopup::SignalCopyTo);
        QWidget* tree = popup->GetTree()->GetTreeView();
        tree->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tree, key);
        EXPECT_FALSE(popup->isVisible()) << key;
        EXPECT_EQ(copied.size(), key == Qt::Key_Escape ? 0 : 1) << key;
    }
    // The period dialog, from a begin and an end.
    for (const char* field : {"timeEditBegin1", "timeEditEnd6"}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            auto periods = OpenPeriods();
            ASSERT_TRUE(periods);
            QSignalSpy finished(periods.get(), &QDialog::finished);
            QWidget* edit = periods->findChild<QWidget*>(field);
            edit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(edit, key);
            EXPECT_FALSE(periods->isVisible()) << field << " " << key;
            ASSERT_EQ(finished.size(), 1) << field << " " << key;
            EXPECT_EQ(finished.first().first().toInt(),
                      key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted)
                << field << " " << key;
        }
    }
}

// The focus of the type list, the alarm-input tree and the two linkage
// tables shows, in each skin.
TEST_F(AccessibilityTest, FocusOnTheListsAndTablesShows) {
    for (const char* skin : kSkins) {
        KBGUI::SetSkinVersion(skin);
        m_editor.reset();
        EditorPeer peer = Peer();
        ASSERT_TRUE(ShowEditor());
        const auto expectSign = [skin](QWidget* control) {
            ASSERT_NE(control, nullptr);
            const std::string what = kbqttest::Access::ControlName(control).toStdString();
            ASSERT_TRUE(control->isVisible() && control->isEnabled() &&
                        (control->focusPolicy() & Qt::TabFocus))
                << what;
            EXPECT_TRUE(kbqttest::Access::FocusSignShown(control)) << skin << " " << what;
        };
        ShowChannelTab(peer, "btnVideo");
        QWidget* types = peer.List("listChannel");
        expectSign(types->focusProxy() != nullptr ? types->focusProxy() : types);
        expectSign(peer.VideoTab()->findChild<QWidget*>("tableView"));
        ShowDoorTab(peer);
        expectSign(peer.Inputs());
        expectSign(peer.Child<QWidget>("tableDoor"));
    }
}

}  // namespace
}  // namespace AlertwrightTesting
