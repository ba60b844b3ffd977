// A settings page of the video intercom: the port of the PC's SIP server and
// the levels of the community organisation. It validates and persists in
// Save(). The dialog does not build it.
#pragma once

#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemTalkgateCfg;
}

class QSystemTalkgateCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemTalkgateCfg(QWidget* parent = nullptr);
    ~QSystemTalkgateCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

    // Checks the page and, when it is acceptable, stores it; a refusal
    // leaves the store as it was.
    bool CheckIsSave();
    // true when the port is taken on this computer, for TCP or for UDP.
    static bool GetPortUse(int port);
    // Puts back the organisation the last accepted change replaced.
    void GiveUpSave();

public slots:
    void OnReset();
    void OnCheckBoxBuilding();
    void OnCheckBoxUnit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    bool Refuse(const QString& text, bool focusPort);
    bool OrganizationMayChange(bool building, bool unit) const;

    Ui::QSystemTalkgateCfg* ui;
    bool m_bLastBuilding = false;
    bool m_bLastUnit = false;
};
