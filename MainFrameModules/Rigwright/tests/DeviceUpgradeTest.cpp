// The firmware upgrade dialog with a scripted device-control module: every
// outcome of a run, the stall of either phase ending in a time-out, the
// refusal to close while upgrading, by the close button or Escape, and the
// progress text readable on the bar's fill and beside it in each skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceUpgradeDlg.h"
#include "DeviceConfig/Testing.h"
#include "KBGui/KBSkin.h"
#include "kbqttest/Contrast.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

constexpr int kOk = 0x400;
constexpr int kCancel = 0x400000;
const QString kTimeOut = "Waiting for the device time out, please try again!";

struct Progress {
    int64_t device;
    int64_t total;
    int64_t received;
    int progress;
};

// The device's upgrade progress, as the SDK reports it to the dialog.
void Deliver(CDeviceUpgradeDlg& dialog, const Progress& p) {
    Quelt::DevControlNotifyUpgradeMsg message;
    message.messageId = 11009;
    message.deviceId = p.device;
    message.totalSize = p.total;
    message.receivedSize = p.received;
    message.progress = p.progress;
    dialog.DealCBMessage(&message);
}

class DeviceUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.pQUELT = &entity;
        Testing::SetWaitDivisor(1000);  // 5 s are 5 ms, 60 s are 60 ms
        dialog = std::make_unique<CDeviceUpgradeDlg>(nullptr);
        dialog->RefreshWindows(1);
        dialog->show();
        TakeNotificationTexts();
    }
    void TearDown() override {
        dialog.reset();
        theApp.pQUELT = nullptr;
        Testing::SetWaitDivisor(1);
    }

    QLineEdit* Path() const { return dialog->findChild<QLineEdit*>("lineUpgrade"); }
    void Start(const QString& path) {
        Path()->setText(path);
        dialog->GetButton(kOk)->click();
    }
    void Deliver(const Progress& p) { ::Deliver(*dialog, p); }
    QStringList WaitForNotification() {
        QStringList seen;
        WaitFor([&] {
            seen += TakeNotificationTexts();
            return !seen.isEmpty();
        });
        return seen;
    }

    DevCfgAppFolder folder;
    FakeEntity entity;
    std::unique_ptr<CDeviceUpgradeDlg> dialog;
};

TEST_F(DeviceUpgradeTest, EveryRunEndsInSuccessFailureOrATimeOutEvenWhenTheDeviceStalls) {
    struct Row {
        const char* what;
        std::vector<Progress> messages;
        QString notification;
        bool closed;
    };
    const Row rows[] = {
        {"no message at all", {}, kTimeOut, false},
        {"stalled download", {{1, 200, 100, 0}}, kTimeOut, false},
        {"stalled upgrade", {{1, 200, 200, 0}, {1, 0, 0, 50}}, kTimeOut, false},
        {"messages of another device only", {{2, 200, 100, 0}}, kTimeOut, false},
        {"device failure", {{1, 200, 200, 0}, {1, 0, 0, 30}, {1, 0, 0, -1}}, "Failed to upgrade!", true},
        {"success",
         {{1, 200, 100, 0}, {1, 200, 200, 0}, {1, 0, 0, 10}, {1, 0, 0, 100}},
         "Successfully upgrade!",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dialog->RefreshWindows(1);
        dialog->show();
        entity.control.calls.clear();
        QSignalSpy success(dialog.get(), &CDeviceUpgradeDlg::SignalUpgradeSuccess);
        Start("  /tmp/firmware.bin ");
        EXPECT_EQ(entity.control.calls, QStringList({"start /tmp/firmware.bin"}));
        EXPECT_FALSE(dialog->GetButton(kOk)->isEnabled());
        EXPECT_FALSE(dialog->GetButton(kCancel)->isEnabled());
        for (const Progress& p : row.messages) Deliver(p);

        EXPECT_EQ(WaitForNotification(), QStringList({row.notification}));
        EXPECT_EQ(dialog->isVisible(), !row.closed);
        EXPECT_EQ(entity.control.calls.size(), 2);
        EXPECT_EQ(entity.control.calls.value(1), "stop");
        EXPECT_EQ(success.count(), row.notification == "Successfully upgrade!" ? 1 : 0);
        if (!row.closed) {
            // Ready for another attempt on the same device.
            EXPECT_TRUE(dialog->GetButton(kOk)->isEnabled());
            EXPECT_TRUE(Path()->isEnabled());
            EXPECT_TRUE(Path()->text().isEmpty());
        }
    }
}

TEST_F(DeviceUpgradeTest, ProgressShowsOnTheBarOfItsPhase) {
    Start("/tmp/firmware.bin");
    auto* download = dialog->findChild<QProgressBar*>("barDownload");
    auto* upgrade = dialog->findChild<QProgressBar*>("barUpgrade");
    Deliver({1, 200, 84, 0});
    EXPECT_TRUE(download->isVisible());
    EXPECT_EQ(download->format(), "Down Load 42%");
    Deliver({1, 200, 200, 0});
    EXPECT_FALSE(download->isVisible());
    EXPECT_TRUE(upgrade->isVisible());
    Deliver({1, 0, 0, 57});
    EXPECT_EQ(upgrade->format(), "Upgrading 57%");
    EXPECT_EQ(upgrade->value(), 57);
    Deliver({1, 0, 0, 170});
    EXPECT_EQ(upgrade->format(), "Upgrading 170%");
    EXPECT_EQ(upgrade->value(), 57);
}

TEST_F(DeviceUpgradeTest, ABlankPathStartsNothingAndAnUpgradeCannotBeClosedButByTheHeader) {
    Start("   ");
    EXPECT_TRUE(dialog->findChild<QLabel*>("labTip")->isVisible());
    EXPECT_TRUE(entity.control.calls.isEmpty());

    Start("/tmp/firmware.bin");
    Deliver({1, 200, 100, 0});
    // Escape is refused as the close button is.
    dialog->OnCloseBtmClicked();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(TakeNotificationTexts(),
              QStringList({"Device upgrading now,please wait!", "Device upgrading now,please wait!"}));
    EXPECT_EQ(entity.control.calls.size(), 1);

    dialog->CloseUpgradeDlg();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(TakeNotificationTexts(), QStringList({"Failed to upgrade!"}));
    EXPECT_EQ(entity.control.calls.value(1), "stop");
}

// What a bar shows, with and without its text.
struct BarLook {
    QImage withText;
    QImage ground;
};

BarLook Look(QProgressBar& bar) {
    BarLook look;
    look.withText = bar.grab().toImage();
    bar.setTextVisible(false);
    look.ground = bar.grab().toImage();
    bar.setTextVisible(true);
    return look;
}

// The problems of the text a bar shows now: each glyph, on each colour of
// the bar that lies under a fair part of it, has ink that stands out 4.5:1
// from that colour. Where the glyphs lie is read with the bar empty, where
// the whole text lies on the bar's ground; its solid pixels (those that
// stand out at least 60 % as far as the text's ink does, not the smoothed
// edges) are the ones weighed.
QStringList ProgressTextProblems(QProgressBar& bar) {
    const int value = bar.value();
    bar.setValue(bar.minimum());
    const BarLook empty = Look(bar);
    bar.setValue(value);
    const BarLook now = Look(bar);
    const int w = empty.withText.width();
    const int h = empty.withText.height();
    auto onEmpty = [&](int x, int y) {
        return kbqttest::ContrastRatio(empty.withText.pixelColor(x, y), empty.ground.pixelColor(x, y));
    };
    double ink = 1;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) ink = std::max(ink, onEmpty(x, y));
    const double solid = std::max(4.5, 0.6 * ink);
    // The glyphs: runs of columns that hold solid pixels of the text.
    std::vector<int> glyphOf(w, -1);
    int glyphs = 0;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h && glyphOf[x] < 0; ++y) {
            if (onEmpty(x, y) >= solid) glyphOf[x] = x > 0 && glyphOf[x - 1] >= 0 ? glyphOf[x - 1] : glyphs++;
        }
    }
    QStringList problems;
    const int characters = bar.text().simplified().remove(' ').size();
    if (glyphs < characters / 2) {
        problems << QStringLiteral("\"%1\": %2 glyphs seen on the empty bar").arg(bar.text()).arg(glyphs);
    }
    // By glyph and the colour under it: the solid pixels there, and the
    // contrast of the one that stands out most now.
    std::map<std::pair<int, QRgb>, std::pair<int, double>> parts;
    std::map<int, int> glyphPixels;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (glyphOf[x] < 0 || onEmpty(x, y) < solid) continue;
            const QColor under = now.ground.pixelColor(x, y);
            auto& part = parts[{glyphOf[x], under.rgb()}];
            ++part.first;
            ++glyphPixels[glyphOf[x]];
            part.second =
                std::max(part.second, kbqttest::ContrastRatio(now.withText.pixelColor(x, y), under));
        }
    }
    for (const auto& [key, part] : parts) {
        // A sliver of a glyph on a colour (a quarter of it or less) is too
        // small to read either way.
        if (part.first * 4 <= glyphPixels[key.first] || part.second >= 4.5) continue;
        problems << QStringLiteral("\"%1\" at %2 of %3: glyph %4 (%5 of %6 pixels) on %7 stands out %8:1")
                        .arg(bar.text())
                        .arg(bar.value())
                        .arg(bar.maximum())
                        .arg(key.first)
                        .arg(part.first)
                        .arg(glyphPixels[key.first])
                        .arg(QColor(key.second).name())
                        .arg(part.second, 0, 'f', 2);
    }
    return problems;
}

// In each skin: the dialog shown with an upgrade started and its two bars
// handed to the body, then the dialog closed.
void InEachSkinWithAnUpgradeStarted(
    const std::function<void(const char* skin, CDeviceUpgradeDlg&, QProgressBar& download,
                             QProgressBar& upgrade)>& body) {
    const QString skinBefore = KBGUI::GetSkinVersion();
    Testing::SetWaitDivisor(1);
    for (const char* skin : {"White", "DustyBlue"}) {
        KBGUI::SetSkinVersion(skin);
        CDeviceUpgradeDlg shown(nullptr);
        shown.RefreshWindows(1);
        shown.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown)) << skin;
        shown.findChild<QLineEdit*>("lineUpgrade")->setText("/tmp/firmware.bin");
        shown.GetButton(kOk)->click();
        body(skin, shown, *shown.findChild<QProgressBar*>("barDownload"),
             *shown.findChild<QProgressBar*>("barUpgrade"));
        shown.CloseUpgradeDlg();
        TakeNotificationTexts();
    }
    KBGUI::SetSkinVersion(skinBefore);
}

// Each percentage of each phase, in each skin: the text is read on the fill
// as on the ground beside it (at 26 % the fill once hid "Dow").
TEST_F(DeviceUpgradeTest, TheProgressTextStandsOutFromTheFillAndFromTheGroundInEachSkin) {
    InEachSkinWithAnUpgradeStarted(
        [](const char* skin, CDeviceUpgradeDlg& shown, QProgressBar& download, QProgressBar& upgrade) {
            QStringList problems;
            for (int percent = 0; percent < 100; ++percent) {
                ::Deliver(shown, {1, 100, percent, 0});
                ASSERT_TRUE(download.isVisible()) << skin;
                problems += ProgressTextProblems(download);
            }
            ::Deliver(shown, {1, 100, 100, 0});
            for (int percent = 0; percent < 100; ++percent) {
                ::Deliver(shown, {1, 0, 0, percent});
                ASSERT_TRUE(upgrade.isVisible()) << skin;
                problems += ProgressTextProblems(upgrade);
            }
            EXPECT_TRUE(problems.isEmpty()) << skin << ":\n" << problems.join('\n').toStdString();
        });
}

// The fill against the ground beside it, on the bar without its text: the
// colours at the middle of the filled half and of the empty half.
double FillContrast(QProgressBar& bar) {
    bar.setTextVisible(false);
    const QImage look = bar.grab().toImage();
    bar.setTextVisible(true);
    const int y = look.height() / 2;
    return kbqttest::ContrastRatio(look.pixelColor(look.width() / 4, y),
                                   look.pixelColor(look.width() * 3 / 4, y));
}

// Half way through each phase, in each skin, the fill stands out 3:1 from the
// ground beside it, as the text does from both: a pale fill would leave the
// text readable and the progress unseen.
TEST_F(DeviceUpgradeTest, TheFillStandsOutFromTheGroundInEachSkin) {
    InEachSkinWithAnUpgradeStarted(
        [](const char* skin, CDeviceUpgradeDlg& shown, QProgressBar& download, QProgressBar& upgrade) {
            ::Deliver(shown, {1, 100, 50, 0});
            ASSERT_TRUE(download.isVisible()) << skin;
            EXPECT_GE(FillContrast(download), 3.0) << skin << ": the download";
            ::Deliver(shown, {1, 100, 100, 0});
            ::Deliver(shown, {1, 0, 0, 50});
            ASSERT_TRUE(upgrade.isVisible()) << skin;
            EXPECT_GE(FillContrast(upgrade), 3.0) << skin << ": the upgrade";
        });
}

}  // namespace

namespace {

// The dialog reads from the firmware file down to its buttons, and so does
// the keyboard: it opens on the file's field (the job starts there), and Tab
// goes on to Upgrade and Cancel; Qt's dialog would open on Cancel, the
// buttons made before the form coming first in the Tab order.
TEST(DeviceUpgradeKeys, TheDialogOpensOnTheFileAndTabGoesOnToItsButtons) {
    CDeviceUpgradeDlg dialog(nullptr);
    dialog.RefreshWindows(1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* field = dialog.findChild<QWidget*>("lineUpgrade");
    ASSERT_NE(field, nullptr);
    const auto at = [&] {
        QWidget* focused = QApplication::focusWidget();
        for (QWidget* up = focused; up != nullptr; up = up->parentWidget())
            if (up == field) return std::string("lineUpgrade");
        return focused != nullptr ? focused->objectName().toStdString() : std::string();
    };
    EXPECT_EQ(at(), "lineUpgrade");
    std::vector<std::string> stops;
    for (int press = 0; press < 4 && stops.size() < 2; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (at() != "lineUpgrade") stops.push_back(at());
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"btnOk", "btnCancel"}));
}

}  // namespace
