#include "Hearth/QContainManager.h"

#include <QCoreApplication>
#include <QDialog>

#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"

QContainManager::QContainManager(QSingleMainDlg* mainDlg) : QTabWidget(mainDlg), m_pMainDlg(mainDlg) {
    setObjectName(QStringLiteral("QContainManager"));
    setDocumentMode(true);
}

QContainManager::~QContainManager() = default;

void QContainManager::AddModulePage(eModuleIndex module, QWidget* page, const QString& name,
                                    const QIcon& icon) {
    if (!page) return;
    addTab(page, icon, name);
    if (module != MODULE_INDEX_NONE) m_pages.insert(module, page);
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
