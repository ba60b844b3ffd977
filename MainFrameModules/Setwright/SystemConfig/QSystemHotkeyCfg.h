// A settings page of eleven client functions with one keyboard shortcut
// each; a shortcut is captured in its cell, and two functions never share
// one. The dialog does not build it.
#pragma once

#include <QVector>
#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

namespace Ui {
class QSystemHotkeyCfg;
}

class QSystemHotkeyCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    static constexpr int kRowCount = 11;

    explicit QSystemHotkeyCfg(QWidget* parent = nullptr);
    ~QSystemHotkeyCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;

    // The default shortcut of a row: F2 to F11, then Ctrl+R.
    static QString DefaultHotKey(int row);

public slots:
    void OnResetHotKeys();
    void OnApplyHotKeys();

private:
    void Init();
    void InitKeyTable();
    QString KeyText(int row) const;

    Ui::QSystemHotkeyCfg* ui;
    // The store entry of each row.
    QVector<int> m_vecSettingIndex;
};
