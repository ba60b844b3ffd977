#include "Hearth/QContainManager.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QStackedWidget>

#include <iterator>

#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

namespace {

constexpr char kModulePage[] = "hearthModulePage";

// The container that shows page as a tab; null for none.
const QContainManager* TabsOf(const QWidget* page) {
    const QWidget* stack = page->parentWidget();
    return qobject_cast<const QStackedWidget*>(stack) != nullptr
               ? qobject_cast<const QContainManager*>(stack->parentWidget())
               : nullptr;
}

// A module's page read as a property page (a reader's "page tab", as a
// desktop program's tab page is read), named as its tab unless the page
// names itself: a screen reader names the page as the keyboard enters it
// from outside (a home tile, the tab bar), as it names the containers a
// focus enters, and not again while the keyboard moves inside. A page that
// is a plain widget or frame is read as an unnamed container, which a
// reader passes over. (A named panel would be read with every label in the
// page of three words or more, each looked up on the bus.)
class ModulePageAccessible : public QAccessibleWidget {
public:
    explicit ModulePageAccessible(QWidget* page) : QAccessibleWidget(page, QAccessible::PropertyPage) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        const QContainManager* tabs = TabsOf(widget());
        return tabs != nullptr ? tabs->tabText(tabs->indexOf(widget())) : QString();
    }
};

// The tabs' container hands the keyboard to its tab bar (its focus proxy),
// and Qt reads it as having the focus whenever the bar has it. A reader is
// told of the keyboard leaving the bar or its tab for a page's control, not
// of it leaving the container: a reader that had read the container's claim
// would keep it, and, looking for the focus from the window down (as Orca
// does at the next key once the window is told active again), would take
// the container for it and read the page as entered anew.
class ContainerAccessible : public QAccessibleWidget {
public:
    explicit ContainerAccessible(QWidget* tabs) : QAccessibleWidget(tabs) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        return s;
    }
};

// The container's reading, and its pages'; pages of a class with a reading
// of its own (a view, a splitter) keep it. A page built as a dialog (the log
// search) is no window in its tab, and is read as the other pages are.
QAccessibleInterface* MakeTabsInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("QContainManager"))
        return new ContainerAccessible(qobject_cast<QWidget*>(object));
    if (className != QLatin1String("QWidget") && className != QLatin1String("QFrame") &&
        className != QLatin1String("QDialog"))
        return nullptr;
    auto* page = qobject_cast<QWidget*>(object);
    return page != nullptr && page->property(kModulePage).toBool() ? new ModulePageAccessible(page) : nullptr;
}

void InstallInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeTabsInterface);
        return true;
    }();
    (void)installed;
}

void ReadAsModulePage(QWidget* page) {
    InstallInterfaces();
    page->setProperty(kModulePage, true);
    // An interface made before (the page read while it was being built)
    // would stay: it is dropped, and the next one read is the page's.
    QAccessibleInterface* early = QAccessible::queryAccessibleInterface(page);
    if (early != nullptr && dynamic_cast<ModulePageAccessible*>(early) == nullptr &&
        (early->role() == QAccessible::Client || early->role() == QAccessible::Border ||
         early->role() == QAccessible::Dialog))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

}  // namespace

QContainManager::QContainManager(QSingleMainDlg* mainDlg) : QTabWidget(mainDlg), m_pMainDlg(mainDlg) {
    InstallInterfaces();
    setObjectName(QStringLiteral("QContainManager"));
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &QContainManager::FitToCurrentPage);
}

QContainManager::~QContainManager() = default;

void QContainManager::AddModulePage(eModuleIndex module, QWidget* page, const QString& name,
                                    const QIcon& icon) {
    if (!page) return;
    addTab(page, icon, name);
    ReadAsModulePage(page);
    if (module != MODULE_INDEX_NONE) m_pages.insert(module, page);
    FitToCurrentPage();
}

// A tab stack is as wide and high as its largest page, so the widest page
// would hold the window that wide on every tab: with the device list beside
// the device-configuration page, a window too wide for its screen. A page
// that is not on show ignores its size (its own policy is kept for its turn).
void QContainManager::FitToCurrentPage() {
    QWidget* current = currentWidget();
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        const auto kept = m_ownPolicies.find(page);
        if (page == current && kept != m_ownPolicies.end()) {
            page->setSizePolicy(kept.value());
            m_ownPolicies.erase(kept);
        } else if (page != current && kept == m_ownPolicies.end()) {
            m_ownPolicies.insert(page, page->sizePolicy());
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }
    }
    // The layouts above learn of the new policies once their posted layout
    // requests are handled, while a widget shown before then (the device
    // list beside the device-configuration page) lays the window out at
    // once: with the hints they hold, the page that went would still count,
    // and the window would grow to it beside the list and stay so.
    for (QWidget* up = this; up != nullptr && !up->isWindow(); up = up->parentWidget()) up->updateGeometry();
}

void QContainManager::AddModuleDialog(eModuleIndex module, QWidget* page) {
    if (page && module != MODULE_INDEX_NONE) m_pages.insert(module, page);
}

QWidget* QContainManager::ModulePage(eModuleIndex module) const { return m_pages.value(module).data(); }

int QContainManager::GotoItem(QSingleMainDlg*, eModuleIndex module, QWidget** page, QString, bool) {
    QWidget* found = ModulePage(module);
    if (page) *page = found;
    if (!found) return -1;
    const int tab = indexOf(found);
    if (tab >= 0) {
        setCurrentIndex(tab);
        return 0;
    }
    // A dialog page opens through its own open path, framed by the main window.
    if (!m_pMainDlg || !m_pMainDlg->OpenDialogPage(found)) {
        found->show();
        found->raise();
    }
    return 0;
}

void QContainManager::tabRemoved(int index) {
    // A page that went (deleted or taken out) keeps no policy here.
    for (auto it = m_ownPolicies.begin(); it != m_ownPolicies.end();)
        it = indexOf(it.key()) < 0 ? m_ownPolicies.erase(it) : std::next(it);
    QTabWidget::tabRemoved(index);
}

void QContainManager::customEvent(QEvent* event) {
    // Module messages sent to the container are the main window's business.
    if (event && event->type() == ModuleMessageEvent::EventType && m_pMainDlg) {
        const auto* msg = static_cast<ModuleMessageEvent*>(event);
        QCoreApplication::postEvent(m_pMainDlg,
                                    new ModuleMessageEvent(msg->code, msg->arg1, msg->arg2, msg->arg3));
        return;
    }
    QTabWidget::customEvent(event);
}
