// A settings page for the network ability, the daily device time check and
// the client language. The dialog does not build it.
#pragma once

#include <QMutex>
#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemSysAndLangCfg;
}

class QSystemSysAndLangCfg : public QWidget, public ISystemConfigIO, public ISystemConfigCommit {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO ISystemConfigCommit)
public:
    explicit QSystemSysAndLangCfg(QWidget* parent = nullptr);
    ~QSystemSysAndLangCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;
    // The language file follows once every page has saved.
    void CommitSave() override;
    void AbandonSave() override;

public slots:
    void OnCorrentingTime();
    void OnChkStateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    bool AskToChangeDeviceTime();
    void SelectStoredLanguage();
    // The id of the language shown; the stored id when none is shown.
    int ShownLanguageId() const;

    Ui::QSystemSysAndLangCfg* ui;
    QMutex m_mutex;
    bool m_bLanguageSwitchPending = false;
};
