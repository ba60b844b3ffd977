// The "Device Setting" page: device login defaults and the auto-register
// service's address and port.
#pragma once

#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemDeviceCfg;
}

class QSystemDeviceCfg : public QWidget, public ISystemConfigIO, public ISystemConfigCommit {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO ISystemConfigCommit)
public:
    explicit QSystemDeviceCfg(QWidget* parent = nullptr);
    ~QSystemDeviceCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool Check() override;
    bool CheckIfModified() override;
    void CommitSave() override;
    void AbandonSave() override;

    static bool IsValidIP(const QString& ip);

public slots:
    void OnShowUserAndKey();
    void OnReset();
    void OnAutoRegisterClicked(bool bCheck);
    void OnRefreshClicked();

private:
    void FillServerIps();
    bool Refuse(const QString& text, QWidget* focus);

    Ui::QSystemDeviceCfg* ui;
    // The address the last Load showed: the stored one, or, when the store
    // holds none of the computer's addresses (a fresh installation), the one
    // selected instead, which the user did not choose.
    QString m_strLoadedServerIp;
    // Prepared by Save(), carried out by CommitSave().
    bool m_bServerInfoPending = false;
    bool m_bRestartPending = false;
    bool m_bStartPending = false;
    QString m_strPendingIp;
    int m_nPendingPort = 0;
};
