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

// The openings in the order a user meets them: the pages in the order of
// their tabs, then the event page's linkage tabs and Copy to, the log page's
// device log, the alarm centre's device filter and the device chooser.
class FirstOpenings {
public:
    FirstOpenings(QWidget* window, const QString& label) : m_window(window), m_label(label) {}

    void Run() {
        Note(QStringLiteral("%1: after the window showed: %2").arg(m_label, Spent(ClientIdleAfter([] {}))));
        m_tabs = PageTabs(m_window);
        if (m_tabs == nullptr) return Note(QStringLiteral("no pages in the main window"));
        const int shown = m_tabs->currentIndex();
        Pages();
        EventTabs();
        DeviceLog();
        AlarmFilter();
        DeviceChooser();
        Between(QStringLiteral("the first page again"), [&] { ClickTab(shown); });
    }

private:
    // The opening's sample.
    void Measure(const QString& what, const std::function<void()>& click) {
        const UntilIdle spent = ClientIdleAfter(click);
        const QString name = QStringLiteral("first_open_%1_%2").arg(what, m_label);
        PrintSample(name, spent.processMs, QStringLiteral("ms"));
        if (spent.capped) PrintCapped(name);
        Note(QStringLiteral("first opening of %1: %2").arg(what, Spent(spent)));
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
            return true;
        }
        Note(QStringLiteral("no tab holds the %1").arg(page));
        return false;
    }

    // Every page but the one the start showed.
    void Pages() {
        const QStringList names = PageNames(m_tabs);
        const int shown = m_tabs->currentIndex();
        for (int i = 0; i < m_tabs->count(); ++i)
            if (i != shown) Measure(QStringLiteral("page_") + names[i], [&] { ClickTab(i); });
    }

    // "Link Video" and "Alarm Output" with a camera picked, "Link Door" with
    // the shipped access controller picked, each from "Notify", then "Copy
    // to" with the camera picked again.
    void EventTabs() {
        QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
        QAbstractItemView* view = EventPageView();
        auto* notify = editor ? editor->findChild<QPushButton*>(QStringLiteral("btnNotify")) : nullptr;
        if (view == nullptr || notify == nullptr)
            return Note(QStringLiteral("no event page with its tree and tabs"));
        if (!ToPage(editor, QStringLiteral("event page"))) return;
        const auto tab = [&](const QString& what, const char* buttonName) {
            auto* button = editor->findChild<QPushButton*>(QLatin1String(buttonName));
            if (button == nullptr || !button->isVisible() || !button->isEnabled())
                return Note(
                    QStringLiteral("the event page's %1 cannot be clicked").arg(QLatin1String(buttonName)));
            Between(QStringLiteral("Notify"), [&] { QTest::mouseClick(notify, Qt::LeftButton); });
            Measure(QStringLiteral("tab_") + what, [&] { QTest::mouseClick(button, Qt::LeftButton); });
        };
        const auto pick = [&](const QModelIndex& index) {
            Between(QStringLiteral("\"%1\" picked").arg(index.data().toString()),
                    [&] { ClickRow(view, index); });
        };
        const QModelIndex unit = FirstUnit(view);
        if (unit.isValid()) {
            pick(unit);
            tab(QStringLiteral("link_video"), "btnVideo");
            tab(QStringLiteral("alarm_output"), "btnAlarmOut");
        }
        const QModelIndex access = DeviceNamed(view, QStringLiteral("Access-1"));
        if (access.isValid()) {
            pick(access);
            tab(QStringLiteral("link_door"), "btnLinkDoor");
        }
        Between(QStringLiteral("Notify"), [&] { QTest::mouseClick(notify, Qt::LeftButton); });
        auto* copyTo = editor->findChild<QPushButton*>(QStringLiteral("btnCopyTo"));
        if (!unit.isValid() || copyTo == nullptr) return Note(QStringLiteral("no channel to copy"));
        pick(unit);
        Measure(QStringLiteral("copy_to"), [&] { QTest::mouseClick(copyTo, Qt::LeftButton); });
        QWidget* popup = FindByClass(QStringLiteral("QAlarmCopyToPopup"));
        if (popup != nullptr && popup->isVisible())
            Between(QStringLiteral("Copy to closed"), [&] { popup->hide(); });
    }

    // The log page's "Device" entry clicked from "Client".
    void DeviceLog() {
        QWidget* dialog = FindByClass(QStringLiteral("QLogSearchMainDlg"));
        QWidget* bar = dialog ? dialog->findChild<QWidget*>(QStringLiteral("TabList")) : nullptr;
        const QList<QPushButton*> entries = bar ? bar->findChildren<QPushButton*>() : QList<QPushButton*>();
        if (entries.size() < 2) return Note(QStringLiteral("no log page with its Client and Device entries"));
        if (!ToPage(dialog, QStringLiteral("log page"))) return;
        Between(QStringLiteral("Client log"), [&] { QTest::mouseClick(entries[0], Qt::LeftButton); });
        Measure(QStringLiteral("tab_device_log"), [&] { QTest::mouseClick(entries[1], Qt::LeftButton); });
    }

    // The alarm centre's device filter: its drop-down opened.
    void AlarmFilter() {
        QWidget* tree = FindByClass(QStringLiteral("QAlarmEventSearchTree"));
        QComboBox* combo = nullptr;
        for (QWidget* w = tree; w != nullptr && combo == nullptr; w = w->parentWidget())
            combo = qobject_cast<QComboBox*>(w);
        if (combo == nullptr) return Note(QStringLiteral("no alarm filter in its combo box"));
        if (!ToPage(combo, QStringLiteral("alarm centre"))) return;
        Measure(QStringLiteral("alarm_filter"), [&] { combo->showPopup(); });
        Between(QStringLiteral("the alarm filter closed"), [&] { combo->hidePopup(); });
    }

    // Simulation > Devices...
    void DeviceChooser() {
        auto* open = m_window->findChild<QAction*>(QStringLiteral("actDeviceChooser"));
        if (open == nullptr) return Note(QStringLiteral("no device chooser in the Simulation menu"));
        Measure(QStringLiteral("device_chooser"), [&] { open->trigger(); });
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
