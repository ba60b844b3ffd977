// The "Monitor Setting" page: live view and recording preferences.
#pragma once

#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemPreviewAndRecordCfg;
}

// Keeps no copy of the preferences: they live in the controls and in the QSystem singleton.
class QSystemPreviewAndRecordCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemPreviewAndRecordCfg(QWidget* parent = nullptr);
    ~QSystemPreviewAndRecordCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

private:
    void Init();

    // Made by the constructor and deleted by the destructor.
    Ui::QSystemPreviewAndRecordCfg* ui;
};
