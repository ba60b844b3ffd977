// The firewall page on the simulated site, opened from the device header,
// and its add-rule dialog: rules as table text and back, the order a save
// keeps, the mode the device reports, the save rules, foreign and late
// replies, deleting rows and closing with the header.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "AlarmPageFixture.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDevCfgNetConfig.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "Groundwork/QIpAddrEdit.h"
#include "Groundwork/QMacEdit.h"
#include "KBGui/KBTableView.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "Keystone/Testing.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// The tests change the simulated device by editing its exported configuration, open the page from
// the header, and work it through its real widgets. Results are then read from three places: the
// table's text, the requests recorded in sdk.sent, and the device's configuration exported again.
// Rules from each source are turned into one line of text of the same shape, so lists compare as
// string lists and a failure prints readably. A body given to RunPage runs while the page is open,
// so checks on what was stored stand after it. The rule dialog is tested alone, without a device.
constexpr int64_t kFirewall = 24;
const char* const kNoMac = "0:0:0:0:0:0";

// The type, both addresses and both ports must be given; the MAC falls back to the all-zero text
// that the expected strings also use for a rule without one.
Quelt::NetFilterAddrInfo_t Rule(int type, const char* start, const char* end, unsigned startPort,
                                unsigned endPort, const char* mac = kNoMac) {
    Quelt::NetFilterAddrInfo_t rule;
    rule.nRuleType = type;
    rule.strStartIp = start;
    rule.strEndIp = end;
    rule.nStartPort = startPort;
    rule.nEndPort = endPort;
    rule.strMac = mac;
    return rule;
}

QString Text(const Quelt::NetFilterAddrInfo_t& r) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(r.nRuleType)
        .arg(QString::fromStdString(r.strStartIp), QString::fromStdString(r.strEndIp))
        .arg(r.nStartPort)
        .arg(r.nEndPort)
        .arg(QString::fromStdString(r.strMac));
}

QStringList Texts(const std::vector<Quelt::NetFilterAddrInfo_t>& rules) {
    QStringList texts;
    for (const auto& r : rules) texts << Text(r);
    return texts;
}

QJsonArray RulesJson(const std::vector<Quelt::NetFilterAddrInfo_t>& rules) {
    QJsonArray array;
    for (const auto& r : rules) {
        // The ports are unsigned and QJsonValue has no constructor for that, so without the cast
        // the call would be ambiguous.
        array.append(QJsonObject{{"ruleType", r.nRuleType},
                                 {"startIp", QString::fromStdString(r.strStartIp)},
                                 {"endIp", QString::fromStdString(r.strEndIp)},
                                 {"startPort", static_cast<qint64>(r.nStartPort)},
                                 {"endPort", static_cast<qint64>(r.nEndPort)},
                                 {"mac", QString::fromStdString(r.strMac)}});
    }
    return array;
}

// Gives rules exported by the device the same lines that Text gives for structs. A missing number
// reads as 0 and a missing string as empty, so a lost key shows up as a different line.
QStringList TextsOf(const QJsonArray& rules) {
    QStringList texts;
    for (const QJsonValue& v : rules) {
        const QJsonObject o = v.toObject();
        texts << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(o["ruleType"].toInt())
                     .arg(o["startIp"].toString(), o["endIp"].toString())
                     .arg(o["startPort"].toInt())
                     .arg(o["endPort"].toInt())
                     .arg(o["mac"].toString());
    }
    return texts;
}

class FireWallTest : public HeaderPageTest {
protected:
    // The base fixture has to be set up first, because Show and Header work on what it prepares.
    void SetUp() override {
        HeaderPageTest::SetUp();
        Show(kFirewall);
    }

    CDevCfgFireWall* FireWall() const { return Header()->findChild<CDevCfgFireWall*>(); }
    // A missing control is recorded as a failure under its name, but the null pointer is still
    // returned, so a caller that uses it straight away will crash after the message.
    template <class T>
    T* Form(const char* name) const {
        T* child = FireWall()->GetFloatDialog()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Fetched anew on each call, so a test never holds on to a model the page may have replaced.
    QStandardItemModel* Model() const {
        return qobject_cast<QStandardItemModel*>(Form<KBGUI::KBTableView>("m_tabFireWall")->model());
    }
    // Gives "address port" for each row from the top down. Column 1 holds the address or MAC and
    // column 2 the ports; column 0 is the tick and column 3 the delete button, which carry no text
    // compared here.
    QStringList Rows() const {
        QStringList rows;
        for (int row = 0; row < Model()->rowCount(); ++row) {
            rows << Model()->item(row, 1)->text() + " " + Model()->item(row, 2)->text();
        }
        return rows;
    }
    // Replaces only the "firewall" part of the exported configuration, so the device's other
    // settings go back as they were. Call it before RunPage, since the page reads the device when
    // it opens.
    void SetDevice(int mode, const std::vector<Quelt::NetFilterAddrInfo_t>& allow,
                   const std::vector<Quelt::NetFilterAddrInfo_t>& forbid) {
        QJsonObject config = ExportedConfig(kFirewall);
        config["firewall"] =
            QJsonObject{{"mode", mode}, {"allow", RulesJson(allow)}, {"forbid", RulesJson(forbid)}};
        ImportConfig(kFirewall, config);
    }
    QJsonObject DeviceFirewall() const { return ExportedConfig(kFirewall).value("firewall").toObject(); }
    // Narrows the base RunPage to this page and its button. If the page is missing, the assertion
    // leaves only this helper: the body does not run, but the test goes on.
    void RunPage(const std::function<void()>& body) {
        ASSERT_NE(FireWall(), nullptr);
        HeaderPageTest::RunPage(FireWall(), FireWall()->GetFloatDialog(), "btnFireWall", body);
    }
    // Not waiting is not enough by itself, as that also holds before anything was asked; a request
    // and a reply must have been seen too.
    bool WaitLoaded() {
        return WaitFor([&] { return !sdk.sent.empty() && sdk.replies > 0 && !Waiting(); });
    }
    // Searches from the newest request back, because reads are recorded in the same list. With no
    // save sent it returns an empty list, which looks the same as a save of an empty one.
    std::vector<Quelt::NetFilterAddrInfo_t> LastSetList(bool forbid) const {
        for (auto it = sdk.sent.rbegin(); it != sdk.sent.rend(); ++it) {
            if (it->kind == "set") return forbid ? it->forbid : it->allow;
        }
        return {};
    }
};

TEST_F(FireWallTest, RulesShowAsTextAndASaveWritesThemBackInTheDevicesOrder) {
    struct Row {
        Quelt::NetFilterAddrInfo_t rule;
        const char* cells;  // address and port as shown
        Quelt::NetFilterAddrInfo_t saved;
    };
    const Row rows[] = {
        {Rule(7, "10.0.0.1", "10.0.0.1", 80, 80), "10.0.0.1 80", Rule(7, "10.0.0.1", "10.0.0.1", 80, 80)},
        {Rule(0, "10.0.0.1", "10.0.0.9", 1, 1024), "10.0.0.1-10.0.0.9 1-1024",
         Rule(0, "10.0.0.1", "10.0.0.9", 1, 1024)},
        {Rule(0, "10.0.0.1", "0.0.0.0", 0, 5), "/ /", Rule(0, "0.0.0.0", "0.0.0.0", 0, 0)},
        {Rule(3, "0.0.0.0", "0.0.0.0", 21, 22, "a1:b2:c3:d4:e5:f6"), "a1:b2:c3:d4:e5:f6 /",
         Rule(3, "0.0.0.0", "0.0.0.0", 0, 0, "a1:b2:c3:d4:e5:f6")},
    };
    std::vector<Quelt::NetFilterAddrInfo_t> device;
    std::vector<Quelt::NetFilterAddrInfo_t> saved;
    QStringList shown;
    for (const Row& row : rows) {
        device.push_back(row.rule);
        saved.push_back(row.saved);
        // Prepending builds the expected rows bottom up, the reverse of the device's order.
        shown.prepend(row.cells);
    }
    // Mode 1 makes the allow list the one shown; the single forbid rule is there to show that
    // saving one list leaves the other as it was.
    SetDevice(1, device, {Rule(0, "1.1.1.1", "1.1.1.1", 0, 0)});
    RunPage([&] {
        ASSERT_TRUE(WaitLoaded());
        EXPECT_EQ(Rows(), shown) << "the device's first rule at the bottom";
        // The rule's type is not in the visible text but in the tick cell's user data. 7 is used
        // because missing data would read as 0.
        EXPECT_EQ(Model()->item(3, 0)->data(Qt::UserRole).toInt(), 7);
        EXPECT_EQ(Model()->item(3, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Model()->item(0, 1)->data(Qt::UserRole).toInt(), 0) << "a MAC rule";
        EXPECT_EQ(Model()->item(3, 1)->data(Qt::UserRole).toInt(), 1) << "an IP rule";
        EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString(), "Source Host IP/MAC");
        EXPECT_TRUE(Model()->headerData(0, Qt::Horizontal, KBGUI::KBTableView::HeaderPaintRole).toBool());
        EXPECT_TRUE(Form<QAbstractButton>("btnEnable")->isChecked());
        EXPECT_TRUE(Form<QRadioButton>("radioAllow")->isChecked());
        EXPECT_EQ(Form<QLabel>("labTip")->text(), CDevCfgFireWall::strAllowTip);
        Form<QPushButton>("btnOK")->click();
        EXPECT_TRUE(WaitNotification("Set fire wall config Info successful."));
        EXPECT_FALSE(FireWall()->GetFloatDialog()->isVisible()) << "a good save closes the page";
    });
    // The first comparison is on what the page sent, the second on what the device stored, so a
    // failure tells which side changed the rules.
    EXPECT_EQ(Texts(LastSetList(false)), Texts(saved));
    EXPECT_EQ(TextsOf(DeviceFirewall()["allow"].toArray()), Texts(saved));
    EXPECT_EQ(TextsOf(DeviceFirewall()["forbid"].toArray()),
              QStringList({"0 1.1.1.1 1.1.1.1 0 0 0:0:0:0:0:0"}));
}

TEST_F(FireWallTest, AnAddedRuleIsSavedAfterTheDevicesRules) {
    SetDevice(2, {}, {Rule(0, "10.0.0.1", "10.0.0.1", 0, 0), Rule(0, "10.0.0.2", "10.0.0.2", 0, 0)});
    RunPage([&] {
        ASSERT_TRUE(WaitLoaded());
        EXPECT_TRUE(Form<QRadioButton>("radioForbid")->isChecked());
        EXPECT_EQ(Form<QLabel>("labTip")->text(), CDevCfgFireWall::strForbidTip);
        bool added = false;
        // Has to be set up before Add is clicked, because that click does not return until the
        // modal dialog has closed.
        WhenModal([&] {
            auto* dialog = qobject_cast<CDevCfgNetConfig*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            dialog->findChild<QIpAddrEdit*>("edtIPAddr")->setText("10.0.0.3");
            dialog->findChild<QSpinBox*>("spinStartPort")->setValue(8000);
            dialog->findChild<QSpinBox*>("spinEndPort")->setValue(8080);
            dialog->GetButton(0x400)->click();
            // Stays false if the active modal widget was not the rule dialog, which the check
            // after the click then reports.
            added = true;
        });
        Form<QPushButton>("btnAdd")->click();
        EXPECT_TRUE(added);
        EXPECT_EQ(Rows().first(), "10.0.0.3 8000-8080");
        Form<QPushButton>("btnOK")->click();
        EXPECT_TRUE(WaitNotification("Set fire wall config Info successful."));
    });
    // The dialog was given one address, and the rule carries it as both start and end.
    EXPECT_EQ(TextsOf(DeviceFirewall()["forbid"].toArray()),
              QStringList({"0 10.0.0.1 10.0.0.1 0 0 0:0:0:0:0:0", "0 10.0.0.2 10.0.0.2 0 0 0:0:0:0:0:0",
                           "0 10.0.0.3 10.0.0.3 8000 8080 0:0:0:0:0:0"}));
    EXPECT_EQ(DeviceFirewall()["mode"].toInt(), 2);
}

// Each mode is put into the page's own record and delivered as a reply. Modes 0 and 1 show the
// allow list and 2 the forbid list. With -1 and 5 the switch is on and the forbid button chosen
// but no rows appear, and only -1 disables the whole form.
TEST_F(FireWallTest, TheReportedModeSetsTheSwitchTheListAndWhatIsEnabled) {
    struct Row {
        int mode;
        bool switchOn;
        bool forbid;
        const char* rows;
        bool tableEnabled;
        bool formEnabled;
    };
    const Row rows[] = {
        {0, false, false, "10.0.0.1 /", false, true},
        {1, true, false, "10.0.0.1 /", true, true},
        {2, true, true, "10.9.9.9 /", true, true},
        {-1, true, true, "", true, false},
        {5, true, true, "", true, true},
    };
    sdk.swallowType = 121;  // the test answers the page's reads itself
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        RunPage([&] {
            // The page takes a reply only for the record it sent, so the test fills in that very
            // object instead of making one.
            auto* record = dynamic_cast<Quelt::DevConfigEx_FireWallFilterRule*>(sdk.sent.back().record);
            ASSERT_NE(record, nullptr);
            ASSERT_TRUE(Waiting());
            record->nMode = row.mode;
            record->vecAllowList = {Rule(0, "10.0.0.1", "10.0.0.1", 0, 0)};
            record->vecForbidList = {Rule(0, "10.9.9.9", "10.9.9.9", 0, 0)};
            // The signal is handled before emit returns, so the checks below need no event loop.
            // The result is 0 in each row, which leaves the mode as the only thing that differs.
            emit FireWall()->sgnGetInfo(0, record);
            EXPECT_FALSE(Waiting());
            EXPECT_EQ(Form<QAbstractButton>("btnEnable")->isChecked(), row.switchOn);
            EXPECT_EQ(Form<QRadioButton>("radioForbid")->isChecked(), row.forbid);
            EXPECT_EQ(Rows().join('|'), row.rows);
            // Asks whether the table would be enabled if the form were. With mode -1 the form is
            // disabled, and plain isEnabled would be false for the table too, hiding its own
            // state.
            EXPECT_EQ(Form<QWidget>("ctnTable")->isEnabledTo(Form<QWidget>("bgDevCfgFireWall")),
                      row.tableEnabled);
            EXPECT_EQ(Form<QWidget>("bgDevCfgFireWall")->isEnabled(), row.formEnabled);
            // With mode 0 the form stays usable so that the filter can be turned on. The second
            // click puts the switch back to off.
            if (row.mode == 0) {
                Form<QPushButton>("btnEnable")->click();
                EXPECT_TRUE(Form<QWidget>("ctnTable")->isEnabled()) << "the switch enables the table";
                Form<QPushButton>("btnEnable")->click();
            }
        });
    }
}

// An empty list is refused only while the switch is on. The first half deletes the sole allow rule
// and tries to save; the second half moves to the forbid list, empties it, turns the switch off
// and saves.
TEST_F(FireWallTest, SaveRulesFollowTheSwitchAndTheChosenList) {
    SetDevice(1, {Rule(0, "10.0.0.1", "10.0.0.1", 0, 0)}, {Rule(0, "10.9.9.9", "10.9.9.9", 0, 0)});
    RunPage([&] {
        ASSERT_TRUE(WaitLoaded());
        // The switch on and no rows: refused, nothing sent.
        Model()->item(0, 0)->setCheckState(Qt::Checked);
        Form<QPushButton>("btnDelete")->click();
        EXPECT_TRUE(Rows().isEmpty());
        // Drops the read made on opening, so that an empty list after OK means the click sent
        // nothing.
        sdk.sent.clear();
        Form<QPushButton>("btnOK")->click();
        EXPECT_TRUE(sdk.sent.empty());
        EXPECT_EQ(TakeNotificationTexts(), QStringList({"Enable fire wall, current list can not be empty!"}));

        // The forbid list chosen and the switch off: mode 0, the forbid
        // list emptied, the allow list as received.
        Form<QRadioButton>("radioForbid")->click();
        EXPECT_EQ(Rows(), QStringList({"10.9.9.9 /"}));
        // The row's own button sits in column 3 as an index widget and removes its row without a
        // tick.
        Form<KBGUI::KBTableView>("m_tabFireWall")
            ->indexWidget(Model()->index(0, 3))
            ->findChild<QPushButton*>("m_pBtnListDelete")
            ->click();
        EXPECT_TRUE(Rows().isEmpty());
        Form<QPushButton>("btnEnable")->click();
        Form<QPushButton>("btnOK")->click();
        EXPECT_TRUE(WaitNotification("Set fire wall config Info successful."));
    });
    ASSERT_FALSE(sdk.sent.empty());
    // Mode 0 comes from the switch, although the forbid button was still chosen.
    EXPECT_EQ(sdk.sent.back().mode, 0);
    EXPECT_EQ(DeviceFirewall()["mode"].toInt(), 0);
    // The allow rule deleted earlier is still on the device: choosing the other list dropped that
    // unsaved edit, and only the list on show is taken from the table.
    EXPECT_EQ(TextsOf(DeviceFirewall()["allow"].toArray()),
              QStringList({"0 10.0.0.1 10.0.0.1 0 0 0:0:0:0:0:0"}));
    EXPECT_TRUE(DeviceFirewall()["forbid"].toArray().isEmpty());
}

// The device's .1, .2, .3 show as .3, .2, .1. Deleting row 1 by its button removes .2, and ticking
// the new row 1 removes .1, which leaves .3.
TEST_F(FireWallTest, RowsGoOneByOneOrTickedAndARadioSwitchDropsAddedRows) {
    SetDevice(1,
              {Rule(0, "10.0.0.1", "10.0.0.1", 0, 0), Rule(0, "10.0.0.2", "10.0.0.2", 0, 0),
               Rule(0, "10.0.0.3", "10.0.0.3", 0, 0)},
              {});
    RunPage([&] {
        ASSERT_TRUE(WaitLoaded());
        auto* view = Form<KBGUI::KBTableView>("m_tabFireWall");
        // The index is taken at the moment of use, because rows below a deleted one move up.
        view->indexWidget(Model()->index(1, 3))->findChild<QPushButton*>("m_pBtnListDelete")->click();
        EXPECT_EQ(Rows(), QStringList({"10.0.0.3 /", "10.0.0.1 /"}));
        Form<QPushButton>("btnDelete")->click();  // nothing ticked
        EXPECT_EQ(Rows().size(), 2);
        Model()->item(1, 0)->setCheckState(Qt::Checked);
        Form<QPushButton>("btnDelete")->click();
        EXPECT_EQ(Rows(), QStringList({"10.0.0.3 /"}));
        EXPECT_NE(view->indexWidget(Model()->index(0, 3)), nullptr) << "the row keeps its delete button";

        // Puts a row in directly, without the dialog, so that an unsaved addition exists when the
        // list is switched.
        FireWall()->InsertItem(Rule(0, "10.0.0.7", "10.0.0.7", 0, 0));
        Form<QRadioButton>("radioForbid")->click();
        Form<QRadioButton>("radioAllow")->click();
        // Three rows means that the two deleted ones are back, while .7 is gone: switching
        // discards additions and deletions alike.
        EXPECT_EQ(Rows().size(), 3) << "the table comes from the device's lists again";
        EXPECT_FALSE(Rows().contains("10.0.0.7 /"));
    });
}

// A reply is matched by its record, not by its type. The foreign one has type 121 as well, yet it
// neither fills the table nor ends the wait, so the time-out still comes. The page's own reply is
// then accepted even after that time-out.
TEST_F(FireWallTest, ForeignRepliesAreIgnoredAndALateReplyStillCounts) {
    sdk.swallowType = 121;
    Testing::SetWaitDivisor(1000);  // the 10 s wait lasts 10 ms
    RunPage([&] {
        auto* record = dynamic_cast<Quelt::DevConfigEx_FireWallFilterRule*>(sdk.sent.back().record);
        ASSERT_NE(record, nullptr);
        auto* foreign = new ProbeRecord(121);
        emit FireWall()->sgnGetInfo(0, foreign);
        // The test made this record and gives it up itself, once the signal has been handled.
        foreign->Release();
        EXPECT_TRUE(Rows().isEmpty());
        EXPECT_TRUE(WaitNotification("Waiting for the device time out, please try again!"));
        EXPECT_FALSE(Waiting());
        EXPECT_TRUE(FireWall()->GetFloatDialog()->isVisible()) << "the page stays open";
        // The page's record is still in use after the time-out; a page that dropped it then could
        // not take the late reply.
        record->nMode = 1;
        record->vecAllowList = {Rule(0, "10.0.0.1", "10.0.0.1", 0, 0)};
        emit FireWall()->sgnGetInfo(0, record);
        EXPECT_EQ(Rows(), QStringList({"10.0.0.1 /"}));
        notifications << TakeNotificationTexts();
        EXPECT_FALSE(notifications.contains("Waiting for the device time out, please try again!"))
            << "the time-out is told once";
    });
}

// First the read is refused when the page opens, then a save is turned down by the device. Both
// times a notification is shown and the page stays open to try again.
TEST_F(FireWallTest, ARefusedReadAndAFailedSaveLeaveThePageOpen) {
    sdk.refuseWith = -1;
    RunPage([&] {
        // Read without waiting: a refused request is reported at once, and no reply is expected.
        EXPECT_EQ(TakeNotificationTexts(), QStringList({"Failed to get fire wall config Info!"}));
        EXPECT_FALSE(Waiting());
        EXPECT_TRUE(Rows().isEmpty());
        sdk.refuseWith = 0;
        // Asks the device again on the same open page, now that requests are accepted.
        FireWall()->ResetInfo();
        ASSERT_TRUE(WaitFor([&] { return !Waiting(); }));
        // InsertItem does not pass the dialog's MAC check, so the malformed address gets as far as
        // the device.
        FireWall()->InsertItem(Rule(0, "10.0.0.1", "10.0.0.1", 0, 0, "zz:not:a:mac:at:all"));
        // Leaves the switch on whatever mode the device reported: if the first click turned it
        // off, the second turns it on again.
        Form<QPushButton>("btnEnable")->click();
        if (!Form<QAbstractButton>("btnEnable")->isChecked()) Form<QPushButton>("btnEnable")->click();
        Form<QPushButton>("btnOK")->click();
        EXPECT_TRUE(WaitNotification("Failed to set fire wall config Info!")) << "the device refuses the MAC";
        EXPECT_TRUE(FireWall()->GetFloatDialog()->isVisible());
    });
}

// While the page is open, the header's buttons in wgtSystem are disabled. Hiding the header must
// close the page and enable them again, or they would stay dead when the header comes back.
TEST_F(FireWallTest, HidingTheHeaderClosesTheOpenPage) {
    bool enabledAgain = false;
    RunPage([&] {
        ASSERT_TRUE(WaitLoaded());
        EXPECT_FALSE(Header()->findChild<QWidget*>("wgtSystem")->isEnabled());
        Header()->hide();
        EXPECT_TRUE(WaitFor([&] { return !FireWall()->GetFloatDialog()->isVisible(); }));
        enabledAgain = Header()->findChild<QWidget*>("wgtSystem")->isEnabled();
    });
    EXPECT_TRUE(enabledAgain);
}

// --- The rule dialog ---

class NetConfigTest : public ::testing::Test {
protected:
    // A message box that no test expected fails the test it appeared in.
    void TearDown() override { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }
    template <class T>
    T* Child(const char* name) {
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // The enum value is used as the combo box index, so the entries must stay in the enum's order.
    void Mode(NetConfigMode_e mode) { Child<QComboBox>("comboAddMode")->setCurrentIndex(mode); }
    // Fills as many fields as both lists have, so an empty list leaves the editor untouched. It
    // relies on the line edits being found in the order of the address parts.
    void SetMac(const QStringList& fields) {
        const QList<QLineEdit*> edits = Child<QMacEdit>("edtMac")->findChildren<QLineEdit*>();
        for (int i = 0; i < edits.size() && i < fields.size(); ++i) edits[i]->setText(fields[i]);
    }
    // Writes into the spin boxes' inner line edits, because setValue can't leave a box empty and
    // the "Port can not be empty!" case needs that.
    void Ports(const char* start, const char* end) {
        for (auto [name, text] :
             {std::pair<const char*, const char*>{"spinStartPort", start}, {"spinEndPort", end}}) {
            QLineEdit* edit = Child<QSpinBox>(name)->findChild<QLineEdit*>();
            edit->setText(QString::fromLatin1(text));
        }
    }
    // OK pressed: the message shown, or the rule taken when it closed.
    QString Ok(Quelt::NetFilterAddrInfo_t& rule) {
        // Discards earlier notifications, so the text returned comes from this press alone.
        TakeNotificationTexts();
        // One dialog serves all rows of a test; without this, a refused entry would still show the
        // result of an accepted one before it.
        dialog.setResult(0);
        dialog.GetButton(0x400)->click();
        const QStringList texts = TakeNotificationTexts();
        if (dialog.result() == QDialog::Accepted) dialog.GetNetFilterInfo(rule);
        return texts.join('|');
    }

    // Declared before the dialog, so the folder is set up before the dialog is built and outlives
    // it.
    DevCfgAppFolder folder;
    CDevCfgNetConfig dialog;
};

TEST_F(NetConfigTest, EveryModeChecksItsEntriesAndMakesItsRule) {
    struct Row {
        NetConfigMode_e mode;
        const char* ip;  // IP, or start address
        const char* end;
        QStringList mac;
        bool allPorts;
        const char* startPort;
        const char* endPort;
        const char* message;
        const char* rule;
    };
    const Row rows[] = {
        {NetConfig_IP, "0.0.0.0", "", {}, false, "80", "80", "Invalid IP address!", ""},
        {NetConfig_IP, "", "", {}, false, "80", "80", "IP name can not be empty!", ""},
        {NetConfig_IP, "10.0.0", "", {}, false, "80", "80", "Invalid IP address!", ""},
        {NetConfig_IP, "10.0.0.256", "", {}, false, "80", "80", "Invalid IP address!", ""},
        {NetConfig_IP,
         "10.0.0.5",
         "",
         {},
         false,
         "100",
         "99",
         "Start port can not be bigger than end port!",
         ""},
        {NetConfig_IP, "10.0.0.5", "", {}, false, "", "99", "Port can not be empty!", ""},
        {NetConfig_IP, "10.0.0.5", "", {}, false, "80", "80", "", "0 10.0.0.5 10.0.0.5 80 80 0:0:0:0:0:0"},
        {NetConfig_IP, "10.0.0.5", "", {}, true, "", "", "", "0 10.0.0.5 10.0.0.5 0 0 0:0:0:0:0:0"},
        {NetConfig_IPSegment,
         "192.168.1.9",
         "192.168.1.10",
         {},
         false,
         "1",
         "1024",
         "",
         "0 192.168.1.9 192.168.1.10 1 1024 0:0:0:0:0:0"},
        {NetConfig_IPSegment,
         "192.168.1.10",
         "192.168.1.9",
         {},
         false,
         "1",
         "1024",
         "Start IP address is beyond the end IP address!",
         ""},
        {NetConfig_IPSegment,
         "192.168.1.9",
         "192.168.1.9",
         {},
         true,
         "",
         "",
         "",
         "0 192.168.1.9 192.168.1.9 0 0 0:0:0:0:0:0"},
        {NetConfig_MAC, "", "", {"0", "0", "0", "0", "0", "0"}, false, "", "", "Invalid Mac address!", ""},
        {NetConfig_MAC,
         "",
         "",
         {"a1", "b2", "c3", "d4", "e5", "f6"},
         false,
         "",
         "",
         "",
         "0 0.0.0.0 0.0.0.0 0 0 a1:b2:c3:d4:e5:f6"},
        {NetConfig_AllIP, "", "", {}, false, "22", "23", "", "0 0.0.0.0 0.0.0.0 22 23 0:0:0:0:0:0"},
        {NetConfig_AllIP, "", "", {}, false, "23", "22", "Start port can not be bigger than end port!", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.mode << " " << row.ip << " " << row.message);
        // Setting the combo box to the index it already has signals no change, so the mode is left
        // and entered again. That clears the entries and the all-ports button left by the row
        // before.
        Mode(row.mode == NetConfig_IP ? NetConfig_AllIP : NetConfig_IP);
        Mode(row.mode);
        // Only the single-address mode has its own field; the others write to the range's start,
        // which is empty text for the modes without an address.
        Child<QIpAddrEdit>(row.mode == NetConfig_IP ? "edtIPAddr" : "edtStartIP")->setText(row.ip);
        Child<QIpAddrEdit>("edtEndIP")->setText(row.end);
        SetMac(row.mac);
        if (row.allPorts) Child<QPushButton>("btnAllPort")->click();
        Ports(row.startPort, row.endPort);
        Quelt::NetFilterAddrInfo_t rule;
        EXPECT_EQ(Ok(rule), row.message);
        // Acceptance is checked apart from the message, so a dialog that refuses silently fails
        // too.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, *row.rule != '\0');
        if (*row.rule != '\0') {
            EXPECT_EQ(Text(rule), row.rule);
        }
    }
    // The checks are also called directly, with text of the wrong shape: too few parts, an empty
    // part, and 256 against the highest allowed octet, 255.
    EXPECT_FALSE(dialog.CheckIPValidate("10.0.0", false)) << "three octets";
    EXPECT_FALSE(dialog.CheckIPValidate("10..0.1", false)) << "an empty octet";
    EXPECT_FALSE(dialog.CheckIPValidate("10.0.0.256", false));
    EXPECT_TRUE(dialog.CheckIPValidate("10.0.0.255", false));
    EXPECT_FALSE(dialog.CheckMacValidate("a1:b2:c3", false)) << "three parts";
}

// Address, ports and MAC belong to different modes, and a field hidden by one mode must not keep a
// value from another.
TEST_F(NetConfigTest, EachModeShowsItsRowsAndAChangeClearsTheEntries) {
    struct Row {
        NetConfigMode_e mode;
        QStringList shown;
    };
    const QStringList all = {"comboIPType", "edtIPAddr",  "edtStartIP",      "edtEndIP",
                             "edtMac",      "btnAllPort", "ctnStartPortEdt", "ctnEndPortEdt"};
    const Row rows[] = {
        {NetConfig_IP, {"comboIPType", "edtIPAddr", "btnAllPort", "ctnStartPortEdt", "ctnEndPortEdt"}},
        {NetConfig_IPSegment,
         {"comboIPType", "edtStartIP", "edtEndIP", "btnAllPort", "ctnStartPortEdt", "ctnEndPortEdt"}},
        {NetConfig_MAC, {"edtMac"}},
        {NetConfig_AllIP, {"ctnStartPortEdt", "ctnEndPortEdt"}},
    };
    EXPECT_EQ(dialog.windowTitle(), "Add");
    EXPECT_EQ(dialog.size(), QSize(450, 340));
    for (const Row& row : rows) {
        // Entries are made first, so that the cleared state below is the work of the mode change.
        Child<QIpAddrEdit>("edtIPAddr")->setText("10.0.0.1");
        Child<QPushButton>("btnAllPort")->setChecked(true);
        // The detour goes through MAC, or through IP when MAC itself is tested, so that the index
        // really changes.
        Mode(row.mode == NetConfig_MAC ? NetConfig_IP : NetConfig_MAC);
        Mode(row.mode);
        for (const QString& name : all) {
            // The dialog is never shown here, so isVisible would be false for every child;
            // isHidden tells what the mode itself has hidden.
            EXPECT_EQ(!Child<QWidget>(name.toLatin1().constData())->isHidden(), row.shown.contains(name))
                << row.mode << " " << name.toStdString();
        }
        // An address editor with four empty parts reads as its three dots.
        EXPECT_EQ(Child<QIpAddrEdit>("edtIPAddr")->text(), "...");
        EXPECT_FALSE(Child<QPushButton>("btnAllPort")->isChecked());
    }
    Mode(NetConfig_IP);
    // The button works as a toggle: all ports hides the port boxes, and a second click brings them
    // back.
    Child<QPushButton>("btnAllPort")->click();
    EXPECT_TRUE(Child<QWidget>("ctnStartPortEdt")->isHidden());
    Child<QPushButton>("btnAllPort")->click();
    EXPECT_FALSE(Child<QWidget>("ctnEndPortEdt")->isHidden());
}

}  // namespace
