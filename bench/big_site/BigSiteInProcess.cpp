// The in-process part: the host's run on the site, then every page opened,
// every device tree's search keys and group ticks, the event page's tabs and
// Copy to, and the alarm filter's OK timed on the main thread, each tree
// shown while it is measured, each step as many times as a figure has
// samples. Samples and figures go to standard output as they come; notes
// start with "big_site: ".
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "BigSite.h"
#include "BigSiteAlarmFilter.h"
#include "BigSiteOutage.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/Testing.h"
#include "KWDXModel/TreeNodes.h"
#include "kbqttest/HostRun.h"

namespace bigsite {

namespace {

void Note(const QString& text) {
    std::printf("big_site: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// What a step left for later is done before its clock stops: the events it
// posted, a layout the view still has pending (asking for an index lays it
// out; a finished layout is not done again) and a paint of what the view
// shows.
void Finish(QAbstractItemView* view) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    view->indexAt(QPoint(0, 0));
    PaintNow(view->viewport());
}

struct Spent {
    double cpuMs = 0;
    double wallMs = 0;
    long pageFaults = 0;  // the main thread's, minor and major
};

long ThreadPageFaults() {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    return usage.ru_minflt + usage.ru_majflt;
}

Spent Timed(const std::function<void()>& step, QAbstractItemView* view) {
    const long faults = ThreadPageFaults();
    const Stopwatch watch;
    step();
    Finish(view);
    return {watch.CpuMs(), watch.WallMs(), ThreadPageFaults() - faults};
}

// The class's own name, without its namespace.
QString ShortClass(const QObject* object) {
    const QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString SnakeCase(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isUpper() && i > 0 && text[i - 1].isLower()) out += QLatin1Char('_');
        out += c.isLetterOrNumber() ? c.toLower() : QChar(QLatin1Char('_'));
    }
    out.replace(QRegularExpression(QStringLiteral("_+")), QStringLiteral("_"));
    while (out.startsWith(QLatin1Char('_'))) out.remove(0, 1);
    while (out.endsWith(QLatin1Char('_'))) out.chop(1);
    return out;
}

// The pages and pop-ups that hold a device tree, by class.
const std::map<QString, QString>& Owners() {
    static const std::map<QString, QString> owners = {
        {QStringLiteral("QAlarmSchemeEditor"), QStringLiteral("event_config")},
        {QStringLiteral("QAlarmCopyToPopup"), QStringLiteral("copy_to")},
        {QStringLiteral("QAlarmVideoEditor"), QStringLiteral("link_video")},
        {QStringLiteral("QAlarmDoorEditor"), QStringLiteral("link_door")},
        {QStringLiteral("QAlarmOutEditor"), QStringLiteral("link_output")},
        {QStringLiteral("QAlarmEventSearchTree"), QStringLiteral("alarm_filter")},
        {QStringLiteral("DeviceTree"), QStringLiteral("alarm_video")},
        {QStringLiteral("QLogSearchMainDlg"), QStringLiteral("log_search")},
        {QStringLiteral("CDeviceConfigLeftBar"), QStringLiteral("device_config")},
    };
    return owners;
}

// Whether the class comes from Qt's own libraries.
bool FromQt(const QObject* object) {
    Dl_info info{};
    return dladdr(object->metaObject(), &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libQt5") != nullptr;
}

// The nearest known owner; else the nearest of the project's own classes.
QString TreeName(QWidget* tree) {
    QString fallback;
    for (QWidget* w = tree->parentWidget(); w != nullptr; w = w->parentWidget()) {
        const auto known = Owners().find(ShortClass(w));
        if (known != Owners().end()) return known->second;
        if (fallback.isEmpty() && !FromQt(w)) fallback = SnakeCase(ShortClass(w));
    }
    return fallback.isEmpty() ? QStringLiteral("tree") : fallback;
}

struct Tree {
    QString name;
    QPointer<KWDXComponent::GroupTreeCtrl> ctrl;
};

QString Unique(const QString& name, std::map<QString, int>& taken) {
    const int n = ++taken[name];
    return n == 1 ? name : QStringLiteral("%1_%2").arg(name).arg(n);
}

// Every tree of every top-level widget, by name.
std::vector<Tree> FindTrees() {
    std::vector<KWDXComponent::GroupTreeCtrl*> found;
    const auto add = [&found](KWDXComponent::GroupTreeCtrl* tree) {
        if (tree != nullptr && std::find(found.begin(), found.end(), tree) == found.end())
            found.push_back(tree);
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        add(qobject_cast<KWDXComponent::GroupTreeCtrl*>(top));
        for (KWDXComponent::GroupTreeCtrl* tree : top->findChildren<KWDXComponent::GroupTreeCtrl*>())
            add(tree);
    }
    std::vector<Tree> trees;
    for (KWDXComponent::GroupTreeCtrl* tree : found) trees.push_back({TreeName(tree), tree});
    std::stable_sort(trees.begin(), trees.end(),
                     [](const Tree& a, const Tree& b) { return a.name < b.name; });
    std::map<QString, int> taken;
    for (Tree& tree : trees) tree.name = Unique(tree.name, taken);
    return trees;
}

// The widgets that Reveal showed or enabled, to hide or disable again.
struct Revealed {
    std::vector<QPointer<QWidget>> shown;
    std::vector<QPointer<QWidget>> enabled;
};

// Makes the widget usable as a user would have it: the tab or stacked page
// that holds it current, its window and any hidden parent shown, and any
// parent that the page keeps disabled until a choice elsewhere (the alarm
// links' editors before a channel is picked) enabled.
Revealed Reveal(QWidget* widget) {
    std::vector<QWidget*> chain;
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) chain.push_back(w);
    MakeCurrent(widget);
    Revealed revealed;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isHidden()) {
            (*it)->show();
            revealed.shown.emplace_back(*it);
        }
        if ((*it)->testAttribute(Qt::WA_ForceDisabled)) {
            (*it)->setEnabled(true);
            revealed.enabled.emplace_back(*it);
        }
    }
    QCoreApplication::processEvents();
    return revealed;
}

void Unreveal(Revealed& revealed) {
    for (auto it = revealed.enabled.rbegin(); it != revealed.enabled.rend(); ++it)
        if (*it) (*it)->setEnabled(false);
    for (auto it = revealed.shown.rbegin(); it != revealed.shown.rend(); ++it)
        if (*it) (*it)->hide();
    QCoreApplication::processEvents();
}

bool Checkable(QAbstractItemView* view) {
    const QModelIndex top = view->model() != nullptr ? view->model()->index(0, 0) : QModelIndex();
    return top.isValid() &&
           ((top.flags() & Qt::ItemIsUserCheckable) || top.data(Qt::CheckStateRole).isValid());
}

// The rows under an index, fetched first when the model makes them on demand.
int Rows(QAbstractItemModel* model, const QModelIndex& parent) {
    if (model->canFetchMore(parent)) model->fetchMore(parent);
    return model->rowCount(parent);
}

// What one site's measuring needs.
struct Run {
    QString label;
    int samples = 1;
    std::vector<Key> keys;
    int searchTyped = 0;
    double treeCapMs = 0;
    // Each device's camera names, by device name.
    QHash<QString, QStringList> cameras;
    int cameraCount = 0;
    // The texts the keys type whole.
    QStringList searchTexts;
};

// A key typed as a user types it: its character's press and release, or
// Backspace.
void TypeKey(QWidget* edit, const Key& key) {
    if (key.character.isNull()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else if (key.character.unicode() < 128) {
        QTest::keyClick(edit, key.character.toLatin1());
    } else {
        // Beyond ASCII the text carries the letter, as an input method's does.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key.character));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key.character));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

// What a tree shows: under its one top row (the group) each device's row
// and its units' rows; no top row at all where a search finds nothing.
// Read through the model, as any view's.
struct ShownDevice {
    qint64 id = 0;
    int count = 0;      // the units shown
    QString name;       // with names only
    QStringList units;  // with names only
};
struct ShownTree {
    int tops = 0;
    std::vector<ShownDevice> devices;
};

// names: each row's name read, else only a device's id and how many units
// it shows (which leaves the caches of the next key's work as they were).
ShownTree ReadShown(QAbstractItemModel* model, bool names = true) {
    ShownTree shown;
    shown.tops = model->rowCount();
    if (shown.tops != 1) return shown;
    const QModelIndex group = model->index(0, 0);
    const int devices = model->rowCount(group);
    shown.devices.reserve(static_cast<size_t>(devices));
    for (int i = 0; i < devices; ++i) {
        const QModelIndex device = model->index(i, 0, group);
        ShownDevice d;
        d.id = device.data(KWDXModel::ROLE_NODE_ID).toLongLong();
        d.count = model->rowCount(device);
        if (names) d.name = device.data().toString();
        for (int u = 0; names && u < d.count; ++u) d.units << model->index(u, 0, device).data().toString();
        shown.devices.push_back(std::move(d));
    }
    return shown;
}

// The devices a direct search of a text finds in the tree without one:
// each device's place in it and how many of its units show.
struct Found {
    size_t device;
    int units;
};

// Whether the tree shows the search of a text as a direct search of the
// tree without one gives it: its filter holds the text, and its rows are the
// devices whose names hold the text, each with all its units, and the units
// whose names hold it, under their devices (the text trimmed, its case
// aside). A text's direct search is made once, and the names of the rows
// compared the first time; from then on the devices shown, by id, and how
// many units each shows (the names of a site's units take a second to read
// at 100,000 recorders, and leave the next key's work a cold cache).
class SearchCheck {
public:
    explicit SearchCheck(QAbstractItemModel* model) : m_all(ReadShown(model)) {}

    // Empty when the view shows the text's search; else what differs.
    QString Missed(QAbstractItemView* view, const QString& typed) {
        const QString text = typed.trimmed();
        QString search;
        if (!KWDXComponent::Testing::ShownSearch(view->model(), &search))
            return QStringLiteral("the tree's view shows no device tree");
        if (search != text)
            return QStringLiteral("the tree's filter holds \"%1\", not \"%2\"").arg(search, text);
        const bool first = !m_found.contains(text);
        const ShownTree shown = ReadShown(view->model(), first);
        std::vector<Found>& found = m_found[text];
        if (first) {
            for (size_t i = 0; i < m_all.devices.size(); ++i) {
                const ShownDevice& device = m_all.devices[i];
                int units = 0;
                if (text.isEmpty() || device.name.contains(text, Qt::CaseInsensitive))
                    units = device.units.size();
                else
                    for (const QString& unit : device.units)
                        units += unit.contains(text, Qt::CaseInsensitive);
                if (units > 0 || text.isEmpty() || device.name.contains(text, Qt::CaseInsensitive))
                    found.push_back({i, units});
            }
        }
        const int tops = text.isEmpty() || !found.empty() ? m_all.tops : 0;
        if (shown.tops != tops || shown.devices.size() != found.size())
            return QStringLiteral("\"%1\" shows %2 top rows and %3 devices, not %4 and %5")
                .arg(text)
                .arg(shown.tops)
                .arg(shown.devices.size())
                .arg(tops)
                .arg(found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            const ShownDevice& device = m_all.devices[found[i].device];
            const ShownDevice& d = shown.devices[i];
            bool same = d.id == device.id && d.count == found[i].units && (!first || d.name == device.name);
            for (int u = 0, at = 0; first && same && u < device.units.size(); ++u) {
                const QString& unit = device.units[u];
                if (found[i].units < device.units.size() && !unit.contains(text, Qt::CaseInsensitive))
                    continue;
                same = d.units[at++] == unit;
            }
            if (!same)
                return QStringLiteral(
                           "\"%1\" shows %2 with %3 units as its device %4, where %5 with %6 units "
                           "is found")
                    .arg(text, first ? d.name : QString::number(d.id))
                    .arg(d.count)
                    .arg(i + 1)
                    .arg(device.name)
                    .arg(found[i].units);
        }
        return QString();
    }

private:
    const ShownTree m_all;
    QHash<QString, std::vector<Found>> m_found;
};

// One pass of a tree's keys and ticks. Each figure is a sample; the first
// pass's are also printed as "<tree>_first_..." (it meets memory the process
// has not touched yet; the others, the tree as a user meets it from then on).
class TreePass {
public:
    TreePass(const Run& run, const QString& tree, int pass, QLineEdit* edit, QAbstractItemView* view,
             SearchCheck& check, double* usedMs)
        : m_run(run),
          m_tree(tree),
          m_pass(pass),
          m_edit(edit),
          m_view(view),
          m_check(check),
          m_usedMs(usedMs) {}

    // False when the tree's cap cut the pass.
    bool Measure() {
        const bool checkable = Checkable(m_view);
        int plainAt = -1;
        for (size_t i = static_cast<size_t>(m_run.searchTyped) + 1; i < m_run.keys.size() && plainAt < 0; ++i)
            if (m_run.keys[i].textAfter.isEmpty()) plainAt = static_cast<int>(i);
        size_t typed = 0;
        for (; typed < m_run.keys.size() && !Cut(); ++typed) {
            Type(static_cast<int>(typed));
            if (checkable && static_cast<int>(typed) == m_run.searchTyped) Ticks(QStringLiteral("_search"));
            if (checkable && static_cast<int>(typed) == plainAt) Ticks(QString());
        }
        const bool cut = typed < m_run.keys.size();
        if (checkable && typed <= static_cast<size_t>(m_run.searchTyped)) CapTicks(QStringLiteral("_search"));
        if (checkable && (plainAt < 0 || typed <= static_cast<size_t>(plainAt))) CapTicks(QString());
        Figure(QStringLiteral("search_worst_key"), m_worstMs, cut, m_missed);
        Note(QStringLiteral(
                 "%1 pass %2: worst key to \"%3\" (%4 page faults); worst wall time of a key %5 ms%6")
                 .arg(m_tree)
                 .arg(m_pass + 1)
                 .arg(m_worstText)
                 .arg(m_worstFaults)
                 .arg(m_wallWorstMs, 0, 'f', 0)
                 .arg(cut ? QStringLiteral(" (cut by the cap)") : QString()));
        return !cut;
    }

private:
    bool Cut() const { return *m_usedMs > m_run.treeCapMs; }

    // A sample of the figure; the first pass's also as a figure of its own.
    // Only the first pass says that the cap cut it: a later cut pass gives
    // no sample, and the figure has fewer. missed: what the step did not do,
    // which fails the figure.
    void Figure(const QString& step, double ms, bool cut, const QString& missed = QString()) {
        if (cut && m_pass > 0) return;
        const QString name = m_tree + QLatin1Char('_') + step + QLatin1Char('_') + m_run.label;
        if (!missed.isEmpty()) {
            PrintFailed(name, missed);
            if (m_pass == 0)
                PrintFailed(m_tree + QStringLiteral("_first_") + step + QLatin1Char('_') + m_run.label,
                            missed);
            return;
        }
        PrintSample(name, ms, QStringLiteral("ms"));
        if (cut) PrintCapped(name);
        if (m_pass == 0) {
            const QString first = m_tree + QStringLiteral("_first_") + step + QLatin1Char('_') + m_run.label;
            Print(first, ms, QStringLiteral("ms"));
            if (cut) PrintCapped(first);
        }
    }

    void Type(int i) {
        const Key& key = m_run.keys[static_cast<size_t>(i)];
        const Spent spent = Timed([&] { TypeKey(m_edit, key); }, m_view);
        *m_usedMs += spent.wallMs;
        m_wallWorstMs = std::max(m_wallWorstMs, spent.wallMs);
        if (spent.cpuMs > m_worstMs) {
            m_worstMs = spent.cpuMs;
            m_worstText = key.textAfter;
            m_worstFaults = spent.pageFaults;
        }
        if (m_edit->text() != key.textAfter && m_missed.isEmpty())
            m_missed =
                QStringLiteral("the search box holds \"%1\", not \"%2\"").arg(m_edit->text(), key.textAfter);
        // The key's sample ended with the tree showing the key's search.
        if (m_missed.isEmpty()) m_missed = m_check.Missed(m_view, key.textAfter);
    }

    // The top group ticked, then unticked, as a click on its check box does.
    void Ticks(const QString& suffix) {
        for (const Qt::CheckState state : {Qt::Checked, Qt::Unchecked}) {
            const QString step =
                (state == Qt::Checked ? QStringLiteral("tick_group") : QStringLiteral("untick_group")) +
                suffix;
            if (Cut()) {
                CapTick(step);
                continue;
            }
            QAbstractItemModel* model = m_view->model();
            const Spent spent = Timed(
                [&] { model->setData(model->index(0, 0), static_cast<int>(state), Qt::CheckStateRole); },
                m_view);
            *m_usedMs += spent.wallMs;
            // With a search typed the group may show a part ticked, or, where
            // the search leaves it no rows, nothing.
            const int now = model->index(0, 0).data(Qt::CheckStateRole).toInt();
            const bool rows = model->rowCount(model->index(0, 0)) > 0;
            const bool missed =
                suffix.isEmpty() ? now != state : rows && (now == Qt::Unchecked) == (state == Qt::Checked);
            Figure(step, spent.cpuMs, false,
                   missed
                       ? QStringLiteral("the group's check state is %1 after setting %2").arg(now).arg(state)
                       : QString());
            if (spent.pageFaults > 0)
                Note(QStringLiteral("%1_%2 pass %3: %4 page faults")
                         .arg(m_tree, step)
                         .arg(m_pass + 1)
                         .arg(spent.pageFaults));
        }
    }

    // A tick the cap left out: said in the first pass, which has no sample
    // of it; a later pass just gives none.
    void CapTick(const QString& step) {
        if (m_pass > 0) return;
        PrintCapped(m_tree + QLatin1Char('_') + step + QLatin1Char('_') + m_run.label);
        PrintCapped(m_tree + QStringLiteral("_first_") + step + QLatin1Char('_') + m_run.label);
    }

    void CapTicks(const QString& suffix) {
        CapTick(QStringLiteral("tick_group") + suffix);
        CapTick(QStringLiteral("untick_group") + suffix);
    }

    const Run& m_run;
    const QString m_tree;
    const int m_pass;
    QLineEdit* m_edit;
    QAbstractItemView* m_view;
    SearchCheck& m_check;
    double* m_usedMs;
    double m_worstMs = 0;
    double m_wallWorstMs = 0;
    QString m_worstText;
    long m_worstFaults = 0;
    QString m_missed;
};

struct TreeParts {
    QLineEdit* edit = nullptr;
    QAbstractItemView* view = nullptr;
};

// The tree's search box and view, reached as any item view is: the
// benchmark holds to what every view offers.
TreeParts Parts(const Tree& tree) {
    TreeParts parts;
    if (!tree.ctrl) return parts;
    parts.edit = tree.ctrl->findChild<QLineEdit*>(QStringLiteral("editSearch"));
    parts.view = tree.ctrl->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    return parts;
}

// The pointer moved down the tree's rows, a hover event at every few
// pixels as a mouse sends them: the worst main-thread time of one, from its
// event to the repaint it asked for (the rows it left and entered).
double WorstHoverMs(QAbstractItemView* view) {
    QWidget* viewport = view->viewport();
    const int x = viewport->width() / 2;
    double worst = 0;
    QPoint last(x, 0);
    for (int y = 0; y < viewport->height(); y += 4) {
        const Stopwatch watch;
        QHoverEvent hover(QEvent::HoverMove, QPoint(x, y), last);
        QCoreApplication::sendEvent(viewport, &hover);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        worst = std::max(worst, watch.CpuMs());
        last = QPoint(x, y);
    }
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), last);
    QCoreApplication::sendEvent(viewport, &leave);
    QCoreApplication::processEvents();
    return worst;
}

void MeasureTree(const Run& run, const Tree& tree) {
    const TreeParts parts = Parts(tree);
    const QString keys = tree.name + QStringLiteral("_search_worst_key_") + run.label;
    const QString hover = tree.name + QStringLiteral("_hover_worst_") + run.label;
    if (parts.edit == nullptr || parts.view == nullptr || parts.view->model() == nullptr) {
        PrintFailed(keys, QStringLiteral("no search box or tree view"));
        return;
    }
    Revealed shown = Reveal(tree.ctrl);
    QAbstractItemView* view = parts.view;
    // A tree measured is one a user sees.
    if (!view->isVisible() || view->viewport()->height() <= 0) {
        PrintFailed(keys, QStringLiteral("the tree is not shown"));
        PrintFailed(hover, QStringLiteral("the tree is not shown"));
        Unreveal(shown);
        return;
    }
    Note(QStringLiteral("%1: %2 top rows, %3 x %4, %5, %6")
             .arg(tree.name)
             .arg(view->model()->rowCount())
             .arg(view->viewport()->width())
             .arg(view->viewport()->height())
             .arg(view->isVisible() ? QStringLiteral("shown") : QStringLiteral("not shown"))
             .arg(Checkable(view) ? QStringLiteral("check boxes") : QStringLiteral("no check boxes")));
    double usedMs = 0;
    if (!parts.edit->text().isEmpty()) parts.edit->clear();
    Finish(view);
    // The tree without a search, which each key's result is checked against.
    SearchCheck check(view->model());
    for (int pass = 0; pass < run.samples; ++pass) {
        if (!parts.edit->text().isEmpty()) parts.edit->clear();
        Finish(view);
        if (!TreePass(run, tree.name, pass, parts.edit, view, check, &usedMs).Measure()) break;
    }
    if (!parts.edit->text().isEmpty()) parts.edit->clear();
    Finish(view);
    for (int pass = 0; pass < run.samples; ++pass)
        PrintSample(hover, WorstHoverMs(view), QStringLiteral("ms"));
    Note(QStringLiteral("%1: %2 ms of wall time in all").arg(tree.name).arg(usedMs, 0, 'f', 0));
    Unreveal(shown);
}

// The events a step posted, then a paint of what shows it.
double Painted(const Stopwatch& watch, QWidget* shows) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    PaintNow(shows);
    return watch.CpuMs();
}

double OpenPageMs(QWidget* window, QTabWidget* tabs, int index) {
    const Stopwatch watch;
    tabs->setCurrentIndex(index);
    return Painted(watch, window);
}

void OpenPages(QWidget* window, const Run& run) {
    QTabWidget* tabs = PageTabs(window);
    if (tabs == nullptr || tabs->count() == 0) {
        Note(QStringLiteral("no pages in the main window"));
        return;
    }
    Revealed shown = Reveal(tabs);
    const QStringList pages = PageNames(tabs);
    for (int pass = 0; pass < run.samples; ++pass) {
        for (int i = 0; i < tabs->count(); ++i) {
            // From another page, so that each opening is a change.
            if (tabs->count() > 1) OpenPageMs(window, tabs, (i + 1) % tabs->count());
            const QString name = QStringLiteral("page_open_%1_%2").arg(pages[i], run.label);
            const double ms = OpenPageMs(window, tabs, i);
            if (tabs->currentIndex() != i || !tabs->widget(i)->isVisible())
                PrintFailed(name, QStringLiteral("the page is not shown"));
            else
                PrintSample(name, ms, QStringLiteral("ms"));
        }
    }
    Unreveal(shown);
}

}  // namespace

QTabWidget* PageTabs(QWidget* window) {
    QTabWidget* best = nullptr;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (ShortClass(tabs) == QLatin1String("QContainManager")) return tabs;
        if (best == nullptr || tabs->count() > best->count()) best = tabs;
    }
    return best;
}

QStringList PageNames(QTabWidget* tabs) {
    QStringList names;
    std::map<QString, int> taken;
    for (int i = 0; i < tabs->count(); ++i) {
        const QString page = SnakeCase(tabs->tabText(i));
        names << Unique(page.isEmpty() ? QStringLiteral("page") : page, taken);
    }
    return names;
}

QWidget* FindByClass(const QString& className) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (ShortClass(top) == className) return top;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (ShortClass(w) == className) return w;
    }
    return nullptr;
}

void ClickRow(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    Finish(view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCoreApplication::processEvents();
}

int TreeRows(QWidget* owner) {
    auto* tree = qobject_cast<KWDXComponent::GroupTreeCtrl*>(owner);
    if (tree == nullptr && owner != nullptr) tree = owner->findChild<KWDXComponent::GroupTreeCtrl*>();
    QAbstractItemView* view = tree != nullptr ? tree->GetTreeView() : nullptr;
    QAbstractItemModel* model = view != nullptr ? view->model() : nullptr;
    if (model == nullptr) return -1;
    const QModelIndex group = model->index(0, 0);
    return group.isValid() ? Rows(model, group) : 0;
}

QModelIndex FirstUnit(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    const QModelIndex group = model->index(0, 0);
    if (Rows(model, group) == 0) return QModelIndex();
    const QModelIndex device = model->index(0, 0, group);
    return Rows(model, device) > 0 ? model->index(0, 0, device) : QModelIndex();
}

QModelIndex DeviceNamed(QAbstractItemView* view, const QString& name) {
    QAbstractItemModel* model = view->model();
    const QModelIndex group = model->index(0, 0);
    const int rows = Rows(model, group);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex device = model->index(row, 0, group);
        if (device.data().toString() == name) return device;
    }
    return QModelIndex();
}

namespace {

const Tree* FindTree(const std::vector<Tree>& trees, const QString& name) {
    const auto it = std::find_if(trees.begin(), trees.end(), [&](const Tree& t) { return t.name == name; });
    return it != trees.end() && it->ctrl ? &*it : nullptr;
}

// The event page's linkage tabs: each made the current one from "Notify",
// the time from the click on its button to the page painted. "Link Video"
// and "Alarm Output" with a camera picked, "Link Door" (shown for an alarm
// input only) with the shipped access controller picked.
void OpenSchemeTabs(const Run& run, const std::vector<Tree>& trees) {
    QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
    const Tree* tree = FindTree(trees, QStringLiteral("event_config"));
    auto* notify = editor ? editor->findChild<QPushButton*>(QStringLiteral("btnNotify")) : nullptr;
    if (tree == nullptr || notify == nullptr) {
        for (const char* figure : {"link_video", "alarm_output", "link_door"})
            PrintFailed(QStringLiteral("tab_open_%1_%2").arg(QLatin1String(figure), run.label),
                        QStringLiteral("no event page with its tree and tabs"));
        return;
    }
    Revealed shown = Reveal(tree->ctrl);
    QAbstractItemView* view = Parts(*tree).view;
    const auto name = [&](const QString& figure) {
        return QStringLiteral("tab_open_%1_%2").arg(figure, run.label);
    };
    // A sample counts when the tab's editor shows with its device tree
    // listing devices.
    const auto open = [&](const QString& figure, const char* buttonName, const char* editorClass) {
        auto* button = editor->findChild<QPushButton*>(QLatin1String(buttonName));
        if (button == nullptr || !button->isVisible() || !button->isEnabled())
            return PrintFailed(
                name(figure),
                QStringLiteral("the event page's %1 cannot be clicked").arg(QLatin1String(buttonName)));
        QWidget* tab = FindByClass(QLatin1String(editorClass));
        for (int i = 0; i < run.samples; ++i) {
            QTest::mouseClick(notify, Qt::LeftButton);
            Painted(Stopwatch(), editor);
            const Stopwatch watch;
            QTest::mouseClick(button, Qt::LeftButton);
            const double ms = Painted(watch, editor);
            if (tab == nullptr || !tab->isVisible() || TreeRows(tab) <= 0)
                PrintFailed(name(figure),
                            QStringLiteral("the %1 is %2, its device tree listing %3 devices")
                                .arg(QLatin1String(editorClass), tab != nullptr && tab->isVisible()
                                                                     ? QStringLiteral("shown")
                                                                     : QStringLiteral("not shown"))
                                .arg(TreeRows(tab)));
            else
                PrintSample(name(figure), ms, QStringLiteral("ms"));
        }
        QTest::mouseClick(notify, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    const QModelIndex unit = FirstUnit(view);
    if (unit.isValid()) {
        ClickRow(view, unit);
        open(QStringLiteral("link_video"), "btnVideo", "QAlarmVideoEditor");
        open(QStringLiteral("alarm_output"), "btnAlarmOut", "QAlarmOutEditor");
    } else {
        for (const char* figure : {"link_video", "alarm_output"})
            PrintFailed(name(QLatin1String(figure)),
                        QStringLiteral("no unit to pick in the event page's tree"));
    }
    const QModelIndex access = DeviceNamed(view, QStringLiteral("Access-1"));
    if (access.isValid()) {
        ClickRow(view, access);
        open(QStringLiteral("link_door"), "btnLinkDoor", "QAlarmDoorEditor");
    } else {
        PrintFailed(name(QStringLiteral("link_door")),
                    QStringLiteral("no Access-1 to pick in the event page's tree"));
    }
    Unreveal(shown);
}

// The event page's "Copy to" pop-up is made when it is asked for: a channel
// picked in the page's tree (a click on the first unit), then its button
// clicked. The time from the click to the pop-up painted, as many times as
// a figure has samples (the pop-up closed in between); then its tree is
// measured as the others.
void OpenCopyTo(const Run& run, const std::vector<Tree>& trees) {
    QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
    const Tree* tree = FindTree(trees, QStringLiteral("event_config"));
    auto* button = editor ? editor->findChild<QPushButton*>(QStringLiteral("btnCopyTo")) : nullptr;
    const QString name = QStringLiteral("copy_to_open_") + run.label;
    if (tree == nullptr || button == nullptr)
        return PrintFailed(name, QStringLiteral("no event page with its tree and Copy to button"));
    Revealed shown = Reveal(tree->ctrl);
    QAbstractItemView* view = Parts(*tree).view;
    const QModelIndex unit = FirstUnit(view);
    if (unit.isValid()) ClickRow(view, unit);
    if (!unit.isValid() || !button->isEnabled() || !button->isVisible()) {
        PrintFailed(name, QStringLiteral("the Copy to button cannot be clicked after picking \"%1\"")
                              .arg(unit.data().toString()));
        Unreveal(shown);
        return;
    }
    QWidget* popup = nullptr;
    for (int i = 0; i < run.samples; ++i) {
        if (popup != nullptr) {
            popup->hide();
            QCoreApplication::processEvents();
        }
        const Stopwatch watch;
        button->click();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        popup = FindByClass(QStringLiteral("QAlarmCopyToPopup"));
        if (popup != nullptr) PaintNow(popup);
        const double ms = watch.CpuMs();
        if (popup == nullptr || !popup->isVisible() || TreeRows(popup) <= 0) {
            PrintFailed(name, QStringLiteral("no Copy to pop-up listing devices after picking \"%1\"")
                                  .arg(unit.data().toString()));
            Unreveal(shown);
            return;
        }
        PrintSample(name, ms, QStringLiteral("ms"));
    }
    for (const Tree& found : FindTrees())
        if (found.ctrl && popup->isAncestorOf(found.ctrl)) MeasureTree(run, found);
    popup->hide();
    Unreveal(shown);
}

// The alarm centre's live-view tree (alarm_video), which its page makes when
// the user clicks a window without a camera, in a panel that runs an event
// loop of its own until it closes: the click's panel opened, the page's tree
// not there before measured as the others from within that loop, the panel
// closed.
void OpenLiveViewTree(const Run& run, const std::vector<Tree>& trees) {
    const QString keys = QStringLiteral("alarm_video_search_worst_key_") + run.label;
    QWidget* live = FindByClass(QStringLiteral("QRealPlayEventInfo"));
    if (live == nullptr) return PrintFailed(keys, QStringLiteral("no alarm centre live view"));
    bool ran = false;
    bool measured = false;
    const auto onPage = [live](const QObject* object) {
        for (; object != nullptr; object = object->parent())
            if (object == live) return true;
        return false;
    };
    QTimer::singleShot(0, live, [&] {
        ran = true;
        for (const Tree& found : FindTrees()) {
            const bool known = std::any_of(trees.begin(), trees.end(),
                                           [&](const Tree& tree) { return tree.ctrl == found.ctrl; });
            if (known || !found.ctrl || !onPage(found.ctrl)) continue;
            MeasureTree(run, {QStringLiteral("alarm_video"), found.ctrl});
            measured = true;
        }
        for (QDialog* panel : live->findChildren<QDialog*>())
            if (panel->isVisible()) panel->reject();
    });
    QMetaObject::invokeMethod(live, "OnSgnClick", Qt::DirectConnection, Q_ARG(int, 0), Q_ARG(int, 0),
                              Q_ARG(int, 0));
    // A window with a camera opens no panel: the measure runs here.
    for (int turn = 0; turn < 100 && !ran; ++turn) QCoreApplication::processEvents();
    if (!measured) PrintFailed(keys, QStringLiteral("no live-view tree after a click on the first window"));
}

// The alarm centre's device filter with 10,000 cameras ticked (through the
// view's model, as clicks on their check boxes do: each device's cameras in
// turn from the top), its pop-up shown; the time from the click on its OK
// to the page painted.
constexpr int kFilterCameras = 10000;

void FilterOk(QWidget* window, const Run& run, const std::vector<Tree>& trees) {
    if (run.cameraCount < kFilterCameras) return;
    const QString name = QStringLiteral("alarm_filter_ok_10000_cameras_") + run.label;
    const Tree* tree = FindTree(trees, QStringLiteral("alarm_filter"));
    QWidget* filter = FindByClass(QStringLiteral("QAlarmEventSearchTree"));
    auto* ok = filter ? filter->findChild<QPushButton*>(QStringLiteral("btnOK")) : nullptr;
    QComboBox* combo = nullptr;
    for (QWidget* w = filter; w != nullptr && combo == nullptr; w = w->parentWidget())
        combo = qobject_cast<QComboBox*>(w);
    QAbstractItemView* view = tree ? Parts(*tree).view : nullptr;
    if (view == nullptr || ok == nullptr || combo == nullptr)
        return PrintFailed(name, QStringLiteral("no alarm filter with its tree, OK button and combo box"));
    Revealed shown = Reveal(combo);
    QTabWidget* tabs = PageTabs(window);
    QWidget* page = tabs != nullptr && tabs->currentWidget() != nullptr ? tabs->currentWidget() : window;
    combo->showPopup();
    QCoreApplication::processEvents();
    // The ticks, bounded as a tree's keys are.
    const Stopwatch ticking;
    QAbstractItemModel* model = view->model();
    int ticked = 0;
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        const int rows = Rows(model, parent);
        for (int row = 0; row < rows && ticked < kFilterCameras; ++row) {
            if (ticking.WallMs() > run.treeCapMs) return;
            const QModelIndex index = model->index(row, 0, parent);
            const auto cameras = run.cameras.constFind(index.data().toString());
            if (cameras == run.cameras.cend()) {
                if (depth < 2) walk(index, depth + 1);
                continue;
            }
            const int units = Rows(model, index);
            for (int u = 0; u < units && ticked < kFilterCameras; ++u) {
                const QModelIndex unit = model->index(u, 0, index);
                if (!cameras->contains(unit.data().toString())) continue;
                model->setData(unit, static_cast<int>(Qt::Checked), Qt::CheckStateRole);
                ++ticked;
            }
        }
    };
    walk(QModelIndex(), 0);
    QCoreApplication::processEvents();
    Note(QStringLiteral("alarm filter: %1 cameras ticked in %2 s of wall time")
             .arg(ticked)
             .arg(ticking.WallMs() / 1000, 0, 'f', 1));
    if (ticked < kFilterCameras) {
        if (ticking.WallMs() > run.treeCapMs)
            PrintCapped(name);
        else
            PrintFailed(name, QStringLiteral("only %1 cameras could be ticked").arg(ticked));
        combo->hidePopup();
        Unreveal(shown);
        return;
    }
    for (int i = 0; i < run.samples; ++i) {
        if (!filter->isVisible()) {
            combo->showPopup();
            QCoreApplication::processEvents();
        }
        const Stopwatch watch;
        QTest::mouseClick(ok, Qt::LeftButton);
        const double ms = Painted(watch, page);
        // The OK takes the choice and closes the drop-down.
        if (filter->isVisible())
            PrintFailed(name, QStringLiteral("the drop-down stays open after OK"));
        else
            PrintSample(name, ms, QStringLiteral("ms"));
    }
    if (filter->isVisible()) combo->hidePopup();
    QCoreApplication::processEvents();
    Unreveal(shown);
}

// BIG_SITE_ONLY: the parts of the run asked for, comma-separated; empty for
// all of them.
QStringList OnlyParts() {
    return qEnvironmentVariable("BIG_SITE_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The whole site's outage and its end, each from the chooser's switch
// clicked to the client idle again: the processor time of every thread.
void OutageUntilIdle(QWidget* window, const Run& run) {
    auto* open = window->findChild<QAction*>(QStringLiteral("actDeviceChooser"));
    if (open == nullptr) return Note(QStringLiteral("no device chooser in the Simulation menu"));
    open->trigger();
    auto* chooser = window->findChild<QDialog*>(QStringLiteral("DeviceChooser"));
    auto* outage = chooser ? chooser->findChild<QPushButton*>(QStringLiteral("btnOutage")) : nullptr;
    if (outage == nullptr) return Note(QStringLiteral("the device chooser lacks its outage switch"));
    ClientIdleAfter([] {});
    for (int i = 0; i < run.samples; ++i) {
        for (const QString& name :
             {QStringLiteral("outage_until_idle_"), QStringLiteral("outage_end_until_idle_")}) {
            const UntilIdle idle = ClientIdleAfter([&] { QTest::mouseClick(outage, Qt::LeftButton); });
            if (idle.capped) PrintCapped(name + run.label);
            PrintSample(name + run.label, idle.processMs, QStringLiteral("ms"));
            Note(QStringLiteral("%1%2: %3 ms of the main thread, %4 ms of wall time")
                     .arg(name, run.label)
                     .arg(idle.mainMs, 0, 'f', 1)
                     .arg(idle.wallMs, 0, 'f', 1));
        }
    }
    chooser->close();
}

// A screen reader's first walk of every cell of the device list beside
// Device Config, as Qt's bridge answers a call for every child (each cell
// asked for, read and kept within one turn), then one request more, the
// client left idle before and after: the resident memory and the heap the
// walk left behind (MB), and the cells read.
void MeasureDeviceListWalk(QWidget* window, const QString& label) {
    const QString rss = QStringLiteral("device_list_reader_walk_rss_") + label;
    const QString heap = QStringLiteral("device_list_reader_walk_heap_") + label;
    const auto fail = [&](const QString& why) {
        PrintFailed(rss, why);
        PrintFailed(heap, why);
    };
    auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("treeDevices"));
    QTabWidget* tabs = PageTabs(window);
    if (list == nullptr || tabs == nullptr) return fail(QStringLiteral("no device list"));
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String("Device Config")) tabs->setCurrentIndex(i);
    ClientIdleAfter([] {});
    if (!list->isVisible()) return fail(QStringLiteral("the device list is not shown beside Device Config"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
    const double residentBefore = ResidentMb();
    const double heapBefore = HeapInUseMb();
    int cells = 0;
    double residentWalked = 0;
    const UntilIdle walk = ClientIdleAfter([&] {
        for (int i = 0; i < reader->childCount(); ++i) {
            QAccessibleInterface* cell = reader->child(i);
            if (cell == nullptr) continue;
            cell->text(QAccessible::Name);
            cell->state();
            ++cells;
        }
        residentWalked = ResidentMb();
    });
    const UntilIdle next = ClientIdleAfter([&] { reader->child(0); });
    if (cells == 0 || cells != reader->childCount())
        return fail(QStringLiteral("%1 of the list's %2 cells read").arg(cells).arg(reader->childCount()));
    Print(rss, ResidentMb() - residentBefore, QStringLiteral("MB"));
    Print(heap, HeapInUseMb() - heapBefore, QStringLiteral("MB"));
    Print(QStringLiteral("device_list_reader_walk_cells_") + label, cells, QStringLiteral("cells"));
    Note(
        QStringLiteral("%1: the device list's reader walk: %2 MB more resident at its end, %3 ms of the main "
                       "thread; the next request %4 ms")
            .arg(label)
            .arg(residentWalked - residentBefore, 0, 'f', 1)
            .arg(walk.mainMs, 0, 'f', 1)
            .arg(next.mainMs, 0, 'f', 1));
}

// The views of the trees that have one, by the trees' names.
std::vector<NamedView> NamedViews(const std::vector<Tree>& trees) {
    std::vector<NamedView> views;
    for (const Tree& tree : trees)
        if (QAbstractItemView* view = Parts(tree).view) views.push_back({tree.name, view});
    return views;
}

// The parts named in BIG_SITE_ONLY: "outage_idle" (above), "chooser" (the
// device chooser and the outage's figures of BigSiteOutage.cpp),
// "device_list_walk" (above), and trees by name (their keys and ticks).
void Only(QWidget* window, const Run& run, const QStringList& parts) {
    const std::vector<Tree> trees = FindTrees();
    for (const Tree& tree : trees)
        if (parts.contains(tree.name)) MeasureTree(run, tree);
    if (parts.contains(QStringLiteral("outage_idle"))) OutageUntilIdle(window, run);
    if (parts.contains(QStringLiteral("device_list_walk"))) MeasureDeviceListWalk(window, run.label);
    if (parts.contains(QStringLiteral("chooser")))
        MeasureDeviceChooser(window, run.label, run.samples, run.searchTexts, NamedViews(trees), DeviceNamed);
}

void Body(QWidget* window, const Run& run) {
    if (!window->isVisible()) Note(QStringLiteral("the main window is not shown when the event loop runs"));
    const QStringList only = OnlyParts();
    if (!only.isEmpty()) return Only(window, run, only);
    const std::vector<Tree> trees = FindTrees();
    Print(QStringLiteral("trees_") + run.label, static_cast<double>(trees.size()), QStringLiteral("trees"));
    OpenPages(window, run);
    for (const Tree& tree : trees) MeasureTree(run, tree);
    OpenSchemeTabs(run, trees);
    OpenCopyTo(run, trees);
    OpenLiveViewTree(run, trees);
    FilterOk(window, run, trees);
    MeasureAlarmFilterAll(run.label, run.samples);
    MeasureWholeSite(window, run.label, run.samples);
    MeasureDeviceChooser(window, run.label, run.samples, run.searchTexts, NamedViews(trees), DeviceNamed);
    MeasureDeviceListWalk(window, run.label);
    MeasureRemovals(window, run.label);
}

// The floors' samples, before the host starts: they stand even when its
// start is cut.
void MeasureFloors(const Run& run, const SiteNames& names, const QString& siteFile) {
    const QString label = run.label;
    for (int i = 0; i < run.samples; ++i)
        PrintSample(QStringLiteral("filter_floor_worst_key_") + label,
                    FilterFloorWorstKeyMs(names.names, run.keys), QStringLiteral("ms"));
    {
        ViewFloor view(names.names, run.keys);
        for (int i = 0; i < run.samples; ++i)
            PrintSample(QStringLiteral("view_floor_worst_key_") + label, view.WorstKeyMs(),
                        QStringLiteral("ms"));
    }
    ModelFloor model(siteFile);
    for (int i = 0; i < run.samples; ++i)
        PrintSample(QStringLiteral("model_floor_") + label, model.BuildMs(), QStringLiteral("ms"));
}

}  // namespace

int RunInProcess(int argc, char** argv, const Site& site, const QString& siteFile, bool firstOnly) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The host writes its settings, stores and logs into the current folder:
    // a fresh one that borrows the built plug-ins, skins and site.
    kbqttest::HostAppFolder folder;
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    const Settings settings = ReadSettings();

    Run run;
    run.label = site.Label();
    run.samples = settings.samples;
    run.treeCapMs = settings.treeCapS * 1000;
    if (!firstOnly) {
        SiteNames names, shipped;
        if (!ReadSiteNames(siteFile, &names)) {
            Note(QStringLiteral("cannot read the site %1").arg(siteFile));
            return 1;
        }
        ReadSiteNames(qEnvironmentVariable("KB_APP_DIR") + QStringLiteral("/Sim/Site.json"), &shipped);
        run.keys = SearchKeys(site, names, static_cast<int>(shipped.devices.size()), &run.searchTyped);
        // The texts typed whole, each then erased.
        QStringList texts;
        for (size_t i = 0; i < run.keys.size(); ++i)
            if (!run.keys[i].character.isNull() &&
                (i + 1 == run.keys.size() || run.keys[i + 1].character.isNull()))
                texts << run.keys[i].textAfter;
        run.searchTexts = texts;
        Note(QStringLiteral("%1: %2 keys a pass, typing \"%3\"")
                 .arg(run.label)
                 .arg(run.keys.size())
                 .arg(texts.join(QStringLiteral("\", \""))));
        for (const SiteDevice& device : names.devices) {
            if (device.cameras.isEmpty()) continue;
            run.cameras.insert(device.name, device.cameras);
            run.cameraCount += device.cameras.size();
        }
        if (OnlyParts().isEmpty()) MeasureFloors(run, names, siteFile);
    }

    QString error;
    KBPluginAPI::IWidget* host = kbqttest::LoadHost(&error);
    if (host == nullptr) {
        Note(QStringLiteral("cannot load the host: %1").arg(error));
        return 1;
    }
    const Stopwatch watch;
    kbqttest::RunHost(host, [&](QWidget* window) {
        Note(QStringLiteral("%1: the host's start took %2 s of wall time")
                 .arg(run.label)
                 .arg(watch.WallMs() / 1000, 0, 'f', 1));
        PrintSample(QStringLiteral("start_inproc_") + run.label, watch.CpuMs() / 1000.0, QStringLiteral("s"));
        if (OnlyParts().isEmpty()) MeasureFirstOpenings(window, run.label);
        if (!firstOnly) Body(window, run);
        // The host's teardown is not measured: the process ends here, and the
        // driver removes its folders.
        std::fflush(stdout);
        _exit(0);
    });
    return 1;
}

}  // namespace bigsite
