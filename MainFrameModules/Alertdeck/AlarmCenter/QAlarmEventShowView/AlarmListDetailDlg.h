// The floating panel of today's unhandled alarm events of one type (or of
// all types), 18 to a page, opened by a ring click of the statistics. Events
// are handled singly or in batches; the handling goes to the event store at
// once and to the real-time list.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork/CustomItemViewWidget.h"

class QGraphicsItem;
class QPainter;

namespace Bellkit {
class CFloatDialog;
}

namespace Ui {
class AlarmListDetailDlg;
}

namespace Alertdeck {

class QAlarmCommon;
class QAlarmEventDataManage;

class AlarmListDetailDlg : public QWidget {
    Q_OBJECT
public:
    // The panel is made with the same parent; the list watches that parent
    // and closes the panel when it is hidden.
    explicit AlarmListDetailDlg(QWidget* parent = nullptr);
    ~AlarmListDetailDlg() override;

    // The type (-1 all), the events of the first page and today's number of
    // unhandled events of the type.
    void SetDate(int alarmType, const QList<AlarmEventHandleInfo>& events, int total);
    // Runs the panel modally; -1 without a panel.
    virtual int exec();

signals:
    void SignalAlarmStatusChanged(const QList<AlarmEventHandleInfo_t>& infos);
    void SignalUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString user);

public slots:
    void OnUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString user);

protected slots:
    void OnDrawDataItem(QPainter* painter, QGraphicsItem* pGraphicsItem);
    void OnHandleFinish(const AlarmEventHandleInfo_t& tAlarmInfo, bool bHandled, bool bRemoveAlarm);
    void OnBtnHandleClick();
    // On a pool thread, behind the wait dialog.
    void BtnHandleAlarmInfo();
    void OnBatchHandleFinish(const QList<AlarmEventHandleInfo_t>& infos);
    // On a pool thread, behind the wait dialog.
    void BatchHandleFinish(const QList<AlarmEventHandleInfo_t>& infos);
    void OnItemCheckStateChanged(const AlarmEventHandleInfo_t& info);
    void OnBtnClick(int iBtnIndex, const QVariant& varDate);
    void OnDoubleClick(const QVariant& varDate);
    void OnCheckAll();
    void OnChkAllStateChanged(int iState);
    void OnScrollValueChanged(int iMininum, int iMaxinum, int iValue);
    void QueryUnHandleAlarmDate(QList<AlarmEventHandleInfo_t>& listAlarmInfo);
    void QueryUnHandleLastTenAlarm(QList<AlarmEventHandleInfo_t>& listAlarmInfo);
    void GetAllDevice(AlarmQueryCondition& stuCond) const;
    void OnBtnCancelClicked();
    void OnAnimationFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The page query; 9 events or fewer are replaced by the day's last ten.
    QList<AlarmEventHandleInfo> QueryPage();
    void QueryAlarmInfo();
    void AddItems(int cursor, int count);
    void HandleAlarmEventClicked(const AlarmEventHandleInfo& info);
    void GetOperatBtnInfo(QVector<CustomItemBtn>& buttons, const AlarmEventHandleInfo& info) const;
    QList<QGraphicsItem*> NotHandledItems() const;
    void ShowTitle();
    // Writes the handling behind the wait dialog; false, told to the user,
    // when the store refused it (then nothing of it is stored or taken).
    bool StoreHandling(const QList<AlarmEventHandleInfo>& infos);
    // Stores the handling and, once stored, tells the real-time list and
    // shows the page again; batch: from its start.
    void TakeStoredHandling(const QList<AlarmEventHandleInfo>& infos, bool batch);

    Ui::AlarmListDetailDlg* ui;
    Bellkit::CFloatDialog* m_pFloatDlg = nullptr;
    QAlarmEventDataManage* m_pDataManage = nullptr;
    QAlarmCommon* m_pAlarmCommon = nullptr;
    int m_iShowState = 0;
    QList<AlarmEventHandleInfo> m_listAlarmInfo;
    QList<AlarmEventHandleInfo> m_listBatchInfo;
    QString m_strUserName;
    int m_iCursor = 0;
    int m_iPageIndex = 0;
    int m_iUnHandleNum = 0;
    int m_iAlarmType = -1;
    bool m_bBusy = false;
    // "All" was fully checked when the batch was collected.
    bool m_bAllChecked = false;
    // The store took the last handling written (set on the pool thread, read
    // after the wait dialog closed).
    bool m_bStored = false;
    QColor m_clrItemBg;
    QColor m_clrHoverFrame;
    QColor m_clrPicBg;
    QColor m_clrText;
    QColor m_clrDetailText;
    QColor m_clrTypeText;
    QColor m_clrTypeBg;
};

}  // namespace Alertdeck
