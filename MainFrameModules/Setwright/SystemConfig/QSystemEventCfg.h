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
    // The key of the one file for every event.
    static constexpr int kGlobalSound = -1;
    // No key: the field has shown no sound yet.
    static constexpr int kNoSound = -2;
    static constexpr int kClassCount = 6;

    explicit QSystemEventCfg(QWidget* parent = nullptr);
    ~QSystemEventCfg() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    bool CheckIfModified() override;
    bool Check() override;

    // Shows the sound of the current choice in the field.
    void UpdateCurrentPath();
    // Shows the sound stored under key in the field, the sound it showed
    // kept under its own key; nothing changes for a key without a sound.
    // One field serves every alarm type: a field each (122, all but one
    // hidden) would have a screen reader walk them all at every key.
    void ShowEditor(int key);

    // Per event class, the alarm types of its list with their sound slots,
    // in list order.
    static const QVector<QVector<QPair<int, int>>>& EventSoundTable();
    // The field of the sound shown, and the key whose sound it shows.
    QSystemFileEditor* Editor() const { return m_pEditor; }
    int ShownSound() const { return m_nShownSound; }
    // Whether key (an alarm type's sound slot, or kGlobalSound) has a sound.
    bool HasSound(int key) const { return m_mapSound.contains(key); }
    // The sound of key as the field has it (shown or not); empty without one.
    QString Sound(int key) const;
    // Gives key's sound, into the field if it shows key's; nothing for a key
    // without a sound.
    void SetSound(int key, const QString& file);
    QSound* Player() const { return m_pSound; }

public slots:
    void OnShowEventFilter();
    void OnPlayWavBtnClicked();
    void OnWavSelectionChanged();

private:
    void Init();
    QComboBox* TypeList(int classIndex) const;
    void LabelTypeList(QComboBox* list);
    void MakeEditor();

    Ui::QSystemEventCfg* ui;
    QSystemFileEditor* m_pEditor = nullptr;
    // Each key's sound; the shown key's is the field's text.
    QMap<int, QString> m_mapSound;
    int m_nShownSound = kNoSound;
    QSound* m_pSound = nullptr;
};
