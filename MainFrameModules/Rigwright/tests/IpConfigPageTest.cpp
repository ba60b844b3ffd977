// The device IP and DNS page: the address check, what DHCP and automatic DNS
// do to the form and to what is written, a failed read, a refused standby
// DNS, and a round trip through the simulated device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "Controller/WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgDNSConfig.h"
#include "Groundwork/QIpAddrEdit.h"
#include "Keystone/Testing.h"
#include "PageFixture.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Address, mask and gateway are the same in each case, so a case varies just the DHCP flag, the
// DNS mode and the two servers. An empty string stands for a server the device does not have.
// strReserved keeps its default.
Quelt::tagNetInterfaceInfo Interface(bool dhcp, bool dnsAuto, const char* firstDns, const char* standbyDns) {
    Quelt::tagNetInterfaceInfo info;
    info.ip = "10.1.2.3";
    info.mask = "255.255.0.0";
    info.gateway = "10.1.0.1";
    info.dhcpEnable = dhcp;
    info.dnsAuto = dnsAuto;
    info.firstDns = firstDns;
    info.standbyDns = standbyDns;
    return info;
}

// The short lookups below go through the fixture's Form, by the object name of the control. The
// cases set net.reported or net.getResult before Open, since the page reads the device while it
// opens, and look at net.written after it.
class IpConfigPageTest : public PageFixture<CDevCfgDNSConfig> {
protected:
    QIpAddrEdit* Edit(const char* name) const { return Form<QIpAddrEdit>(name); }
    QPushButton* Button(const char* name) const { return Form<QPushButton>(name); }
    // Qt's isEnabled is also false when a parent widget is disabled, so asking a group such as
    // wgtManualIp tells whether what lies inside it can be edited.
    bool Enabled(const char* name) const { return Form(name)->isEnabled(); }
};

// Each text is checked twice, because the second argument decides whether a refusal is notified;
// the verdict must be the same either way.
TEST_F(IpConfigPageTest, AddressCheckTellsEmptyFromInvalid) {
    struct Row {
        const char* text;
        bool valid;
        const char* message;
    };
    const Row rows[] = {
        {"0.0.0.0", false, "Invalid IP address!"},
        {"...", false, "IP name can not be empty!"},
        {"192.168.1", false, "Invalid IP address!"},
        {"192.168.1.256", false, "Invalid IP address!"},
        {"192..1.1", false, "Invalid IP address!"},
        {"1.2.3.4.5", false, "Invalid IP address!"},
        {"255.255.255.255", true, ""},
        {"255.0.255.0", true, ""},  // a mask is checked as an address
        {"10.0.0.1", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(page->CheckIPValidate(row.text, false), row.valid);
        // Taking the texts also empties the list, so what is taken after the second call comes
        // from that call.
        EXPECT_TRUE(TakeNotificationTexts().isEmpty());
        EXPECT_EQ(page->CheckIPValidate(row.text, true), row.valid);
        const QStringList messages = TakeNotificationTexts();
        EXPECT_EQ(messages, row.valid ? QStringList() : QStringList{row.message});
    }
}

TEST_F(IpConfigPageTest, DhcpOnWritesTheAddressLastReadFromTheDevice) {
    net.reported = Interface(false, false, "10.0.0.53", "10.0.0.54");
    Open(5, [&] {
        EXPECT_EQ(Edit("edtIp")->text(), "10.1.2.3");
        EXPECT_EQ(Edit("edtSubMask")->text(), "255.255.0.0");
        EXPECT_EQ(Edit("edtGateway")->text(), "10.1.0.1");
        EXPECT_EQ(Edit("edtFirstDNS")->text(), "10.0.0.53");
        EXPECT_EQ(Edit("edtStandyDNS")->text(), "10.0.0.54");
        EXPECT_TRUE(Enabled("wgtManualIp"));
        EXPECT_FALSE(Button("btnAutoDNS")->isChecked());
        // Automatic DNS can be chosen just while DHCP is on.
        EXPECT_FALSE(Enabled("btnAutoDNS"));

        Edit("edtIp")->setText("10.9.9.9");
        Button("btnDHCPEnable")->click();  // on
        EXPECT_FALSE(Enabled("wgtManualIp"));
        EXPECT_TRUE(Enabled("btnAutoDNS"));
        // Turning DHCP on makes automatic DNS available but does not select it, so the servers
        // stay editable and are written as they stand.
        EXPECT_FALSE(Button("btnAutoDNS")->isChecked());
        EXPECT_TRUE(Enabled("wgtManualDNS"));
        Button("btnOK")->click();
        EXPECT_FALSE(PanelOpen());
    });
    // An assertion that ends the case, since the next line takes the first element.
    ASSERT_EQ(net.written.size(), 1u);
    const Quelt::tagNetInterfaceInfo& written = net.written[0];
    EXPECT_TRUE(written.dhcpEnable);
    EXPECT_EQ(written.ip, "10.1.2.3");
    EXPECT_EQ(written.mask, "255.255.0.0");
    EXPECT_EQ(written.gateway, "10.1.0.1");
    EXPECT_FALSE(written.dnsAuto);
    EXPECT_EQ(written.firstDns, "10.0.0.53");
    EXPECT_EQ(written.standbyDns, "10.0.0.54");
    EXPECT_TRUE(written.strReserved.empty());
    EXPECT_EQ(net.addresses, (std::vector<std::string>{"127.0.0.15", "127.0.0.15"}));
    EXPECT_EQ(TakeNotificationTexts(), QStringList{"Set device net config success!"});
}

TEST_F(IpConfigPageTest, DhcpOffForcesTheDnsServersToBeGivenByHand) {
    net.reported = Interface(true, true, "", "");
    Open(5, [&] {
        EXPECT_TRUE(Button("btnAutoDNS")->isChecked());
        EXPECT_TRUE(Enabled("btnAutoDNS"));
        EXPECT_FALSE(Enabled("wgtManualDNS"));
        EXPECT_FALSE(Enabled("wgtManualIp"));
        Button("btnDHCPEnable")->click();  // off
        EXPECT_TRUE(Enabled("wgtManualIp"));
        EXPECT_FALSE(Button("btnAutoDNS")->isChecked());
        EXPECT_FALSE(Enabled("btnAutoDNS"));
        EXPECT_TRUE(Enabled("wgtManualDNS"));
        Button("btnDHCPEnable")->click();  // on again: DNS stays manual
        EXPECT_FALSE(Button("btnAutoDNS")->isChecked());
        EXPECT_TRUE(Enabled("btnAutoDNS"));
        Button("btnAutoDNS")->click();
        EXPECT_FALSE(Enabled("wgtManualDNS"));
    });
    // A device without DHCP that reports automatic DNS shows and writes it
    // as given by hand.
    net.reported = Interface(false, true, "10.0.0.53", "10.0.0.54");
    Open(5, [&] {
        EXPECT_FALSE(Button("btnAutoDNS")->isChecked());
        Button("btnOK")->click();
    });
    // The first opening changed the form without pressing Save, so the single write is that of the
    // second opening.
    ASSERT_EQ(net.written.size(), 1u);
    EXPECT_FALSE(net.written[0].dhcpEnable);
    EXPECT_FALSE(net.written[0].dnsAuto);
    EXPECT_EQ(net.written[0].ip, "10.1.2.3");
    EXPECT_EQ(net.written[0].firstDns, "10.0.0.53");
}

// Save stays off until a read succeeded: the reset form would switch a
// device with a fixed address to DHCP.
TEST_F(IpConfigPageTest, AFailedReadOpensTheResetFormWithSaveOff) {
    net.getResult = Quelt::QUELT_ERR_OFFLINE;
    Open(5, [&] {
        EXPECT_TRUE(PanelOpen());
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Get device net config failed!"});
        EXPECT_TRUE(Button("btnDHCPEnable")->isChecked());
        EXPECT_TRUE(Button("btnAutoDNS")->isChecked());
        EXPECT_FALSE(Enabled("wgtManualIp"));
        EXPECT_FALSE(Enabled("wgtManualDNS"));
        // Empty edits show that the form was reset and holds no address from the device.
        for (const char* edit : {"edtIp", "edtSubMask", "edtGateway", "edtFirstDNS", "edtStandyDNS"}) {
            EXPECT_EQ(Edit(edit)->text(), "...") << edit;
        }
        EXPECT_FALSE(Enabled("btnOK"));
        // Qt ignores click on a disabled button, so the panel stays open and nothing is written.
        Button("btnOK")->click();
        EXPECT_TRUE(PanelOpen());
        EXPECT_TRUE(Enabled("btnCancel"));
    });
    EXPECT_TRUE(net.written.empty());
    // A read that succeeds turns Save on; one that fails after it, off again.
    net.getResult = 0;
    // The same page object is opened three times in this case, so each opening has to settle the
    // Save button anew.
    net.reported = Interface(false, false, "10.0.0.53", "10.0.0.54");
    Open(5, [&] { EXPECT_TRUE(Enabled("btnOK")); });
    net.getResult = Quelt::QUELT_ERR_OFFLINE;
    Open(5, [&] {
        EXPECT_FALSE(Enabled("btnOK"));
        EXPECT_EQ(Edit("edtIp")->text(), "...");
    });
    EXPECT_TRUE(net.written.empty());
}

TEST_F(IpConfigPageTest, AManualDnsWithoutAStandbyServerIsRefused) {
    net.reported = Interface(false, false, "10.0.0.53", "");
    Open(5, [&] {
        Button("btnOK")->click();
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"DNS server address exception!"});
        EXPECT_TRUE(PanelOpen());
        // The standby server is still empty, so both the address and the DNS are now wrong. The
        // single message shows that the address is checked first and that its refusal ends the
        // save.
        Edit("edtIp")->setText("10.1.2.");
        Button("btnOK")->click();
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Invalid IP address!"});
        EXPECT_TRUE(PanelOpen());
    });
    EXPECT_TRUE(net.written.empty());
}

// A number without a device is not even asked for: no read is made and, unlike after a failed
// read, no message is raised.
TEST_F(IpConfigPageTest, AnUnknownDeviceOpensEmptyAndSavesNothing) {
    Open(999, [&] {
        EXPECT_TRUE(PanelOpen());
        EXPECT_FALSE(Enabled("btnOK"));
        Button("btnCancel")->click();
        EXPECT_FALSE(PanelOpen());
    });
    EXPECT_EQ(net.gets, 0);
    EXPECT_TRUE(net.written.empty());
    EXPECT_TRUE(TakeNotificationTexts().isEmpty());
}

// Here the page works against the simulated device instead of the fixture's net, so reading,
// saving and reading again are covered together.
TEST(IpConfigPageWithDevice, WhatIsSavedIsWhatTheDeviceReportsNextTime) {
    ScopedTimeZone zone("UTC");
    DevCfgAppFolder folder;
    HostServices host;
    ASSERT_TRUE(host.siteLoaded);
    // Declared before page and so destroyed after it: a Qt parent deletes the children it still
    // has, which must not happen to an object on the stack.
    QWidget parent;
    CDevCfgDNSConfig page(&parent);
    QWidget* form = page.GetFloatDialog();
    auto edit = [form](const char* name) { return form->findChild<QIpAddrEdit*>(name); };
    // Drops texts raised during the set-up, so the exact comparison after the save sees just its
    // own message.
    TakeNotificationTexts();
    RunModal(
        form, [&] { page.RefreshData(5); },
        [&] {
            EXPECT_EQ(edit("edtIp")->text(), "127.0.0.15");
            EXPECT_EQ(edit("edtSubMask")->text(), "255.255.255.0");
            EXPECT_EQ(edit("edtGateway")->text(), "127.0.0.1");
            EXPECT_EQ(edit("edtFirstDNS")->text(), "127.0.0.1");
            EXPECT_EQ(edit("edtStandyDNS")->text(), "...");
            edit("edtIp")->setText("127.0.0.55");
            // The device reports no standby server, and with DNS given by hand the save would be
            // refused without one.
            edit("edtStandyDNS")->setText("127.0.0.2");
            form->findChild<QPushButton*>("btnOK")->click();
        });
    EXPECT_EQ(TakeNotificationTexts(), QStringList{"Set device net config success!"});
    Quelt::Testing::DeviceStateView state;
    // Asks the simulated device directly, so the new address is confirmed without relying on the
    // page.
    ASSERT_TRUE(Quelt::Testing::DeviceState(5, state));
    EXPECT_EQ(state.ip, "127.0.0.55");
    RunModal(
        form, [&] { page.RefreshData(5); },
        [&] {
            EXPECT_EQ(edit("edtIp")->text(), "127.0.0.55");
            EXPECT_EQ(edit("edtStandyDNS")->text(), "127.0.0.2");
            EXPECT_FALSE(form->findChild<QPushButton*>("btnDHCPEnable")->isChecked());
        });
    // A failed read would have left a message here, so the values above were read from the device.
    EXPECT_TRUE(TakeNotificationTexts().isEmpty());
}

}  // namespace
