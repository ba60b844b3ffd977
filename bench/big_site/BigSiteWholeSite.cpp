// The in-process part's actions that take the whole site at once, each as a
// user does it and timed on the main thread from the click to the page
// painted, each against a plain floor (BigSite.cpp lists the figures):
// "Link Door"'s group ticked and unticked with every door of the site
// listed, and the log search's switch to the device log.
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "BigSite.h"
#include "KWDXComponent/GroupTreeCtrl.h"

namespace bigsite {

namespace {

QString ClassOf(const QObject* object) {
    const QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// The main window's page that holds the widget made the current one.
void ShowPage(QWidget* window, QWidget* widget) {
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) == widget || tabs->widget(i)->isAncestorOf(widget)) tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
}

// The events the click posted, then a paint of what shows its outcome.
double PaintedMs(const Stopwatch& watch, QWidget* shows) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintNow(shows);
    return watch.CpuMs();
}

// The figure's samples printed as they come and kept for its ratio.
struct Samples {
    QString name;
    std::vector<double> values;

    void Add(double ms) {
        values.push_back(ms);
        PrintSample(name, ms, QStringLiteral("ms"));
    }
    double Median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// "<figure>_vs_floor": the figure's median over the floor's.
void PrintRatio(const Samples& figure, const Samples& floor) {
    if (figure.values.empty() || floor.values.empty() || floor.Median() <= 0) return;
    Print(figure.name + QStringLiteral("_vs_floor"), figure.Median() / floor.Median(), QStringLiteral("x"));
}

// The tree the widget holds as its own, not one of a part inside it (the
// event page's linkage tabs and pop-ups hold trees of their own).
KWDXComponent::GroupTreeCtrl* OwnTree(QWidget* owner, const QStringList& parts) {
    for (auto* tree : owner->findChildren<KWDXComponent::GroupTreeCtrl*>()) {
        QWidget* w = tree->parentWidget();
        while (w != owner && !parts.contains(ClassOf(w))) w = w->parentWidget();
        if (w == owner) return tree;
    }
    return nullptr;
}

QAbstractItemView* ViewOf(KWDXComponent::GroupTreeCtrl* tree) {
    auto* search = tree->findChild<QLineEdit*>(QStringLiteral("editSearch"));
    if (search != nullptr && !search->text().isEmpty()) search->clear();
    return tree->GetTreeView();
}

// The row of the group's devices whose name is that.
QModelIndex DeviceRow(QAbstractItemView* view, const QString& name) {
    QAbstractItemModel* model = view->model();
    const QModelIndex group = model->index(0, 0);
    for (int row = 0; row < model->rowCount(group); ++row)
        if (model->index(row, 0, group).data().toString() == name) return model->index(row, 0, group);
    return QModelIndex();
}

// Where a click on the row (or on its check box) lands, the row scrolled
// into view and painted first.
QPoint PointOf(QAbstractItemView* view, const QModelIndex& index, bool checkBox) {
    view->scrollTo(index);
    QCoreApplication::processEvents();
    PaintNow(view->viewport());
    const QRect row = view->visualRect(index);
    if (!checkBox) return row.center();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = row;
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).center();
}

void Click(QAbstractItemView* view, const QPoint& at) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// A plain table of the rows' texts, as big as the door table: the model
// made apart and given to the view whole, laid out and painted.
double TableFloorMs(const std::vector<QStringList>& rows, QSize size) {
    QTableView view;
    view.resize(size);
    view.show();
    PaintNow(view.viewport());
    const Stopwatch watch;
    QStandardItemModel model(static_cast<int>(rows.size()), 4);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        for (int column = 0; column < 4; ++column)
            model.setItem(row, column, new QStandardItem(rows[static_cast<size_t>(row)].value(column)));
    view.setModel(&model);
    view.indexAt(QPoint(0, 0));
    PaintNow(view.viewport());
    return watch.CpuMs();
}

// "Link Door" of the shipped access controller's input (Access-1 picked in
// the event page's tree), its group ticked by a click on its check box, then
// unticked: every door of the site is listed, then none. A sample counts
// when the click did that.
void LinkDoorGroupTick(QWidget* window, const QString& label, int samples) {
    Samples tick{QStringLiteral("link_door_tab_tick_group_") + label, {}};
    Samples untick{QStringLiteral("link_door_tab_untick_group_") + label, {}};
    const auto fail = [&](const QString& why) {
        PrintFailed(tick.name, why);
        PrintFailed(untick.name, why);
    };
    QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
    QWidget* doors = FindByClass(QStringLiteral("QAlarmDoorEditor"));
    QAbstractItemView* eventView = EventPageView();
    auto* doorTree = doors ? doors->findChild<KWDXComponent::GroupTreeCtrl*>() : nullptr;
    auto* table = doors ? doors->findChild<QAbstractItemView*>(QStringLiteral("tableDoor")) : nullptr;
    auto* button = editor ? editor->findChild<QPushButton*>(QStringLiteral("btnLinkDoor")) : nullptr;
    if (eventView == nullptr || doorTree == nullptr || table == nullptr || button == nullptr)
        return fail(QStringLiteral("no event page with its tree and Link Door tab"));
    ShowPage(window, editor);
    const QModelIndex access = DeviceRow(eventView, QStringLiteral("Access-1"));
    if (!access.isValid()) return fail(QStringLiteral("no Access-1 to pick in the event page's tree"));
    Click(eventView, PointOf(eventView, access, false));
    QCoreApplication::processEvents();
    if (!button->isVisible() || !button->isEnabled())
        return fail(QStringLiteral("Link Door cannot be clicked with Access-1 picked"));
    QTest::mouseClick(button, Qt::LeftButton);
    QAbstractItemView* view = ViewOf(doorTree);
    PaintedMs(Stopwatch(), doors);
    if (!doors->isVisible() || !view->isVisible())
        return fail(QStringLiteral("the Link Door tab is not shown"));
    const QModelIndex group = view->model()->index(0, 0);
    int listed = -1;
    for (int i = 0; i < samples; ++i) {
        for (Samples* figure : {&tick, &untick}) {
            const bool ticking = figure == &tick;
            const QPoint box = PointOf(view, group, true);
            const Stopwatch watch;
            Click(view, box);
            const double ms = PaintedMs(watch, doors);
            const auto state = static_cast<Qt::CheckState>(group.data(Qt::CheckStateRole).toInt());
            const int rows = table->model()->rowCount();
            if (state != (ticking ? Qt::Checked : Qt::Unchecked))
                return fail(QStringLiteral("the group's check state is %1 after the click").arg(state));
            // Every door listed, then none.
            if (ticking ? rows == 0 : rows != 0)
                return PrintFailed(figure->name,
                                   QStringLiteral("the door table lists %1 doors after the click").arg(rows));
            figure->Add(ms);
            if (ticking) listed = rows;
        }
    }
    Print(QStringLiteral("link_door_doors_") + label, listed, QStringLiteral("doors"));
    // The floor lists the same texts.
    Click(view, PointOf(view, group, true));
    PaintedMs(Stopwatch(), doors);
    std::vector<QStringList> rows;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < 4; ++column)
            texts << table->model()->index(row, column).data().toString();
        rows.push_back(texts);
    }
    Click(view, PointOf(view, group, true));
    PaintedMs(Stopwatch(), doors);
    Samples floor{QStringLiteral("link_door_table_floor_") + label, {}};
    for (int i = 0; i < samples; ++i) floor.Add(TableFloorMs(rows, table->size()));
    PrintRatio(tick, floor);
    PrintRatio(untick, floor);
}

// A plain page as big as the log page, of two panels of which one shows:
// the other shown instead and the page painted, each panel shown and painted
// once before.
class SwitchFloor {
public:
    explicit SwitchFloor(QSize size) {
        m_page.resize(size);
        auto* layout = new QVBoxLayout(&m_page);
        for (QWidget*& panel : m_panels) {
            panel = new QWidget(&m_page);
            auto* inside = new QVBoxLayout(panel);
            inside->addWidget(new QLabel(QStringLiteral("Device"), panel));
            auto* table = new QTableView(panel);
            auto* model = new QStandardItemModel(20, 5, table);
            for (int row = 0; row < 20; ++row)
                for (int column = 0; column < 5; ++column)
                    model->setItem(row, column,
                                   new QStandardItem(QStringLiteral("%1.%2").arg(row).arg(column)));
            table->setModel(model);
            inside->addWidget(table);
            layout->addWidget(panel);
        }
        m_page.show();
        Switch();
        PaintedMs(Stopwatch(), &m_page);
    }
    double SwitchMs() {
        Switch();
        PaintedMs(Stopwatch(), &m_page);
        const Stopwatch watch;
        Switch();
        return PaintedMs(watch, &m_page);
    }

private:
    void Switch() {
        m_shown = 1 - m_shown;
        m_panels[1 - m_shown]->hide();
        m_panels[m_shown]->show();
    }

    QWidget m_page;
    QWidget* m_panels[2] = {nullptr, nullptr};
    int m_shown = 0;
};

// The log search's "Device" entry clicked from "Client": with no device
// chosen yet, and with the site's last device chosen in its tree.
void DeviceLogSwitch(QWidget* window, const QString& label, int samples) {
    QWidget* dialog = FindByClass(QStringLiteral("QLogSearchMainDlg"));
    QWidget* bar = dialog ? dialog->findChild<QWidget*>(QStringLiteral("TabList")) : nullptr;
    const QList<QPushButton*> entries = bar ? bar->findChildren<QPushButton*>() : QList<QPushButton*>();
    auto* tree =
        dialog ? dialog->findChild<KWDXComponent::GroupTreeCtrl*>(QStringLiteral("wgtDevice")) : nullptr;
    Samples none{QStringLiteral("tab_open_device_log_") + label, {}};
    Samples chosen{QStringLiteral("tab_open_device_log_chosen_") + label, {}};
    QWidget* device = dialog ? dialog->findChild<QWidget*>(QStringLiteral("wndDev")) : nullptr;
    QWidget* client = dialog ? dialog->findChild<QWidget*>(QStringLiteral("wndKWDX")) : nullptr;
    if (entries.size() < 2 || tree == nullptr || device == nullptr || client == nullptr) {
        const QString why = QStringLiteral("no log page with its Client and Device entries, panels and tree");
        PrintFailed(none.name, why);
        PrintFailed(chosen.name, why);
        return;
    }
    ShowPage(window, dialog);
    // A sample counts when the device log's panel shows in the client log's
    // place, its tree choosing what it should.
    const auto measure = [&](Samples& figure, const QModelIndex& choice) {
        for (int i = 0; i < samples; ++i) {
            QTest::mouseClick(entries[0], Qt::LeftButton);
            PaintedMs(Stopwatch(), dialog);
            const Stopwatch watch;
            QTest::mouseClick(entries[1], Qt::LeftButton);
            const double ms = PaintedMs(watch, dialog);
            if (!device->isVisible() || client->isVisible() || !tree->isVisible())
                return PrintFailed(figure.name,
                                   QStringLiteral("the device log's panel and tree are not shown"));
            if (choice.isValid() && tree->GetTreeView()->currentIndex() != choice)
                return PrintFailed(figure.name,
                                   QStringLiteral("the device log's tree lost the device chosen"));
            figure.Add(ms);
        }
    };
    measure(none, QModelIndex());
    QAbstractItemView* view = ViewOf(tree);
    const QModelIndex group = view->model()->index(0, 0);
    const int devices = view->model()->rowCount(group);
    if (devices > 0) {
        const QPersistentModelIndex last = view->model()->index(devices - 1, 0, group);
        Click(view, PointOf(view, last, false));
        if (view->currentIndex() != last)
            PrintFailed(chosen.name, QStringLiteral("a click on the last device did not choose it"));
        else
            measure(chosen, last);
    } else {
        PrintFailed(chosen.name, QStringLiteral("the device log's tree lists no device to choose"));
    }
    QTest::mouseClick(entries[0], Qt::LeftButton);
    PaintedMs(Stopwatch(), dialog);
    Samples floor{QStringLiteral("page_switch_floor_") + label, {}};
    SwitchFloor plain(dialog->size());
    for (int i = 0; i < samples; ++i) floor.Add(plain.SwitchMs());
    PrintRatio(none, floor);
    PrintRatio(chosen, floor);
}

}  // namespace

QAbstractItemView* EventPageView() {
    QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
    const QStringList parts = {QStringLiteral("QAlarmDoorEditor"), QStringLiteral("QAlarmVideoEditor"),
                               QStringLiteral("QAlarmOutEditor"), QStringLiteral("QAlarmCopyToPopup")};
    KWDXComponent::GroupTreeCtrl* tree = editor ? OwnTree(editor, parts) : nullptr;
    return tree ? ViewOf(tree) : nullptr;
}

void MeasureWholeSite(QWidget* window, const QString& label, int samples) {
    LinkDoorGroupTick(window, label, samples);
    DeviceLogSwitch(window, label, samples);
}

}  // namespace bigsite
