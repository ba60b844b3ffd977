// The "Alarm Output" tab: the alarm outputs a scheme switches when its alarm
// comes. The tree lists only alarm outputs, each with a check box; a checked
// output is linked. A device without alarm outputs offers no box (a tick
// there would link nothing, and the next showing of the marks would take it
// away). Selecting a linked output shows whether it is switched on
// automatically and for how many seconds (5 to 43200).
#pragma once

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"

class QStandardItem;

namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXModel {
class GroupTreeModel;
}
namespace Ui {
class QAlarmOutEditor;
}

class QAlarmOutEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmOutEditor(QWidget* parent = nullptr);
    ~QAlarmOutEditor() override;

    void UpdateData(const QList<AlarmOutInfo>& outputs);
    // The linked outputs that are still alarm outputs, in id order; returns 0.
    int GetData(QList<AlarmOutInfo>& outputs);

    // "<unique id>$3$0$0".
    static QString UniqueIdToQStringID(qint64 uniqueId);
    // The unique id of "<id>$3$0$0"; -1 for any other form.
    static qint64 QStringIdToUniqueID(const QString& id);

    void SaveAlarmOutTime(int seconds);

public slots:
    void OnGroupTreeChkChanged(const QModelIndex& iIndex, bool bCheck);
    void OnGroupTreeClicked(const QModelIndex& index, int button);
    void OnSearchChanged(const QString& strFilter);
    void OnToolBtnClicked();
    void OnTimeEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    void CreateTree();
    void OfferBoxesWhereOutputsAre();
    void RefreshDevTree();
    void ClearPanel();
    void ShowCurrentOutput();
    // The output id of an alarm-output node whose unit exists on a device
    // that passes the device test; empty otherwise.
    QString LinkableId(QStandardItem* item) const;

    Ui::QAlarmOutEditor* m_pUi;
    KWDXComponent::GroupTreeCtrl* m_pTree = nullptr;
    KWDXModel::GroupTreeModel* m_pModel = nullptr;
    QMap<QString, AlarmOutInfo> m_mapOutputs;
    QString m_strCurId;
};
