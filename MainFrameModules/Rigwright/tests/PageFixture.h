// A test of one operation page (time, password, IP) of its own: the page on
// a parent that plays the header, the fixture site, the time zone pinned to
// UTC, and scripted SDK modules that keep what the page sends.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBGui/Testing.h"
#include "PageTestSupport.h"

namespace RigwrightTest {

template <class Page>
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.siteLoaded);
        host.manager.UseModules(nullptr, &sdk, &net);
        host.Refill();
        page = std::make_unique<Page>(&parent);
        TakeNotificationTexts();
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeShownTips();
    }
    void TearDown() override {
        page.reset();
        Rigwright::Testing::SetWaitDivisor(1);
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    // A widget of the page's form.
    template <class T = QWidget>
    T* Form(const char* name) const {
        return page->GetFloatDialog()->template findChild<T*>(name);
    }
    bool PanelOpen() const { return page->GetFloatDialog()->isVisible(); }
    WaitingWidget_DevCfgCtrl* Overlay() const { return parent.findChild<WaitingWidget_DevCfgCtrl*>(); }
    // Opens the page for the device and runs inside during its modal run.
    void Open(int64_t device, const std::function<void()>& inside) {
        RunModal(
            page->GetFloatDialog(), [this, device] { page->RefreshData(device); }, inside);
    }
    void Renew() {
        page = std::make_unique<Page>(&parent);
        sdk.Clear();
    }

    ScopedTimeZone zone{"UTC"};
    DevCfgAppFolder folder;
    HostServices host;
    RecordingDevConfigEx sdk;
    ScriptedNetInterface net;
    QWidget parent;
    std::unique_ptr<Page> page;
};

}  // namespace RigwrightTest
