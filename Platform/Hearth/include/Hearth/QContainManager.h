#pragma once
// The container of the module pages inside the main window.

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSizePolicy>
#include <QString>
#include <QTabWidget>

#include "Groundwork/eModuleIndex.h"
#include "Hearth_export.h"

class QSingleMainDlg;

class HEARTH_EXPORT QContainManager : public QTabWidget {
    Q_OBJECT
public:
    explicit QContainManager(QSingleMainDlg* mainDlg);
    ~QContainManager() override;

    // Adds a page as a tab under its panel name and icon.
    void AddModulePage(eModuleIndex module, QWidget* page, const QString& name, const QIcon& icon);
    // Remembers a page that is not a tab (a dialog) under its module index.
    void AddModuleDialog(eModuleIndex module, QWidget* page);

    // Brings a module's page to the front. 0 and the page in *page when a
    // loaded module has that index, -1 otherwise (then *page is null).
    int GotoItem(QSingleMainDlg* mainDlg, eModuleIndex module, QWidget** page, QString arg, bool flag);

    QWidget* ModulePage(eModuleIndex module) const;

protected:
    void customEvent(QEvent* event) override;
    void tabRemoved(int index) override;

private:
    void FitToCurrentPage();

    QSingleMainDlg* m_pMainDlg;
    QMap<int, QPointer<QWidget>> m_pages;
    // The size policies of the pages not on show, which ignore their size.
    QHash<QWidget*, QSizePolicy> m_ownPolicies;
};
