// The "Event Config" page: the alarm sound file of each alarm type, or one
// file for every event, whether alarm sounds loop, and a preview of the file
// shown.
#pragma once

#include <QMap>
#include <QPair>
#include <QVector>
#include <QWidget>

#include "SystemConfig/ISystemConfigIO.h"

class QComboBox;
class QSound;
class QSystemFileEditor;
namespace Ui {
class QSystemEventCfg;
}

class QSystemEventCfg : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    // The editor of the one file for every event.
    static constexpr int kGlobalSound = -1;
    static constexpr int kClassCount = 6;

    explicit QSystemEventCfg(QWidget* parent = nullptr);
    ~QSystemEventCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;
    bool Check() override;

    // Shows the editor of the current choice.
    void UpdateCurrentPath();
    // Shows the editor stored under key and hides every other one; nothing
    // changes for a key without an editor.
    void ShowEditor(int key);

    // Per event class, the alarm types of its list with their sound slots,
    // in list order.
    static const QVector<QVector<QPair<int, int>>>& EventSoundTable();
    QSystemFileEditor* Editor(int key) const { return m_mapFileEditor.value(key); }
    QSound* Player() const { return m_pSound; }

public slots:
    void OnShowEventFilter();
    void OnPlayWavBtnClicked();
    void OnWavSelectionChanged();

private:
    void Init();
    QComboBox* TypeList(int classIndex) const;
    void LabelTypeList(QComboBox* list);
    QSystemFileEditor* MakeEditor();

    Ui::QSystemEventCfg* ui;
    QMap<int, QSystemFileEditor*> m_mapFileEditor;
    QSound* m_pSound = nullptr;
};
