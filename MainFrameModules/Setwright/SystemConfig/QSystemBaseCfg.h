// A settings page for the main window's behaviour: the initial page, what
// maximising and minimising do, the default video scale and device tree,
// and the audio enhancement level. The dialog does not build it.
#pragma once

#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemBaseCfg;
}

class QSystemBaseCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemBaseCfg(QWidget* parent = nullptr);
    ~QSystemBaseCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

private:
    void Init();

    Ui::QSystemBaseCfg* ui;
};
