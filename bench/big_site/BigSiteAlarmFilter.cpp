// The alarm centre's device filter with every channel chosen: its drop-down
// opened, its top group ("Default Group") ticked as a click on its check box
// does (through the view's model), then per site <S>, in the main thread's
// processor time from the click to the page (or the drop-down) painted:
//
//   alarm_filter_ok_all_<S>        the click on "OK"
//   alarm_filter_ok_all_rss_growth_<S>  the resident memory after the OK and
//                                  the click after it, beyond that before
//                                  the first OK (MB)
//   alarm_filter_click_after_ok_all_<S>  the first click after the OK: the
//                                  live view pane's handle ("<"), with the
//                                  combo box as a new user's first click
//                                  meets it (see Unmeasured); the pane is
//                                  opened again unmeasured
//   alarm_filter_reopen_all_<S>    the drop-down opened again, every channel
//                                  chosen, to the drop-down painted
//   alarm_filter_cancel_all_<S>    the reopened drop-down, every channel
//                                  chosen and ticked, cancelled: a click on
//                                  "Cancel", which unticks every box and
//                                  lifts the device filter (the list shows
//                                  every device's events, the box "Device")
//
// Each against its floor, "<figure>_floor_<S>": the same steps with nothing
// chosen and nothing ticked (the driver gives "<figure>_vs_floor"). The
// notes give each step's page faults. A figure fails where its step did not
// do what it names (BigSite.h, PrintFailed).
#include "BigSiteAlarmFilter.h"

#include <sys/resource.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <functional>

#include "BigSite.h"

namespace bigsite {

namespace {

void Say(const QString& text) {
    std::printf("big_site: alarm filter: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

long MainThreadFaults() {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    return usage.ru_minflt + usage.ru_majflt;
}

// What a user reaches of the filter.
struct Filter {
    QWidget* page = nullptr;  // the alarm centre's page
    QComboBox* combo = nullptr;
    QWidget* dropDown = nullptr;
    QAbstractItemView* view = nullptr;
    QAbstractButton* ok = nullptr;
    QAbstractButton* cancel = nullptr;
    QAbstractButton* handle = nullptr;  // the live view pane's
};

QWidget* Ancestor(QWidget* widget, const char* className) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w->inherits(className)) return w;
    return nullptr;
}

bool Find(Filter& f) {
    QWidget* tree = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->inherits("Alertdeck::QAlarmEventSearchTree")) tree = w;
        if (top->inherits("Alertdeck::QAlarmEventSearchTree")) tree = top;
    }
    if (tree == nullptr) return false;
    f.ok = tree->findChild<QAbstractButton*>(QStringLiteral("btnOK"));
    f.cancel = tree->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
    f.view = tree->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    f.combo = qobject_cast<QComboBox*>(Ancestor(tree, "QComboBox"));
    f.dropDown = tree->window();
    f.page = Ancestor(f.combo, "Alertdeck::QAlarmEventMainWnd");
    f.handle = f.page ? f.page->findChild<QAbstractButton*>(QStringLiteral("chkShrinkBar")) : nullptr;
    return f.ok && f.cancel && f.view && f.view->model() && f.combo && f.page && f.handle;
}

// The page made the one shown.
void ShowPage(QWidget* page) {
    MakeCurrent(page);
    page->window()->show();
    QCoreApplication::processEvents();
}

struct Spent {
    double cpuMs = 0;
    long faults = 0;
};

// The step, the events it posted, and a paint of what shows its outcome.
Spent Timed(const std::function<void()>& step, QWidget* shows) {
    const long faults = MainThreadFaults();
    const Stopwatch watch;
    step();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintNow(shows);
    return {watch.CpuMs(), MainThreadFaults() - faults};
}

void Open(const Filter& f) {
    if (!f.dropDown->isVisible()) f.combo->showPopup();
    QCoreApplication::processEvents();
}

void TickGroup(const Filter& f, bool tick) {
    QAbstractItemModel* model = f.view->model();
    model->setData(model->index(0, 0), static_cast<int>(tick ? Qt::Checked : Qt::Unchecked),
                   Qt::CheckStateRole);
    QCoreApplication::processEvents();
}

Qt::CheckState GroupState(const Filter& f) {
    return static_cast<Qt::CheckState>(f.view->model()->index(0, 0).data(Qt::CheckStateRole).toInt());
}

// A step's time, and what it did not do (empty when it did what it names).
struct Step {
    Spent spent;
    QString missed;
};

class Measure {
public:
    Measure(const Filter& f, const QString& label) : m_f(f), m_label(label) {}

    // The figure's sample, or its failure where the step did not do what
    // the figure names.
    void Sample(const QString& figure, const Step& step) {
        const QString name = figure + QLatin1Char('_') + m_label;
        if (!step.missed.isEmpty()) return PrintFailed(name, step.missed);
        PrintSample(name, step.spent.cpuMs, QStringLiteral("ms"));
        if (step.spent.faults > 0)
            Say(QStringLiteral("%1: %2 page faults").arg(figure).arg(step.spent.faults));
    }

    // The OK takes the choice and closes the drop-down.
    Step Ok() {
        Step step{Timed([&] { QTest::mouseClick(m_f.ok, Qt::LeftButton); }, m_f.page), QString()};
        if (m_f.dropDown->isVisible()) step.missed = QStringLiteral("the drop-down stays open after OK");
        return step;
    }
    Step Cancel() {
        return {Timed([&] { QTest::mouseClick(m_f.cancel, Qt::LeftButton); }, m_f.page), QString()};
    }
    Step Reopen() {
        Step step{Timed([&] { m_f.combo->showPopup(); }, m_f.dropDown), QString()};
        if (!m_f.dropDown->isVisible()) step.missed = QStringLiteral("the drop-down did not open again");
        return step;
    }
    // The pane's handle toggles the pane.
    Step Click() {
        const bool before = m_f.handle->isChecked();
        Step step{Timed([&] { QTest::mouseClick(m_f.handle, Qt::LeftButton); }, m_f.page), QString()};
        if (m_f.handle->isCheckable() && m_f.handle->isChecked() == before)
            step.missed = QStringLiteral("the click left the live view pane's handle as it was");
        return step;
    }

    // The combo box as a new user meets it: the page's first layout measured
    // it before it first showed, and its first show asked for a new measure,
    // which the layout takes at its next change (the pane's first toggle,
    // say) with whatever text the box holds then. The benchmark's earlier
    // steps may have taken that measure already: asked for again here.
    void Unmeasured() {
        QEvent fontChange(QEvent::FontChange);
        QApplication::sendEvent(m_f.combo, &fontChange);
    }

    void ChooseNothing() {
        Open(m_f);
        TickGroup(m_f, false);
        Ok();
    }

    // Nothing chosen: the reopening, the OK, the Cancel and the click after
    // the OK.
    void Floors(int samples) {
        ChooseNothing();
        for (int i = 0; i < samples; ++i) {
            Sample(QStringLiteral("alarm_filter_reopen_all_floor"), Reopen());
            Sample(QStringLiteral("alarm_filter_ok_all_floor"), Ok());
            Unmeasured();
            Sample(QStringLiteral("alarm_filter_click_after_ok_all_floor"), Click());
            Click();
            Open(m_f);
            Sample(QStringLiteral("alarm_filter_cancel_all_floor"), Cancel());
        }
    }

    // Every channel chosen: the OK and the click after it, the reopening and
    // the Cancel, which leaves the tree unticked for the next sample. Each
    // fails where it did not do what it names: the group not ticked, the
    // drop-down not closed by OK nor opened again, the ticks lost, the
    // filter not lifted by Cancel.
    void All(int samples) {
        const double before = ResidentMb();
        for (int i = 0; i < samples; ++i) {
            Open(m_f);
            TickGroup(m_f, true);
            Step ok = Ok();
            if (GroupState(m_f) != Qt::Checked) ok.missed = QStringLiteral("the group is not ticked");
            Sample(QStringLiteral("alarm_filter_ok_all"), ok);
            if (i == 0)
                Say(QStringLiteral("the combo box's text holds %1 characters")
                        .arg(m_f.combo->currentText().size()));
            Unmeasured();
            Sample(QStringLiteral("alarm_filter_click_after_ok_all"), Click());
            PrintSample(QStringLiteral("alarm_filter_ok_all_rss_growth_") + m_label, ResidentMb() - before,
                        QStringLiteral("MB"));
            Click();
            Step reopen = Reopen();
            if (reopen.missed.isEmpty() && GroupState(m_f) != Qt::Checked)
                reopen.missed = QStringLiteral("the reopened drop-down lost the ticks");
            Sample(QStringLiteral("alarm_filter_reopen_all"), reopen);
            Step cancel = Cancel();
            if (GroupState(m_f) != Qt::Unchecked)
                cancel.missed = QStringLiteral("after Cancel the group is still ticked");
            else if (m_f.combo->currentText() != QLatin1String("Device"))
                cancel.missed = QStringLiteral("after Cancel the combo box reads \"%1\"")
                                    .arg(m_f.combo->currentText().left(80));
            Sample(QStringLiteral("alarm_filter_cancel_all"), cancel);
        }
    }

private:
    const Filter& m_f;
    QString m_label;
};

}  // namespace

void MeasureAlarmFilterAll(const QString& label, int samples) {
    Filter f;
    if (!Find(f)) {
        for (const char* figure : {"alarm_filter_ok_all", "alarm_filter_click_after_ok_all",
                                   "alarm_filter_reopen_all", "alarm_filter_cancel_all"})
            PrintFailed(
                QLatin1String(figure) + QLatin1Char('_') + label,
                QStringLiteral(
                    "no filter with its tree, OK, Cancel, combo box and page with the pane's handle"));
        return;
    }
    ShowPage(f.page);
    Measure measure(f, label);
    measure.Floors(samples);
    measure.All(samples);
    if (f.dropDown->isVisible()) f.combo->hidePopup();
    QCoreApplication::processEvents();
}

}  // namespace bigsite
