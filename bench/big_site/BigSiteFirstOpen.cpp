// The first opening of each page, tab and pop-up as a user waits for it:
// right after the start, in every in-process child (one sample each), a
// click on it as a user's, then the client left to run until it is idle
// again. The figure is the processor time of the whole client (every
// thread) from the click until its last busy moment: the first show's
// polish and style sheets, layouts, paints of the window's backing store,
// posted events and timers that run after the first paint, and the work
// other threads do meanwhile. The notes give the main thread's share and the
// wall time.
//
// The client is idle when, for kQuietMs, no tick of a timer that asks to run
// every kTickMs saw the process use more than kBusyShare of the tick's time:
// work that ends and starts again within that window (a timer the first show
// started, a thread's reply) still counts, while the trickle of an idle
// client (its pollers and clocks, a fraction of a millisecond now and then)
// does not keep it busy.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "BigSite.h"

namespace bigsite {

namespace {

constexpr double kTickMs = 5;
constexpr double kBusyShare = 0.25;
constexpr double kQuietMs = 200;
// The longest an opening may keep the client busy before its figure is
// capped.
constexpr double kIdleCapMs = 30000;

void Note(const QString& text) {
    std::printf("big_site: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

struct Moment {
    Clock::time_point wall = Clock::now();
    double processMs = ProcessCpuMs();
    double mainMs = ThreadCpuMs();
};

QString Spent(const UntilIdle& spent) {
    return QStringLiteral("%1 ms of processor time, %2 ms of it on the main thread, idle %3 ms after%4")
        .arg(spent.processMs, 0, 'f', 1)
        .arg(spent.mainMs, 0, 'f', 1)
        .arg(spent.wallMs, 0, 'f', 0)
        .arg(spent.capped ? QStringLiteral(" (cut by the cap)") : QString());
}

// What an opening shows: empty when the widget is shown and holds what it
// should, else what is not so.
using Opened = std::function<QString()>;

QString Shown(const QWidget* widget, const QString& what) {
    if (widget == nullptr) return QStringLiteral("no %1").arg(what);
    return widget->isVisible() ? QString() : QStringLiteral("the %1 is not shown").arg(what);
}

// The widget shown with a device tree of at least one device.
QString ShownWithDevices(QWidget* widget, const QString& what) {
    const QString shown = Shown(widget, what);
    if (!shown.isEmpty()) return shown;
    const int rows = TreeRows(widget);
    return rows > 0 ? QString() : QStringLiteral("the %1's device tree lists %2 devices").arg(what).arg(rows);
}

// The openings in the order a user meets them: the pages in the order of
// their tabs, then the event page's linkage tabs and Copy to, the log page's
// device log, the alarm centre's device filter and the device chooser. An
// opening counts when what it names shows, holding what it should (its page
// the current one, its device tree with devices, its drop-down's rows);
// else, as where it cannot be reached, its figure fails.
class FirstOpenings {
public:
    FirstOpenings(QWidget* window, const QString& label) : m_window(window), m_label(label) {}

    void Run() {
        Note(QStringLiteral("%1: after the window showed: %2").arg(m_label, Spent(ClientIdleAfter([] {}))));
        m_tabs = PageTabs(m_window);
        if (m_tabs == nullptr || m_tabs->count() < 2)
            return Fail(QStringLiteral("page"), QStringLiteral("the main window has no pages to open"));
        const int shown = m_tabs->currentIndex();
        Pages();
        EventTabs();
        DeviceLog();
        AlarmFilter();
        DeviceChooser();
        Between(QStringLiteral("the first page again"), [&] { ClickTab(shown); });
    }

private:
    QString Name(const QString& what) const { return QStringLiteral("first_open_%1_%2").arg(what, m_label); }

    void Fail(const QString& what, const QString& why) { PrintFailed(Name(what), why); }

    // The opening's sample, once it opened what it names.
    void Measure(const QString& what, const std::function<void()>& click, const Opened& opened) {
        const UntilIdle spent = ClientIdleAfter(click);
        const QString name = Name(what);
        const QString missing = opened();
        Note(QStringLiteral("first opening of %1: %2").arg(what, Spent(spent)));
        if (!missing.isEmpty()) return PrintFailed(name, missing);
        PrintSample(name, spent.processMs, QStringLiteral("ms"));
        if (spent.capped) PrintCapped(name);
    }

    // A step between the openings (a channel picked, a pop-up closed): its
    // cost noted, the next opening starting from an idle client.
    void Between(const QString& what, const std::function<void()>& step) {
        Note(QStringLiteral("%1: %2").arg(what, Spent(ClientIdleAfter(step))));
    }

    void ClickTab(int index) {
        QTabBar* bar = m_tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // The page that holds the widget brought to the front, as a click on its
    // tab does.
    bool ToPage(QWidget* widget, const QString& page) {
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (m_tabs->widget(i) != widget && !m_tabs->widget(i)->isAncestorOf(widget)) continue;
            if (i != m_tabs->currentIndex()) Between(QStringLiteral("back to ") + page, [&] { ClickTab(i); });
            return m_tabs->currentIndex() == i;
        }
        return false;
    }

    // Every page but the one the start showed: its tab the current one and
    // its page shown.
    void Pages() {
        const QStringList names = PageNames(m_tabs);
        const int shown = m_tabs->currentIndex();
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (i == shown) continue;
            Measure(
                QStringLiteral("page_") + names[i], [&] { ClickTab(i); },
                [&]() -> QString {
                    if (m_tabs->currentIndex() != i)
                        return QStringLiteral("the click left tab %1 the current one, not %2")
                            .arg(m_tabs->currentIndex())
                            .arg(i);
                    return Shown(m_tabs->widget(i), QStringLiteral("page"));
                });
        }
    }

    // "Link Video" and "Alarm Output" with a camera picked, "Link Door" with
    // the shipped access controller picked, each from "Notify", then "Copy
    // to" with the camera picked again. Each tab counts when its editor
    // shows with its device tree listing devices.
    void EventTabs() {
        const QStringList names = {QStringLiteral("tab_link_video"), QStringLiteral("tab_alarm_output"),
                                   QStringLiteral("tab_link_door"), QStringLiteral("copy_to")};
        const auto failAll = [&](const QString& why) {
            for (const QString& what : names) Fail(what, why);
        };
        QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
        QAbstractItemView* view = EventPageView();
        auto* notify = editor ? editor->findChild<QPushButton*>(QStringLiteral("btnNotify")) : nullptr;
        if (view == nullptr || notify == nullptr)
            return failAll(QStringLiteral("no event page with its tree and tabs"));
        if (!ToPage(editor, QStringLiteral("event page")))
            return failAll(QStringLiteral("the event page cannot be brought to the front"));
        const auto tab = [&](const QString& what, const char* buttonName, const char* editorClass) {
            auto* button = editor->findChild<QPushButton*>(QLatin1String(buttonName));
            if (button == nullptr || !button->isVisible() || !button->isEnabled())
                return Fail(
                    what,
                    QStringLiteral("the event page's %1 cannot be clicked").arg(QLatin1String(buttonName)));
            Between(QStringLiteral("Notify"), [&] { QTest::mouseClick(notify, Qt::LeftButton); });
            Measure(
                what, [&] { QTest::mouseClick(button, Qt::LeftButton); },
                [&] {
                    return ShownWithDevices(FindByClass(QLatin1String(editorClass)),
                                            QLatin1String(editorClass));
                });
        };
        const auto pick = [&](const QModelIndex& index) {
            Between(QStringLiteral("\"%1\" picked").arg(index.data().toString()),
                    [&] { ClickRow(view, index); });
        };
        const QModelIndex unit = FirstUnit(view);
        if (unit.isValid()) {
            pick(unit);
            tab(names[0], "btnVideo", "QAlarmVideoEditor");
            tab(names[1], "btnAlarmOut", "QAlarmOutEditor");
        } else {
            Fail(names[0], QStringLiteral("no unit to pick in the event page's tree"));
            Fail(names[1], QStringLiteral("no unit to pick in the event page's tree"));
        }
        const QModelIndex access = DeviceNamed(view, QStringLiteral("Access-1"));
        if (access.isValid()) {
            pick(access);
            tab(names[2], "btnLinkDoor", "QAlarmDoorEditor");
        } else {
            Fail(names[2], QStringLiteral("no Access-1 to pick in the event page's tree"));
        }
        Between(QStringLiteral("Notify"), [&] { QTest::mouseClick(notify, Qt::LeftButton); });
        auto* copyTo = editor->findChild<QPushButton*>(QStringLiteral("btnCopyTo"));
        if (!unit.isValid() || copyTo == nullptr) return Fail(names[3], QStringLiteral("no channel to copy"));
        pick(unit);
        Measure(
            names[3], [&] { QTest::mouseClick(copyTo, Qt::LeftButton); },
            [&] {
                return ShownWithDevices(FindByClass(QStringLiteral("QAlarmCopyToPopup")),
                                        QStringLiteral("Copy to pop-up"));
            });
        QWidget* popup = FindByClass(QStringLiteral("QAlarmCopyToPopup"));
        if (popup != nullptr && popup->isVisible())
            Between(QStringLiteral("Copy to closed"), [&] { popup->hide(); });
    }

    // The log page's "Device" entry clicked from "Client": its device panel
    // shown, the client's hidden, its device tree listing devices.
    void DeviceLog() {
        const QString what = QStringLiteral("tab_device_log");
        QWidget* dialog = FindByClass(QStringLiteral("QLogSearchMainDlg"));
        QWidget* bar = dialog ? dialog->findChild<QWidget*>(QStringLiteral("TabList")) : nullptr;
        const QList<QPushButton*> entries = bar ? bar->findChildren<QPushButton*>() : QList<QPushButton*>();
        QWidget* device = dialog ? dialog->findChild<QWidget*>(QStringLiteral("wndDev")) : nullptr;
        QWidget* client = dialog ? dialog->findChild<QWidget*>(QStringLiteral("wndKWDX")) : nullptr;
        if (entries.size() < 2 || device == nullptr || client == nullptr)
            return Fail(what, QStringLiteral("no log page with its Client and Device entries and panels"));
        if (!ToPage(dialog, QStringLiteral("log page")))
            return Fail(what, QStringLiteral("the log page cannot be brought to the front"));
        Between(QStringLiteral("Client log"), [&] { QTest::mouseClick(entries[0], Qt::LeftButton); });
        Measure(
            what, [&] { QTest::mouseClick(entries[1], Qt::LeftButton); },
            [&] {
                if (client->isVisible()) return QStringLiteral("the client log's panel still shows");
                return ShownWithDevices(device, QStringLiteral("device log's panel"));
            });
    }

    // The alarm centre's device filter: its drop-down opened, its tree
    // listing devices.
    void AlarmFilter() {
        const QString what = QStringLiteral("alarm_filter");
        QWidget* tree = FindByClass(QStringLiteral("QAlarmEventSearchTree"));
        QComboBox* combo = nullptr;
        for (QWidget* w = tree; w != nullptr && combo == nullptr; w = w->parentWidget())
            combo = qobject_cast<QComboBox*>(w);
        if (combo == nullptr) return Fail(what, QStringLiteral("no alarm filter in its combo box"));
        if (!ToPage(combo, QStringLiteral("alarm centre")))
            return Fail(what, QStringLiteral("the alarm centre cannot be brought to the front"));
        Measure(
            what, [&] { combo->showPopup(); },
            [&] {
                const QString dropDown = Shown(tree->window(), QStringLiteral("alarm filter's drop-down"));
                return dropDown.isEmpty() ? ShownWithDevices(tree, QStringLiteral("alarm filter")) : dropDown;
            });
        Between(QStringLiteral("the alarm filter closed"), [&] { combo->hidePopup(); });
    }

    // Simulation > Devices...: the chooser shown, listing devices.
    void DeviceChooser() {
        const QString what = QStringLiteral("device_chooser");
        auto* open = m_window->findChild<QAction*>(QStringLiteral("actDeviceChooser"));
        if (open == nullptr) return Fail(what, QStringLiteral("no device chooser in the Simulation menu"));
        Measure(
            what, [&] { open->trigger(); },
            [&] {
                auto* chooser = m_window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
                const QString shown = Shown(chooser, QStringLiteral("device chooser"));
                if (!shown.isEmpty()) return shown;
                auto* list = chooser->findChild<QAbstractItemView*>(QStringLiteral("viewDevices"));
                const int rows = list != nullptr && list->model() != nullptr ? list->model()->rowCount() : 0;
                return rows > 0 ? QString() : QStringLiteral("the device chooser lists no device");
            });
        auto* chooser = m_window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
        if (chooser != nullptr)
            Between(QStringLiteral("the device chooser closed"), [&] { chooser->close(); });
    }

    QWidget* m_window;
    QString m_label;
    QTabWidget* m_tabs = nullptr;
};

}  // namespace

UntilIdle ClientIdleAfter(const std::function<void()>& action) {
    const Moment start;
    action();
    Moment last;
    Moment previous = last;
    bool capped = false;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(static_cast<int>(kTickMs));
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Moment now;
        if (now.processMs - previous.processMs > kBusyShare * Ms(now.wall - previous.wall)) last = now;
        previous = now;
        capped = Ms(now.wall - start.wall) > kIdleCapMs;
        if (capped || Ms(now.wall - last.wall) >= kQuietMs) loop.quit();
    });
    tick.start();
    loop.exec();
    return {last.processMs - start.processMs, last.mainMs - start.mainMs, Ms(last.wall - start.wall), capped};
}

void MeasureFirstOpenings(QWidget* window, const QString& label) { FirstOpenings(window, label).Run(); }

}  // namespace bigsite
