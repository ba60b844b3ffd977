#include "PageTours.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItem>

#include <cstdlib>
#include <iterator>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "Keystone/AlarmRecords.h"
#include "Keystone/Testing.h"
#include "kbqttest/DevicePageServer.h"
#include "kbqttest/Dialogs.h"
#include "kbqttest/HostRun.h"
#include "kbtest/QtWait.h"
#include "kbtest/ZoneGuard.h"

namespace Tours {

namespace {

// The device-header buttons that open an operation panel (the others act
// on the device at once).
const char* const kPanelButtons[] = {"btnTimeSetup",         "btnLocalAlarm", "btnModifyPwd",
                                     "btnFireWall",          "btnDNSConfig",  "btnUpgrade",
                                     "btnExtractAttendance", "btnConfigFile"};

}  // namespace

void Settle() {
    for (int i = 0; i < 5; ++i) kbtest::TurnEventLoop();
}

bool WaitFor(const std::function<bool()>& condition) {
    return kbtest::WaitTurningEventLoop(condition, 15000);
}

QSet<QWidget*> ShownWindows() {
    QSet<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) shown.insert(widget);
    }
    return shown;
}

void CloseWindow(QWidget* window) {
    if (!window->isVisible()) return;
    if (window->metaObject()->indexOfMethod("OnCloseBtmClicked()") >= 0) {
        QMetaObject::invokeMethod(window, "OnCloseBtmClicked");
        if (WaitFor([window] { return !window->isVisible(); })) return;
    }
    if (window->metaObject()->indexOfMethod("reject()") >= 0) {
        QMetaObject::invokeMethod(window, "reject");
    } else {
        window->close();
    }
}

namespace {

// A window shown since before: the modal one, else any other but a menu or
// a tool tip.
QWidget* NewWindow(const QSet<QWidget*>& before) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && !before.contains(modal)) return modal;
    for (QWidget* widget : ShownWindows()) {
        if (!before.contains(widget) && !widget->inherits("QMenu") && !widget->inherits("QTipLabel"))
            return widget;
    }
    return nullptr;
}

// A panel slides in: it is read once it stands still.
void HandOver(QWidget* opened, const std::function<void(QWidget*)>& inside) {
    WaitFor([opened] {
        for (QAbstractAnimation* animation : opened->findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) return false;
        }
        return true;
    });
    Settle();
    inside(opened);
    CloseWindow(opened);
}

}  // namespace

bool WithWindowOpenedBy(const QString& what, const std::function<bool()>& open,
                        const std::function<void(QWidget*)>& inside) {
    const QSet<QWidget*> before = ShownWindows();
    bool handed = false;
    const kbqttest::ArmedWait wait = kbqttest::WhenShown(
        QStringLiteral("the window that %1 opens").arg(what), [before] { return NewWindow(before); },
        [&](QWidget* opened) {
            handed = true;
            HandOver(opened, inside);
        });
    if (!open()) {
        wait.Cancel();
        Settle();
        return false;
    }
    // A modal window was handed over in open's run; another one is on show.
    // The shared wait gives up first, closing what is open.
    kbtest::WaitTurningEventLoop([&] { return handed; }, kbqttest::kShownWaitMs + 1000);
    wait.End();
    Settle();
    return handed;
}

void WithOpenedWindow(const QString& what, const std::function<void()>& open,
                      const std::function<void(QWidget*)>& inside) {
    WithWindowOpenedBy(
        what,
        [&] {
            open();
            return true;
        },
        inside);
}

KWDXComponent::GroupTreeCtrl* TreeIn(QWidget* part) {
    return part ? part->findChild<KWDXComponent::GroupTreeCtrl*>() : nullptr;
}
QStandardItem* ShownNode(KWDXComponent::GroupTreeCtrl* tree, const QString& text) {
    for (QStandardItem* item : tree->GetAllVisibleItem()) {
        if (item->text() == text) return item;
    }
    return nullptr;
}
void ClickNode(KWDXComponent::GroupTreeCtrl* tree, QStandardItem* item, bool tick) {
    if (tick) item->setCheckState(Qt::Checked);
    tree->SelectItem(item);
    emit tree->SignalClicked(item->index(), 1);
    Settle();
}

QWidget* OpenSettings(QSingleMainDlg* window) {
    auto* dialog = window->findChild<QWidget*>("Setwright");
    QAction* open = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "System Config") open = action;
    }
    if (!dialog || !open) {
        ADD_FAILURE() << "no settings dialog";
        return nullptr;
    }
    open->trigger();
    Settle();
    return dialog;
}

void ForEachDevicePage(
    QSingleMainDlg* window,
    const std::function<void(const QString& name, QWidget* page, QWidget* header)>& shown) {
    QWidget* page = window->GetContainManager()->ModulePage(MODULE_INDEX_DEVICECONFIG);
    QWidget* header = page ? page->findChild<QWidget*>("m_pResourceList") : nullptr;
    ASSERT_NE(header, nullptr);
    auto* name = header->findChild<QLabel*>("m_pDevName");
    for (const auto& device : kbqttest::ChooserDevices(window)) {
        const QString title = device.second;
        kbqttest::ShowDeviceFromChooser(window, device.first);
        Settle();
        QWidget* web = page->findChild<QWidget*>("m_pPagelet");
        if (!WaitFor([&] { return name->text() == title || (web && web->isVisible()); })) {
            ADD_FAILURE() << "device " << title.toStdString() << " not shown";
            continue;
        }
        shown(QStringLiteral("Device Config: ") + title, page, header);
    }
}

void ForEachPanelButton(QWidget* header,
                        const std::function<void(const char* name, QAbstractButton*)>& each) {
    for (const char* buttonName : kPanelButtons) {
        auto* button = header->findChild<QPushButton*>(buttonName);
        if (!button || !button->isVisible()) continue;
        // The header turns its buttons on again once the last panel has gone.
        if (!kbtest::WaitTurningEventLoop([button] { return button->isEnabled(); }, 3000)) continue;
        each(buttonName, button);
    }
}

void ForEachPanel(QWidget* header, const std::function<void(const char* button, QWidget* panel)>& inside) {
    ForEachPanelButton(header, [&](const char* buttonName, QAbstractButton* button) {
        WithOpenedWindow(
            QStringLiteral("a click on the page's button %1").arg(QLatin1String(buttonName)),
            [button] { button->click(); }, [&](QWidget* panel) { inside(buttonName, panel); });
    });
}

AlarmCentre ShowAlarmCentre(QSingleMainDlg* window) {
    AlarmCentre centre;
    if (window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCENTER, &centre.page, QString(),
                                              false) != 0 ||
        centre.page == nullptr)
        return AlarmCentre();
    centre.view = centre.page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
    centre.list = centre.page->findChild<QObject*>("wgtAlarmList");
    return centre;
}

namespace {

// The zone in which it is now between 12:00 and 12:59 ("Etc/GMT-N" is N
// hours ahead of UTC): no date turns while the pages are read.
class Midday {
public:
    std::string Zone() const {
        const int ahead = 12 - m_set.time().hour();
        return std::string("Etc/GMT") + (ahead > 0 ? "-" : "+") + std::to_string(std::abs(ahead));
    }
    // The local hour the zone gives now: 12, an hour more for each hour the
    // run has gone on past 12:59.
    int Hour() const {
        return (12 + QDateTime::currentDateTimeUtc().time().hour() - m_set.time().hour() + 24) % 24;
    }

private:
    const QDateTime m_set = QDateTime::currentDateTimeUtc();
};

// Alarms of the three days before today in the store of the current folder,
// as a site that has run for a while has them: the alarm centre's seven-day
// trend draws a line and names the type of each of the five most frequent.
// Today's morning has them too: the log search's alarm log, which searches
// today unless told otherwise, lists rows (the pages are read at midday).
bool StoreEarlierAlarms() {
    struct Source {
        int device;
        int unit;
        const char* kind;  // the unit's part of the source id
        int channel;
        int type;
    };
    // A camera's motion, alarm inputs of a recorder and a controller, card
    // swipes (with temperature and without) at a door, a door station's
    // tamper.
    const Source sources[] = {{1, 1001, "1$0", 0, 1},    {1, 1101, "3$0", 0, 2},    {2, 2301, "1$0", 0, 184},
                              {5, 5101, "3$0", 0, 1080}, {7, 7301, "1$0", 0, 1800}, {2, 2301, "1$0", 0, 15}};
    QVector<AlarmEvent> events;
    for (int back = 0; back <= 3; ++back) {
        const QDateTime noon(QDate::currentDate().addDays(-back), QTime(back == 0 ? 6 : 12, 0));
        for (int i = 0; i < int(std::size(sources)); ++i) {
            const Source& source = sources[i];
            // Each type a different number of times a day: the lines of the
            // trend lie apart.
            for (int n = 0; n <= i; ++n) {
                AlarmEvent event;
                event.typeInfo.sourceId =
                    QStringLiteral("%1$%2$%3").arg(source.device).arg(source.kind).arg(source.unit);
                event.typeInfo.alarmType = source.type;
                event.typeInfo.deviceId = source.device;
                event.typeInfo.channel = source.channel;
                event.cameraId = QStringLiteral("%1$1$0$%2").arg(source.device).arg(source.channel);
                event.eventState = 1;
                event.eventTime = noon.addSecs(60 * (i * 10 + n)).toSecsSinceEpoch();
                events << event;
            }
        }
    }
    AlarmEventDBManager store;
    QVector<AlarmEvent*> rows;
    for (AlarmEvent& event : events) rows << &event;
    return store.InsertAlarmEvents(rows);
}

// The test's site as the shipped one offers it, with the TV-wall solution,
// written to the current folder and loaded.
bool UseSiteWithTvWall(const std::function<void(QJsonObject&)>& edit) {
    static const QString fixturePath = qEnvironmentVariable("WDX_SIM_SITE");
    QFile fixture(fixturePath);
    if (!fixture.open(QIODevice::ReadOnly)) return false;
    QJsonObject site = QJsonDocument::fromJson(fixture.readAll()).object();
    site.insert(QStringLiteral("solutions"), QJsonArray{3});
    if (edit) edit(site);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("site.json"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(site).toJson()) < 0 || !file.commit())
        return false;
    qputenv("WDX_SIM_SITE", path.toLocal8Bit());
    return Quelt::Testing::LoadSite(path.toStdString());
}

// A stored scheme for the motion detection of the first recorder's first
// camera that puts its video on the TV wall, bound to a window (with the
// stream the video tab binds).
bool StoreTvWallScheme() {
    AlarmTypeInfo key;
    key.sourceId = QStringLiteral("1$1$0$1001");
    key.alarmType = 1;
    AlarmInfo scheme;
    scheme.videoLink.linkTvWall = true;
    scheme.videoLink.tvWallLinkTime = 60;
    scheme.videoLink.channels[0].channelId = QStringLiteral("1$1$0$0");
    scheme.videoLink.channels[0].streamType = 2;
    return AlarmSchemeManager::Instance()->SaveAlarmInfo({{key, scheme}}, false);
}

}  // namespace

int LocalHour() { return QTime::currentTime().hour(); }

void RunPages(const char* skin, const std::function<void(QSingleMainDlg*, int hour)>& body,
              const PageRun& run) {
    const Midday midday;
    const kbtest::ZoneGuard zone(midday.Zone().c_str());
    ASSERT_EQ(LocalHour(), midday.Hour());
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    for (const char* entry : {"Solutions", "Skin", "Sim"}) ASSERT_TRUE(folder.LinkFromAppDir(entry));
    // The camera's page served by the test where the program's engine finds
    // it, whoever holds its address's port 80 on this machine.
    std::unique_ptr<kbtest::Child> cameraPage;
    if (run.webPages) {
        ASSERT_TRUE(folder.LinkFromAppDir(QStringLiteral("Pagelet")));
        cameraPage = kbqttest::ServeDevicePage(kbtest::Env("WDX_SIM_SITE", ""));
        ASSERT_NE(cameraPage, nullptr);
    }
    ASSERT_TRUE(UseSiteWithTvWall(run.editSite));
    ASSERT_TRUE(StoreEarlierAlarms());
    ASSERT_TRUE(StoreTvWallScheme());
    QSystem* store = QSystem::GetInstance();
    store->LoadConfing();
    store->m_strSkin = QString::fromLatin1(skin);
    ASSERT_TRUE(store->WriteNorConfig());
    KBGUI::Testing::SetHeadless(true);
    qputenv("WDX_SIM_ALARMS", "0");

    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        body(window, midday.Hour());
        EXPECT_EQ(LocalHour(), midday.Hour());
    });
    EXPECT_EQ(code, 0);
    loader.unload();
}

}  // namespace Tours
