/*
 * Loads the host plug-in, runs it inside a test and works its main window from there. LoadHost
 * gives the plug-in's interface to RunHost, which passes the main window to a callback on the
 * running event loop; the chooser functions then act on that window, and Repeat can go on polling
 * after the callback returns. The rest gives a whole program or a single case its own application
 * folder.
 */
#include "kbqttest/HostRun.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPluginLoader>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "Groundwork/QSystem.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "kbtest/Wait.h"

namespace kbqttest {

QWidget* TopLevel(const char* className) {
    // Compares the exact class of each window, so a class derived from the named one is not found.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String(className)) return w;
    return nullptr;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    return kbtest::WaitUntil(done, ms, [] { QTest::qWait(10); });
}

QWidget* OpenDeviceChooser(QWidget* window) {
    auto* open = window ? window->findChild<QAction*>(QStringLiteral("actDeviceChooser")) : nullptr;
    if (open == nullptr) return nullptr;
    // The dialog is looked up as soon as this returns, so it must be a child of window by then;
    // one run with exec() would block here until closed.
    open->trigger();
    return window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
}

namespace {

// The chooser's device list; null without a chooser.
QAbstractItemView* ChooserList(QWidget* window) {
    QWidget* chooser = OpenDeviceChooser(window);
    return chooser ? chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices")) : nullptr;
}

}  // namespace

QList<QPair<qint64, QString>> ChooserDevices(QWidget* window) {
    QList<QPair<qint64, QString>> devices;
    QAbstractItemView* list = ChooserList(window);
    if (list == nullptr) return devices;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex name = model->index(row, 0);
        // Id and name are copied out of the model before the chooser closes, so the result does
        // not depend on the dialog living on.
        devices.append({name.data(Qt::UserRole).toLongLong(), name.data().toString()});
    }
    list->window()->close();
    return devices;
}

bool ShowDeviceFromChooser(QWidget* window, qint64 deviceId) {
    QAbstractItemView* list = ChooserList(window);
    auto* show = list ? list->window()->findChild<QPushButton*>(QStringLiteral("btnShowDevice")) : nullptr;
    if (show == nullptr) return false;
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::UserRole, deviceId, 1, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    list->setCurrentIndex(found.first());
    show->click();
    list->window()->close();
    return true;
}

// Returns at once; the steps run on the event loop, 50 ms apart. With limit 3, a step that keeps
// returning false runs at about 50, 100 and 150 ms, then no more. The timer has no parent and
// deletes itself, deferred because it is still emitting its signal.
void Repeat(int limit, const std::function<bool()>& step) {
    auto* timer = new QTimer;
    auto count = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, count, limit, step] {
        if (step() || ++*count >= limit) timer->deleteLater();
    });
    timer->start(50);
}

KBPluginAPI::IWidget* LoadHost(QString* error) {
    // The loader going out of scope does not unload the library, so the returned instance stays
    // usable.
    QPluginLoader loader(qEnvironmentVariable("KB_APP_DIR") + QStringLiteral("/Solutions/libHearth.so"));
    auto* host = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    if (host == nullptr && error != nullptr) *error = loader.errorString();
    return host;
}

int RunHost(KBPluginAPI::IWidget* host, std::function<void(QWidget*)> inside) {
    // Queued before Run, which holds this call until the program's loop ends. Nothing here quits
    // after inside returns, so inside, or something it starts, has to bring that about.
    QTimer::singleShot(0, [inside] {
        QWidget* window = TopLevel("QSingleMainDlg");
        if (!window) {
            ADD_FAILURE() << "no main window";
            QCoreApplication::quit();
            return;
        }
        inside(window);
    });
    return host->Run("Wardex-Lite");
}

HostAppFolder::HostAppFolder() { LinkBuiltParts(); }

namespace {

// The program's folder; removed at exit.
HostAppFolder* g_programFolder = nullptr;

void RemoveProgramFolder() {
    delete g_programFolder;
    g_programFolder = nullptr;
}

}  // namespace

MainHooks InHostAppFolder() {
    // Made before the application object and removed by an exit handler
    // registered now, which runs after the application object has gone and
    // after the statics made later (the plug-ins', the stores' and the logs'
    // singletons): a logout, a log line or a setting written while the
    // program ends still lands in the program's own folder. A role runs
    // where its parent started it.
    return {[] {
                // main clears the role variable only after these hooks have run, so it can still
                // be read here.
                if (g_programFolder != nullptr || qEnvironmentVariableIsSet("KBQTTEST_ROLE")) return true;
                g_programFolder = new HostAppFolder;
                std::atexit(RemoveProgramFolder);
                return g_programFolder->IsValid();
            },
            nullptr, nullptr};
}

void HostPluginTest::SetUp() {
    ASSERT_TRUE(m_folder.IsValid());
    const QString app = qEnvironmentVariable("KB_APP_DIR");
    ASSERT_FALSE(app.isEmpty());
    ASSERT_TRUE(m_folder.LinkFromAppDir("Solutions"));
    // Not asserted, unlike Solutions: a case still runs when the skins cannot be linked.
    m_folder.LinkFromAppDir("Skin");
    m_hearthPath = app + "/Solutions/libHearth.so";
    QSystem::GetInstance()->LoadConfing();
    KBGUI::Testing::TakeMessageBoxes();
}

// Runs after a failed body too, and fails a case whose own checks all passed.
void HostPluginTest::TearDown() { EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0); }

}  // namespace kbqttest
