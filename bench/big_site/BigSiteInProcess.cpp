// The in-process part: the host's run on the site, then every page opened
// and every device tree's search keys and group ticks timed on the main
// thread, each tree shown while it is measured. Figures go to standard
// output as they come; notes start with "big_site: ".
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "BigSite.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KWDXComponent/GroupTreeCtrl.h"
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
void Finish(QTreeView* view) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    view->indexAt(QPoint(0, 0));
    view->viewport()->grab();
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

Spent Timed(const std::function<void()>& step, QTreeView* view) {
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
    for (QWidget* w : chain) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack == nullptr || stack->indexOf(w) < 0) continue;
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        if (tabs != nullptr && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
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

bool Checkable(QTreeView* view) {
    const QModelIndex top = view->model() != nullptr ? view->model()->index(0, 0) : QModelIndex();
    return top.isValid() &&
           ((top.flags() & Qt::ItemIsUserCheckable) || top.data(Qt::CheckStateRole).isValid());
}

// What one site's measuring needs.
struct Run {
    QString label;
    std::vector<Key> keys;
    int searchTyped = 0;
    double filterFloorMs = 0;
    double treeCapMs = 0;
};

// One tree's measuring: its keys and ticks, and the time they used.
class TreeSteps {
public:
    // pass: "" for the figures, else a word put after the tree's name.
    TreeSteps(const Run& run, const Tree& tree, const QString& pass, QLineEdit* edit, QTreeView* view)
        : m_run(run),
          m_tree(pass.isEmpty() ? tree.name : tree.name + QLatin1Char(' ') + pass),
          m_base(tree.name + QLatin1Char('_') + (pass.isEmpty() ? QString() : pass + QLatin1Char('_'))),
          m_edit(edit),
          m_view(view) {}

    void Measure() {
        const bool checkable = Checkable(m_view);
        int plainAt = -1;
        for (size_t i = static_cast<size_t>(m_run.searchTyped) + 1; i < m_run.keys.size() && plainAt < 0; ++i)
            if (m_run.keys[i].textAfter.isEmpty()) plainAt = static_cast<int>(i);
        size_t typed = 0;
        for (; typed < m_run.keys.size() && m_usedMs <= m_run.treeCapMs; ++typed) {
            TypeKey(static_cast<int>(typed));
            if (checkable && static_cast<int>(typed) == m_run.searchTyped) Ticks(QStringLiteral("_search"));
            if (checkable && static_cast<int>(typed) == plainAt) Ticks(QString());
        }
        if (checkable && typed <= static_cast<size_t>(m_run.searchTyped)) CapTicks(QStringLiteral("_search"));
        if (checkable && (plainAt < 0 || typed <= static_cast<size_t>(plainAt))) CapTicks(QString());
        PrintWorstKey(typed < m_run.keys.size());
    }

private:
    QString Name(const QString& step) const { return m_base + step + QLatin1Char('_') + m_run.label; }

    void TypeKey(int i) {
        const Key& key = m_run.keys[static_cast<size_t>(i)];
        const Spent spent = Timed(
            [&] {
                if (key.character != 0)
                    QTest::keyClick(m_edit, key.character);
                else
                    QTest::keyClick(m_edit, Qt::Key_Backspace);
            },
            m_view);
        m_usedMs += spent.wallMs;
        m_wallWorstMs = std::max(m_wallWorstMs, spent.wallMs);
        if (spent.cpuMs > m_worstMs) {
            m_worstMs = spent.cpuMs;
            m_worstText = key.textAfter;
            m_worstFaults = spent.pageFaults;
        }
        if (m_edit->text() != key.textAfter)
            Note(QStringLiteral("%1: the search box holds \"%2\", not \"%3\"")
                     .arg(m_tree, m_edit->text(), key.textAfter));
    }

    // The top group ticked, then unticked, as a click on its check box does.
    void Ticks(const QString& suffix) {
        for (const Qt::CheckState state : {Qt::Checked, Qt::Unchecked}) {
            const QString name =
                Name((state == Qt::Checked ? QStringLiteral("tick_group") : QStringLiteral("untick_group")) +
                     suffix);
            if (m_usedMs > m_run.treeCapMs) {
                PrintCapped(name);
                continue;
            }
            QAbstractItemModel* model = m_view->model();
            const Spent spent = Timed(
                [&] { model->setData(model->index(0, 0), static_cast<int>(state), Qt::CheckStateRole); },
                m_view);
            m_usedMs += spent.wallMs;
            Print(name, spent.cpuMs, QStringLiteral("ms"));
            if (spent.pageFaults > 0)
                Note(QStringLiteral("%1: %2 page faults").arg(name).arg(spent.pageFaults));
            if (suffix.isEmpty() && model->index(0, 0).data(Qt::CheckStateRole).toInt() != state)
                Note(QStringLiteral("%1: the group's check state is %2 after setting %3")
                         .arg(name)
                         .arg(model->index(0, 0).data(Qt::CheckStateRole).toInt())
                         .arg(state));
        }
    }

    void CapTicks(const QString& suffix) {
        PrintCapped(Name(QStringLiteral("tick_group") + suffix));
        PrintCapped(Name(QStringLiteral("untick_group") + suffix));
    }

    void PrintWorstKey(bool cut) {
        const QString name = Name(QStringLiteral("search_worst_key"));
        Print(name, m_worstMs, QStringLiteral("ms"));
        if (cut) PrintCapped(name);
        if (m_run.filterFloorMs > 0)
            Print(name + QStringLiteral("_vs_floor"), m_worstMs / m_run.filterFloorMs, QStringLiteral("x"));
        Note(QStringLiteral(
                 "%1: worst key to \"%2\" (%5 page faults); worst wall time of a key %3 ms; %4 ms in all")
                 .arg(m_tree, m_worstText)
                 .arg(m_wallWorstMs, 0, 'f', 0)
                 .arg(m_usedMs, 0, 'f', 0)
                 .arg(m_worstFaults));
    }

    const Run& m_run;
    const QString m_tree;
    const QString m_base;
    QLineEdit* m_edit;
    QTreeView* m_view;
    double m_usedMs = 0;
    double m_worstMs = 0;
    double m_wallWorstMs = 0;
    QString m_worstText;
    long m_worstFaults = 0;
};

void MeasureTree(const Run& run, const Tree& tree) {
    auto* edit = tree.ctrl ? tree.ctrl->findChild<QLineEdit*>(QStringLiteral("editSearch")) : nullptr;
    auto* view = tree.ctrl ? tree.ctrl->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (edit == nullptr || view == nullptr || view->model() == nullptr) {
        Note(QStringLiteral("%1: no search box or tree view").arg(tree.name));
        return;
    }
    Revealed shown = Reveal(tree.ctrl);
    if (!edit->text().isEmpty()) edit->clear();
    Finish(view);
    Note(QStringLiteral("%1: %2 top rows, %3 x %4, %5, %6")
             .arg(tree.name)
             .arg(view->model()->rowCount())
             .arg(view->viewport()->width())
             .arg(view->viewport()->height())
             .arg(view->isVisible() ? QStringLiteral("shown") : QStringLiteral("not shown"))
             .arg(Checkable(view) ? QStringLiteral("check boxes") : QStringLiteral("no check boxes")));
    // The first pass after the start meets memory the process has not
    // touched yet; the second, the tree as a user meets it from then on.
    TreeSteps(run, tree, QStringLiteral("first"), edit, view).Measure();
    if (!edit->text().isEmpty()) edit->clear();
    Finish(view);
    TreeSteps(run, tree, QString(), edit, view).Measure();
    if (!edit->text().isEmpty()) edit->clear();
    Unreveal(shown);
}

// The main window's tabs (the host's QContainManager).
QTabWidget* PageTabs(QWidget* window) {
    QTabWidget* best = nullptr;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (ShortClass(tabs) == QLatin1String("QContainManager")) return tabs;
        if (best == nullptr || tabs->count() > best->count()) best = tabs;
    }
    return best;
}

double OpenPageMs(QWidget* window, QTabWidget* tabs, int index) {
    const Stopwatch watch;
    tabs->setCurrentIndex(index);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window->grab();
    return watch.CpuMs();
}

void OpenPages(QWidget* window, const QString& label) {
    QTabWidget* tabs = PageTabs(window);
    if (tabs == nullptr || tabs->count() == 0) {
        Note(QStringLiteral("no pages in the main window"));
        return;
    }
    Revealed shown = Reveal(tabs);
    std::map<QString, int> taken;
    for (int i = 0; i < tabs->count(); ++i) {
        // From another page, so that each opening is a change.
        if (tabs->count() > 1) OpenPageMs(window, tabs, (i + 1) % tabs->count());
        const QString page = Unique(SnakeCase(tabs->tabText(i)), taken);
        Print(QStringLiteral("page_open_%1_%2").arg(page.isEmpty() ? QStringLiteral("page") : page, label),
              OpenPageMs(window, tabs, i), QStringLiteral("ms"));
    }
    Unreveal(shown);
}

QWidget* FindByClass(const QString& className) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (ShortClass(top) == className) return top;
        for (QWidget* w : top->findChildren<QWidget*>())
            if (ShortClass(w) == className) return w;
    }
    return nullptr;
}

// The event page's "Copy to" pop-up is made when it is asked for: a channel
// picked in the page's tree (a click on the first unit), then its button
// clicked. The time from the click to the pop-up painted.
void OpenCopyTo(const Run& run, const std::vector<Tree>& trees) {
    QWidget* editor = FindByClass(QStringLiteral("QAlarmSchemeEditor"));
    const auto tree = std::find_if(trees.begin(), trees.end(),
                                   [](const Tree& t) { return t.name == QLatin1String("event_config"); });
    auto* button = editor ? editor->findChild<QPushButton*>(QStringLiteral("btnCopyTo")) : nullptr;
    if (tree == trees.end() || !tree->ctrl || button == nullptr) {
        Note(QStringLiteral("no event page with its tree and Copy to button"));
        return;
    }
    Revealed shown = Reveal(tree->ctrl);
    QTreeView* view = tree->ctrl->GetTreeView();
    const QModelIndex unit =
        view->model()->index(0, 0, view->model()->index(0, 0, view->model()->index(0, 0)));
    view->scrollTo(unit);
    Finish(view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(unit).center());
    QCoreApplication::processEvents();
    if (!button->isEnabled() || !button->isVisible()) {
        Note(QStringLiteral("the Copy to button cannot be clicked after picking \"%1\"")
                 .arg(unit.data().toString()));
        Unreveal(shown);
        return;
    }
    const Stopwatch watch;
    button->click();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QWidget* popup = FindByClass(QStringLiteral("QAlarmCopyToPopup"));
    if (popup != nullptr) popup->grab();
    const double ms = watch.CpuMs();
    if (popup == nullptr || !popup->isVisible()) {
        Note(QStringLiteral("no Copy to pop-up after picking \"%1\"").arg(unit.data().toString()));
        Unreveal(shown);
        return;
    }
    Print(QStringLiteral("copy_to_open_") + run.label, ms, QStringLiteral("ms"));
    for (const Tree& found : FindTrees())
        if (found.ctrl && popup->isAncestorOf(found.ctrl)) MeasureTree(run, found);
    popup->hide();
    Unreveal(shown);
}

void Body(QWidget* window, const Run& run, double startS, double modelFloorMs) {
    Print(QStringLiteral("start_inproc_") + run.label, startS, QStringLiteral("s"));
    if (modelFloorMs > 0)
        Print(QStringLiteral("start_inproc_%1_vs_floor").arg(run.label), startS * 1000 / modelFloorMs,
              QStringLiteral("x"));
    if (!window->isVisible()) Note(QStringLiteral("the main window is not shown when the event loop runs"));
    const std::vector<Tree> trees = FindTrees();
    Print(QStringLiteral("trees_") + run.label, static_cast<double>(trees.size()), QStringLiteral("trees"));
    OpenPages(window, run.label);
    for (const Tree& tree : trees) MeasureTree(run, tree);
    OpenCopyTo(run, trees);
}

}  // namespace

int RunInProcess(int argc, char** argv, const QString& label, const QString& siteFile) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The host writes its settings, stores and logs into the current folder:
    // a fresh one that borrows the built plug-ins, skins and site.
    kbqttest::HostAppFolder folder;
    QApplication app(argc, argv);
    KBGUI::Testing::SetHeadless(true);
    const Settings settings = ReadSettings();

    // The floors first: they stand even when the start is cut.
    Run run;
    run.label = label;
    run.keys = SearchKeys(&run.searchTyped);
    run.treeCapMs = settings.treeCapS * 1000;
    SiteNames names;
    if (!ReadSiteNames(siteFile, &names)) {
        Note(QStringLiteral("cannot read the site %1").arg(siteFile));
        return 1;
    }
    run.filterFloorMs = FilterFloorWorstKeyMs(names.names, run.keys);
    Print(QStringLiteral("filter_floor_worst_key_") + label, run.filterFloorMs, QStringLiteral("ms"));
    const double modelFloorMs = ModelFloorMs(siteFile);
    Print(QStringLiteral("model_floor_") + label, modelFloorMs, QStringLiteral("ms"));

    QPluginLoader loader(qEnvironmentVariable("KB_APP_DIR") + QStringLiteral("/Solutions/libHearth.so"));
    auto* host = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    if (host == nullptr) {
        Note(QStringLiteral("cannot load the host: %1").arg(loader.errorString()));
        return 1;
    }
    const Stopwatch watch;
    kbqttest::RunHost(host, [&](QWidget* window) {
        Note(QStringLiteral("%1: the host's start took %2 s of wall time")
                 .arg(label)
                 .arg(watch.WallMs() / 1000, 0, 'f', 1));
        Body(window, run, watch.CpuMs() / 1000.0, modelFloorMs);
        // The host's teardown is not measured: the process ends here, and the
        // driver removes its folders.
        std::fflush(stdout);
        _exit(0);
    });
    return 1;
}

}  // namespace bigsite
