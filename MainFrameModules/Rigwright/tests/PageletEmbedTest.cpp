// The device web page embedding native windows, which needs X11: this
// program runs its own virtual display (Xvfb). A window id from the program
// becomes a window container in the page, a repeated id leaves it, a new id
// replaces it; the real helper program's window ends up inside the page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QWindow>

#include "DeviceConfig/DeviceLinkWeb.h"
#include "KBGui/KBMessageNotify.h"
#include "PageletLink.h"
#include "PageletTestSupport.h"
#include "kbtest/Child.h"
#include "kbtest/Wait.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// The window containers in the page's web pane.
QList<QWidget*> Containers(const DeviceLinkWeb& page) {
    QList<QWidget*> found;
    for (QWidget* child : page.findChild<QWidget*>("wgtWeb")->findChildren<QWidget*>()) {
        if (QByteArray(child->metaObject()->className()) == "QWindowContainer") found.append(child);
    }
    return found;
}

std::string WindowId(WId id) { return PageletLink::PacketJson("WebWindowID", kbl::Json::Int64(id)); }

// The names of the X windows below the window, as xwininfo lists them.
QString WindowTree(WId id) {
    return QString::fromStdString(ToolOutput("xwininfo", {"-tree", "-id", std::to_string(id)}));
}

class PageletEmbedTest : public ::testing::Test {
protected:
    DevCfgAppFolder folder;
    HostServices host;
};

}  // namespace

TEST_F(PageletEmbedTest, AWindowIdIsEmbeddedOnceAndANewOneReplacesIt) {
    QWindow first, second;
    first.create();
    second.create();
    DeviceLinkWeb page;
    page.resize(658, 441);
    page.show();
    page.DealwithRecvDate(WindowId(first.winId()));
    ASSERT_EQ(Containers(page).size(), 1);
    QPointer<QWidget> container = Containers(page).first();
    QWidget* pane = page.findChild<QWidget*>("wgtWeb");
    EXPECT_EQ(container->size(), pane->size() + QSize(16, 38));
    EXPECT_TRUE(container->windowFlags() & Qt::FramelessWindowHint);

    page.DealwithRecvDate(WindowId(first.winId()));
    ASSERT_EQ(Containers(page).size(), 1);
    EXPECT_EQ(Containers(page).first(), container.data());

    page.DealwithRecvDate(WindowId(second.winId()));
    EXPECT_TRUE(container.isNull()) << "the old container is deleted";
    ASSERT_EQ(Containers(page).size(), 1);
    page.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(Containers(page).first()->size(), pane->size() + QSize(16, 38));
}

TEST_F(PageletEmbedTest, TheProgramsWindowShowsTheDevicesPageInsideThePage) {
    if (kbtest::FindProgram("python3").empty() || kbtest::FindProgram("xwininfo").empty())
        GTEST_SKIP() << "needs python3 and xwininfo";
    RealProgramFolder programs;
    std::unique_ptr<kbtest::Child> server = ServeDevicePage(FixtureSite());
    ASSERT_NE(server, nullptr);
    {
        DeviceLinkWeb page;
        page.resize(658, 441);
        page.show();
        ASSERT_TRUE(page.OpenPagelet(6));
        ASSERT_TRUE(WaitFor([&] { return Containers(page).size() == 1; }, 15000));
        ASSERT_TRUE(WaitFor([&] { return programs.ProgramLog().contains("is shown"); }, 15000));
        ASSERT_TRUE(WaitFor(
            [&] { return WindowTree(page.winId()).contains("\"Pagelet - Camera-6 settings\""); }, 10000))
            << WindowTree(page.winId()).toStdString();
    }
    EXPECT_TRUE(kbtest::WaitUntil([&] { return programs.Programs().empty(); }, 10000));
    programs.KillPrograms();
}

namespace {

// The tests run on a virtual display of their own, as X11 is what embeds
// other programs' windows. It outlives the application.
std::unique_ptr<kbtest::Child> g_xvfb;

bool StartDisplay() {
    kbtest::ChildOptions options;
    options.quietStderr = true;
    g_xvfb = std::make_unique<kbtest::Child>(
        "Xvfb",
        std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        options);
    QString display;
    kbtest::WaitUntil(
        [&] {
            const QRegularExpressionMatch number =
                QRegularExpression(QStringLiteral("^(\\d+)\\n")).match(QString::fromStdString(g_xvfb->Log()));
            if (number.hasMatch()) display = QStringLiteral(":") + number.captured(1);
            return !display.isEmpty();
        },
        15000);
    if (display.isEmpty()) {
        fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Also while no case serves the camera's page: nothing answers there.
    RouteCameraPageToTestPort();
    return true;
}

const kbqttest::AddMainHooks onDisplay({StartDisplay, nullptr, nullptr});
const kbqttest::AddMainHooks deviceConfig(RigwrightTest::DeviceConfigHooks());

}  // namespace
