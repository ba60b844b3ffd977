// The device's configuration file: exported, imported and exported again
// with the simulated device it comes back byte for byte and is JSON that
// Python reads; refused lengths, empty files and NUL bytes are handled.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <memory>

#include "WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/Testing.h"
#include "kbqttest/Dialogs.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// The SDK's device manager, scripted.
class FakeSdkDevices : public Quelt::IQUELTDeviceManager {
public:
    // Keeps exactly count bytes, NULs included, so a test can compare what was sent byte for byte.
    int ImportDeviceConfig(int64_t, const char* bytes, int count) override {
        imported.append(QByteArray(bytes, count));
        return 0;
    }
    // The reported length is independent of the text written: the buffer gets "{}", while outLen
    // is whatever the test put in exportLength. That exercises the caller's length check on its
    // own.
    int ExportDeviceConfig(int64_t, char* buf, int size, int& outLen) override {
        qstrncpy(buf, "{}", size);
        outLen = exportLength;
        return 0;
    }
    int GetDeviceNetInterface(int64_t, std::string, Quelt::tagNetInterfaceInfo&) override { return -1; }
    int SetDeviceNetInterface(int64_t, std::string, const Quelt::tagNetInterfaceInfo&) override { return -1; }

    QList<QByteArray> imported;
    int exportLength = 2;
};

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.siteLoaded);
        // Read, change one field, write back: the other timings keep their values, and the short
        // reboot keeps the wait after an import brief.
        Quelt::Testing::Timing timing = Quelt::Testing::GetTiming();
        timing.rebootMs = 50;
        Quelt::Testing::SetTiming(timing);
    }
    void TearDown() override {
        // The widget goes first, then the deletions it deferred, and only then are the message
        // boxes counted, so one raised during teardown is still noticed.
        header.reset();
        DeleteLaterNow();
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }
    void MakeHeader() {
        header = std::make_unique<CDeviceResourceList>(nullptr);
        KWDXLogic::IDevice* device = theApp.pDeviceManager->GetDevice(1);
        header->SetDisplayInfo(1, device, true);
        // Gives back the reference GetDevice handed out. The notifications are drained next so
        // that later checks see only those of their own step.
        device->Release();
        KBGUI::Testing::TakeNotifications();
    }
    QByteArray Export(const QString& name) {
        // The answer is queued before the call because the dialog opens inside it. A file that was
        // never written comes back as an empty array, the same as an empty file.
        kbqttest::AnswerNextFileDialog(folder.File(name));
        header->ExportDevCfgFile();
        QFile file(folder.File(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Import(const QString& name) {
        // The question comes before the file dialog, so both answers must be waiting before the
        // import starts.
        KBGUI::Testing::QueueMessageBoxAnswers({0x400});
        kbqttest::AnswerNextFileDialog(folder.File(name));
        header->ImportDevCfgFile();
    }
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder.File(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Members are destroyed in reverse order, so the folder outlives the host services and the
    // widget.
    DevCfgAppFolder folder;
    HostServices host;
    std::unique_ptr<CDeviceResourceList> header;
};

TEST_F(ConfigFileTest, ExportImportExportGivesTheSameBytesAndTheFileIsJson) {
    MakeHeader();
    const QByteArray first = Export("first.json");
    // Without this check two failed exports would compare equal at the end.
    ASSERT_FALSE(first.isEmpty());
    const QList<KBGUI::Testing::Notification> exported = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported[0].title, "Export successfully!");
    EXPECT_EQ(exported[0].text, folder.File("first.json"));
    QProcess python;
    python.setStandardOutputFile(QProcess::nullDevice());
    python.start("python3", {"-m", "json.tool", folder.File("first.json")});
    ASSERT_TRUE(python.waitForFinished());
    EXPECT_EQ(python.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    Import("first.json");
    EXPECT_EQ(TakeNotificationTexts(), QStringList({"Import device config file success!"}));
    // The import reboots the device; it answers again once it is back.
    EXPECT_TRUE(WaitFor([] {
        Quelt::Testing::DeviceStateView state;
        // Online and not rebooting can also describe a device that has yet to go down, so the
        // StartUp entry at the front of the log is required too. The emptiness test guards
        // front().
        return Quelt::Testing::DeviceState(1, state) && state.online && !state.rebooting &&
               !state.logTypes.empty() && state.logTypes.front() == "StartUp";
    }));

    EXPECT_EQ(Export("second.json"), first);
}

TEST_F(ConfigFileTest, RefusedLengthsEmptyFilesAndNulBytes) {
    FakeSdkDevices sdk;
    // The fake is in place before the refill and before MakeHeader fetches the device.
    host.manager.UseModules(nullptr, nullptr, &sdk);
    host.Refill();
    MakeHeader();

    // 0x200000 is 2097152 bytes, so the two lengths tried are one past the limit and the limit
    // itself.
    sdk.exportLength = 0x200001;  // more than the buffer holds
    Export("long.json");
    EXPECT_FALSE(QFile::exists(folder.File("long.json")));
    EXPECT_EQ(TakeNotificationTexts(), QStringList({"Export device config file failed!"}));
    sdk.exportLength = 0x200000;  // the whole buffer is still the device's text
    Export("full.json");
    EXPECT_TRUE(QFile::exists(folder.File("full.json")));
    EXPECT_TRUE(TakeNotificationTexts().contains(folder.File("full.json")));

    WriteFile("empty.json", QByteArray());
    Import("empty.json");
    EXPECT_EQ(TakeNotificationTexts(), QStringList({"There are no data to import!"}));
    EXPECT_TRUE(sdk.imported.isEmpty());

    // The explicit length 9 is needed because the literal would otherwise end at its first NUL.
    WriteFile("nul.json", QByteArray("ab\0cd\nef\n", 9));
    Import("nul.json");
    ASSERT_EQ(sdk.imported.size(), 1);
    // The first line is cut at its NUL, losing "cd" and its line break; "ef" keeps its own. With
    // the closing NUL that makes 2 + 3 + 1 = 6 bytes.
    EXPECT_EQ(sdk.imported[0], QByteArray("abef\n\0", 6));

    KBGUI::Testing::QueueMessageBoxAnswers({0x2000});
    header->ImportDevCfgFile();  // declined: no file dialog, nothing sent
    EXPECT_EQ(sdk.imported.size(), 1);
}

}  // namespace
