#include "Hearth/QContainManager.h"

#include <QCoreApplication>
#include <QDialog>

#include <iterator>

#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

QContainManager::QContainManager(QSingleMainDlg* mainDlg) : QTabWidget(mainDlg), m_pMainDlg(mainDlg) {
    setObjectName(QStringLiteral("QContainManager"));
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &QContainManager::FitToCurrentPage);
}

QContainManager::~QContainManager() = default;

void QContainManager::AddModulePage(eModuleIndex module, QWidget* page, const QString& name,
                                    const QIcon& icon) {
    if (!page) return;
    addTab(page, icon, name);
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
