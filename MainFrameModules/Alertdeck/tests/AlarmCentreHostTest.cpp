// The alarm-centre plug-in as the host drives it. End to end: the main
// window stand-in runs the client with the alarm centre over a fixture site
// (generator off); an alarm raised through the platform SDK reaches the
// real-time list at the next paging tick and is counted, and the sqlite3 tool
// finds its row, whose id is the event's id, in UserData/Alarm.db. Then
// events handled in the list, a pop-up and the unhandled list, the client
// closed at once; and a bound camera of the live view, its alarm bar, the
// handling dialog's live video and a local recording.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPluginLoader>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>

#include "AlertdeckFixture.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QRealPlayCtrl.h"
#include "Groundwork/RingDataBar.h"
#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBSkin.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "Keystone/Testing.h"

#include "kbqttest/HostRun.h"

namespace {

using kbqttest::Repeat;

using Counts = QMap<int, QPair<int, int>>;

// The main window's alarm centre page, made on demand; none ends the run.
QWidget* AlarmCentrePage(QSingleMainDlg* window) {
    QWidget* page = nullptr;
    if (window &&
        window->GetContainManager()->GotoItem(window, MODULE_INDEX_ALARMCENTER, &page, QString(), false) == 0)
        return page;
    ADD_FAILURE() << "no alarm centre page";
    QCoreApplication::quit();
    return nullptr;
}

// Should step not reach last within 30 s, the open dialogs and then the
// client are closed.
void CloseUnlessDone(QWidget* window, const int& step, int last) {
    QTimer::singleShot(30000, window, [&step, last, window] {
        if (step == last) return;
        ADD_FAILURE() << "stopped at step " << step;
        Repeat(100, [window] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal) {
                modal->close();
                return false;
            }
            window->close();
            return true;
        });
    });
}

// The host plug-in loaded in a temporary application folder with the skin
// tree and the build's plug-ins.
class AlarmCentreHost : public ::testing::Test {
protected:
    bool IsValid() {
        if (!m_folder.IsValid() || !AlertdeckTest::CopySkinTree()) return false;
        const QString app = QString::fromLocal8Bit(qgetenv("KB_APP_DIR"));
        if (!QFile::link(app + "/Solutions", "Solutions")) return false;
        m_loader.setFileName(app + "/Solutions/libHearth.so");
        hearth = qobject_cast<KBPluginAPI::IWidget*>(m_loader.instance());
        EXPECT_NE(hearth, nullptr) << m_loader.errorString().toStdString();
        return hearth != nullptr;
    }
    void Unload() { m_loader.unload(); }
    // Runs the client, calls inside once its window is up and unloads the
    // host after; steps that stop short of last are ended by CloseUnlessDone.
    void RunSteps(int& step, int last, const std::function<void(QSingleMainDlg*)>& inside) {
        const int code =
            kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&step, last, inside](QSingleMainDlg* window) {
                CloseUnlessDone(window, step, last);
                inside(window);
            });
        EXPECT_EQ(code, 0);
        Unload();
    }

    KBPluginAPI::IWidget* hearth = nullptr;

private:
    TestAppFolder m_folder;
    QPluginLoader m_loader;
};

TEST_F(AlarmCentreHost, ARaisedAlarmIsListedCountedAndStored) {
    ASSERT_TRUE(IsValid());

    int items = 0, eventId = 0, type = 0;
    Counts counted;
    bool published = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QWidget* page = AlarmCentrePage(window);
        if (!page) return;
        QObject* list = page->findChild<QObject*>("wgtAlarmList");
        auto* view = page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
        if (!list || !view) {
            ADD_FAILURE() << "no list";
            window->close();
            return;
        }
        // The counts the list publishes: the statistics view's feed.
        auto* spy =
            new QSignalSpy(list, SIGNAL(SignalAlarmNumberChanged(QMap<int, QPair<int, int>>, bool, bool)));
        Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
        Repeat(200, [&, window, view, spy] {
            items = view->GetGraphicsItems().size();
            if (items == 0) return false;
            const auto info =
                view->GetVariantItem(view->GetGraphicsItems().first()).value<AlarmEventHandleInfo>();
            eventId = info.event.eventId;
            type = info.event.typeInfo.alarmType;
            if (!spy->isEmpty()) {
                published = true;
                counted = spy->last().at(0).value<Counts>();
            }
            delete spy;
            window->close();
            return true;
        });
    });
    EXPECT_EQ(code, 0);
    Unload();

    ASSERT_EQ(items, 1);
    EXPECT_EQ(type, 2);
    EXPECT_TRUE(published);
    EXPECT_EQ(counted.value(2), qMakePair(1, 0));
    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"UserData/Alarm.db", "SELECT id, alarm_type, source_id, deal_state FROM events;"});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(),
              QString("%1|2|1$3$0$1101|16").arg(eventId));
}

// A handling dialog's form filled in and confirmed.
void Confirm(QWidget* dialog, const char* handlerEdit, const QString& handler, const QString& remark) {
    dialog->findChild<QLineEdit*>(handlerEdit)->setText(handler);
    dialog->findChild<QLineEdit*>("edtRemark")->setText(remark);
    dialog->findChild<QRadioButton*>("radioHandled")->setChecked(true);
    QPushButton* ok = dialog->findChild<QPushButton*>("btnOk");
    // Clicked from the event loop: the batch write runs its own modal wait.
    QTimer::singleShot(0, ok, &QPushButton::click);
}

// The page's classes live in the plug-in: found by their class names.
QWidget* ShownHandleDialog(bool modal) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("Alertdeck::HandleAlarmEventDlg") && w->isVisible() && w->isModal() == modal)
            return w;
    return nullptr;
}

bool IsModal(const char* className) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->inherits(className);
}

// End to end: one event handled from the real-time list, one in the pop-up
// its scheme asks for, two of another type in batch from the unhandled list
// a ring opens; the client is closed at once, and the sqlite3 tool finds each
// result (state, handler, remark, time) in UserData/Alarm.db.
TEST_F(AlarmCentreHost, ResultsFromTheListAPopupAndABatchAreStoredWhenTheClientClosesAtOnce) {
    ASSERT_TRUE(IsValid());

    int step = 0;
    int listedId = 0;
    QDateTime before;
    RunSteps(step, 8, [&](QSingleMainDlg* window) {
        before = QDateTime::currentDateTime().addSecs(-1);
        QWidget* page = AlarmCentrePage(window);
        if (!page) return;
        QObject* list = page->findChild<QObject*>("wgtAlarmList");
        auto* view = page->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmEventView");
        QWidget* statistics = page->findChild<QWidget*>("wgtAlarmStatistic");
        Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
        Repeat(400, [&, window, list, view, statistics] {
            switch (step) {
                case 0: {  // the first event listed: its scheme asks for pop-ups from now on
                    if (view->GetGraphicsItems().size() != 1) return false;
                    const QVariant item = view->GetVariantItem(view->GetGraphicsItems().first());
                    const AlarmEventHandleInfo info = item.value<AlarmEventHandleInfo>();
                    listedId = info.event.eventId;
                    AlarmInfo scheme;
                    scheme.notify.detailsPopup = true;
                    AlarmSchemeManager::Instance()->SaveAlarmInfo({{info.event.typeInfo, scheme}}, true);
                    QMetaObject::invokeMethod(list, "OnDoubleClick", Qt::QueuedConnection,
                                              Q_ARG(QVariant, item));
                    ++step;
                    return false;
                }
                case 1: {
                    QWidget* dialog = ShownHandleDialog(true);
                    if (!dialog) return false;
                    Confirm(dialog, "edtHandlePerson", "list guard", "from the list");
                    ++step;
                    return false;
                }
                case 2:
                    if (ShownHandleDialog(true)) return false;
                    Quelt::Testing::RaiseAlarm(1, 1101, 2, true);
                    ++step;
                    return false;
                case 3: {
                    QWidget* popup = ShownHandleDialog(false);
                    if (!popup) return false;
                    Confirm(popup, "edtHandlePerson", "popup guard", "from the pop-up");
                    Quelt::Testing::RaiseAlarm(1, 1102, 3, true);
                    Quelt::Testing::RaiseAlarm(1, 1103, 3, true);
                    ++step;
                    return false;
                }
                case 4: {  // the other type's ring: none of its two events handled
                    if (view->GetGraphicsItems().size() != 4) return false;
                    QMetaObject::invokeMethod(statistics, "OnPageChanged", Q_ARG(int, 2));
                    for (auto* ring : statistics->findChildren<Groundwork::RingDataBar*>()) {
                        if (ring->Total() != 2 || ring->Value() != 0) continue;
                        QTimer::singleShot(
                            0, ring, [ring] { emit ring->SignalMouseClicked(Groundwork::RingAreaType_e{}); });
                        ++step;
                        return false;
                    }
                    return false;
                }
                case 5: {
                    // The unhandled list in its floating panel.
                    if (!IsModal("Bellkit::CFloatDialog")) return false;
                    QWidget* unhandled = QApplication::activeModalWidget();
                    auto* all = unhandled->findChild<QCheckBox*>("chkAll");
                    auto* events = unhandled->findChild<Groundwork::CustomItemViewWidget*>("wgtAlarmList");
                    if (!all || !events || events->GetGraphicsItems().size() != 2) return false;
                    all->click();
                    QTimer::singleShot(0, unhandled->findChild<QPushButton*>("btnHandle"),
                                       &QPushButton::click);
                    ++step;
                    return false;
                }
                case 6: {
                    if (!IsModal("Alertdeck::BatchHandleAlarmEventDlg")) return false;
                    Confirm(QApplication::activeModalWidget(), "edtPerson", "batch guard", "from the batch");
                    ++step;
                    return false;
                }
                case 7: {  // the batch written: the panel closed and the client at once
                    if (IsModal("Alertdeck::BatchHandleAlarmEventDlg") || IsModal("KBGUI::KBWaitDialog"))
                        return false;
                    if (IsModal("Bellkit::CFloatDialog"))
                        QApplication::activeModalWidget()->findChild<QPushButton*>("btnCancel")->click();
                    ++step;
                    QTimer::singleShot(0, window, &QWidget::close);
                    return true;
                }
            }
            return true;
        });
    });
    ASSERT_EQ(step, 8);

    QProcess sqlite;
    sqlite.start(
        "sqlite3",
        {"-separator", "|", "UserData/Alarm.db",
         "SELECT id, alarm_type, deal_state, handler, remark, handle_time FROM events ORDER BY id;"});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    const QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4);
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList expected[] = {{"2", "list guard", "from the list"},
                                    {"2", "popup guard", "from the pop-up"},
                                    {"3", "batch guard", "from the batch"},
                                    {"3", "batch guard", "from the batch"}};
    for (int i = 0; i < 4; ++i) {
        const QStringList f = rows[i].split('|');
        ASSERT_EQ(f.size(), 6) << rows[i].toStdString();
        if (i == 0) {
            EXPECT_EQ(f[0].toInt(), listedId);
        }
        EXPECT_EQ(f[1], expected[i][0]) << i;
        EXPECT_EQ(f[2], "2") << i << " handled";
        EXPECT_EQ(f[3], expected[i][1]) << i;
        EXPECT_TRUE(f[4].startsWith(expected[i][2] + " Handling Time:")) << f[4].toStdString();
        const QDateTime handled = QDateTime::fromMSecsSinceEpoch(f[5].toLongLong());
        EXPECT_TRUE(handled >= before.addSecs(-1) && handled <= after) << f[5].toStdString();
    }
}

// The live view's player in the alarm centre page.
QRealPlayCtrl* LivePlayer(QWidget* page) {
    return page ? page->findChild<QRealPlayCtrl*>("RealPlayWin") : nullptr;
}

Play_Wnd_Info WindowInfo(QRealPlayCtrl* player, int wnd) {
    Play_Wnd_Info info;
    if (player) player->GetWndInfo(wnd, info);
    return info;
}

// End to end: camera 1001 bound to window 0 comes back in the page of the
// next run; an alarm of that camera shows its bar on the window; "Handle"
// opens the handling dialog, which plays the camera live, and confirming it
// hides the bar; a recording of about three seconds made with the window's
// record button is found by the sqlite3 tool in UserData/Record.db.
TEST_F(AlarmCentreHost, ABoundCameraComesBackShowsItsAlarmIsHandledAndRecorded) {
    ASSERT_TRUE(IsValid());
    // First run: the binding is stored while the page is up.
    bool bound = false;
    const int first = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&bound](QSingleMainDlg* window) {
        QWidget* page = AlarmCentrePage(window);
        if (!page) return;
        KWDXModel::tagAlarmCenterWndInfo binding;
        binding.cameraId = "1$1$0$0";
        binding.wndIndex = 0;
        binding.streamType = 2;
        bound = KWDXModel::ACSUserDataManager::GetInstance()->AddAlarmCenterWndInfo(binding);
        window->close();
    });
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(bound);

    // Second run: the page is made again.
    int step = 0;
    QString dialogCamera;
    RunSteps(step, 7, [&](QSingleMainDlg* window) {
        QWidget* page = AlarmCentrePage(window);
        QRealPlayCtrl* live = LivePlayer(page);
        if (!live) {
            ADD_FAILURE() << "no live view";
            if (window) window->close();
            return;
        }
        QWidget* bar = live->GetExtraMessageInfoWidget(0);
        QPushButton* record = live->findChild<QWidget*>("PlayWindow0")->findChild<QPushButton*>("btnTool0");
        auto recordingStarted = std::make_shared<QDateTime>();
        Repeat(600, [&, window, page, live, bar, record, recordingStarted] {
            switch (step) {
                case 0:  // the binding reopened
                    if (WindowInfo(live, 0).cameraId != "1$1$0$0") return false;
                    Quelt::Testing::RaiseAlarm(1, 1001, 1, true);
                    ++step;
                    return false;
                case 1:  // its bar: "Handle" runs the handling dialog
                    if (!bar->isVisibleTo(page)) return false;
                    QTimer::singleShot(0, bar->findChild<QPushButton*>("btnEventHandle"),
                                       &QPushButton::click);
                    ++step;
                    return false;
                case 2: {  // the dialog plays the event's camera
                    QWidget* dialog = ShownHandleDialog(true);
                    auto* player = dialog ? dialog->findChild<QRealPlayCtrl*>() : nullptr;
                    if (!player || player->WndCamera(0).isEmpty()) return false;
                    dialogCamera = player->WndCamera(0);
                    Confirm(dialog, "edtHandlePerson", "live guard", "seen live");
                    ++step;
                    return false;
                }
                case 3:
                    if (ShownHandleDialog(true) || bar->isVisibleTo(page)) return false;
                    record->click();
                    ++step;
                    return false;
                case 4:
                    if (WindowInfo(live, 0).localRecording != 1) return false;
                    *recordingStarted = QDateTime::currentDateTime();
                    ++step;
                    return false;
                case 5:  // three seconds of video
                    if (recordingStarted->msecsTo(QDateTime::currentDateTime()) < 3000) return false;
                    record->click();
                    ++step;
                    return false;
                case 6:
                    if (WindowInfo(live, 0).localRecording != 0) return false;
                    ++step;
                    QTimer::singleShot(0, window, &QWidget::close);
                    return true;
            }
            return true;
        });
    });
    ASSERT_EQ(step, 7);
    EXPECT_EQ(dialogCamera, "1$1$0$0");

    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"-separator", "|", "UserData/Record.db", "SELECT camera, end - start, path FROM records;"});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    const QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(rows.size(), 1) << rows.join(';').toStdString();
    const QStringList f = rows.first().split('|');
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[0], "1$1$0$0");
    EXPECT_GE(f[1].toInt(), 3);
    EXPECT_LE(f[1].toInt(), 5);
    EXPECT_TRUE(QFile::exists(f[2])) << f[2].toStdString();
}

// The module widget makes its page once, on demand, and never deletes it;
// the menu icon's pictures follow the skin in effect.
TEST(AlarmCentreModule, ThePageIsMadeOnceOnDemandAndTheMenuIconFollowsTheSkin) {
    TestAppFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(AlertdeckTest::CopySkinTree());
    QPluginLoader loader(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + "/Solutions/libAlertdeck.so");
    auto* root = qobject_cast<KBPluginAPI::IClientUIPluginAPI*>(loader.instance());
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    root->InitUI();
    KBPluginAPI::IAbstractWidget* widget = root->GetAbstractUI()->CreateAbstractWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->OnMsg(1, QVariant(), QVariant()));
    QPointer<QWidget> page = widget->GetWidget();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(widget->GetWidget(), page.data());
    EXPECT_TRUE(widget->OnMsg(1, QVariant(), QVariant()));
    EXPECT_EQ(page->objectName(), "QAlarmEventMainWnd");
    // The page was set up (InitLogic) once: one device tree.
    EXPECT_EQ(page->findChildren<QWidget*>("QAlarmEventSearchTree").size(), 1);
    EXPECT_FALSE(widget->GetValue(7).isValid());

    for (const QString skin : {"White", "DustyBlue"}) {
        KBGUI::SetSkinVersion(skin);
        const QIcon icon = widget->GetMenuIcon();
        const QString folderOfSkin = "Skin/" + skin + "/Alertdeck/";
        const std::pair<QIcon::Mode, const char*> pictures[] = {{QIcon::Normal, "tab-eventreal-n.png"},
                                                                {QIcon::Selected, "tab-eventreal-h.png"},
                                                                {QIcon::Active, "tab-eventreal-p.png"}};
        for (const auto& picture : pictures) {
            const QImage expected =
                QPixmap(folderOfSkin + picture.second).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(
                icon.pixmap(expected.size(), picture.first).toImage().convertToFormat(QImage::Format_ARGB32),
                expected)
                << skin.toStdString() << " " << picture.second;
        }
    }

    delete page.data();
    EXPECT_FALSE(widget->OnMsg(1, QVariant(), QVariant()));
    page = widget->GetWidget();
    EXPECT_FALSE(page.isNull());
    root->UninitUI();
    EXPECT_FALSE(page.isNull()) << "the page is its host's";
    delete page.data();
    delete dynamic_cast<QObject*>(root);
}

}  // namespace
