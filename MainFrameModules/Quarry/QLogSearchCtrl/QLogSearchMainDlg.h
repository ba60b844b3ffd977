// The log-search page: the client's own system, operation and alarm logs and
// the logs kept on devices, searched by time, kind and source, shown in
// sorted, paged tables.
//
// Everything runs on the GUI thread except QUELTCallback (the platform SDK's
// thread) and ResponseEvent / NotifyEvent (the device manager's thread),
// which only raise a notification or emit a signal that a queued connection
// carries to the GUI thread.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "DCM/ClientLog.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QDlgSkin.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/AlarmRecords.h"
#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltMessages.h"
#include "kbl/DStr.h"
#include "kbl/Xml.h"
#include "ui_QLogSearchMainDlg.h"

class CDictionaryInfo;
class DevLogDeviceList;
class QComboBox;
class QEvent;
class QIvsAlarmAtlasDlg;
class QIvsFaceAtlasDlg;
class QListSortFilterProxyModel;
class QPageComponent;
class QSortFilterProxyModel;
class QStandardItemModel;
class QStyleTableView;
class QTableView;

namespace KBGUI {
class KBComboBox;
}
namespace KWDXModel {
class GroupTreeModel;
}
namespace Quelt {
class IQUELTEntity;
class IQUELTModule;
struct MutiQueryAlarmMsg;
}  // namespace Quelt

class QLogSearchMainDlg : public QDlgSkin, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    explicit QLogSearchMainDlg(QWidget* parent = nullptr);
    ~QLogSearchMainDlg() override;

    void InitTooList();
    void OnInitDialog();
    bool InitMdlInside(Quelt::IQUELTEntity* entity);
    static int QUELTCallback(int module, Quelt::QUELTCBMessage* message, void* user);
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    void ResetTimes();
    int ShowPageBtn(int count);
    void ShowCurPageAndPages(int curPage, int totalPages);
    void SetPageBtnShowMode(int mode);
    void ShowClientDevNames(bool show);
    int DetachComponent();

    // Client logs.
    void ShowClientlogList(std::map<int, DCM::ClientLogInfo*>* rows);
    void GetOnePosition(long long mask, std::map<int, int>& codes);
    void SortClientLogByOperateTime();
    void SetQueryFinishFlag(bool done);
    bool IsQueryFinished();
    bool GetStartAndEndTime(QDateTime& start, QDateTime& end);
    QString GetLogTypeByIndex(int index);
    int GetDisplayNumByIndex(int index);
    void SortClientLog(int column, Qt::SortOrder order);
    bool NeedChange(QString a, QString b, long timeA, long timeB, Qt::SortOrder order);
    bool FormatTimeStringToDateTime(const QString& text, QDateTime& dateTime);
    bool FormatTimeStringToTimeStamp(const QString& text, long long& seconds);
    long GetUTCTime();
    QString ConvertDecrInfoTypeToText(int code);
    QString ConvertDevTypeToText(int type);

    // Device logs.
    void DealCBMessage(Quelt::DevGetConfigExMsg* message);
    bool CheckSearchLogTime(const QString& time);
    bool CheckSearchLogTimeRealUTC(const QString& utcTime, kbl::DStr& localTime);
    void ShowDevClientlogList(int page, QMap<int, Quelt::LogDetail>& rows);
    QString GetDevLogTypeByIndex(int index);
    kbl::DStr GetDevSearchType(int index, long long deviceId);

    // Alarm logs.
    void GetAlarmQueryCond(int page, int pageSize, AlarmQueryCondition& cond);
    void GetAlarmType(long long mask, std::map<int, int>& out, int unused);
    void ShowAlarmlogList(int page);
    QString GetLogAlarmNameByType(int const& type, const char* extra, int unused);
    QString GetAlarmEventType(int type);
    QString GetAlarmState(int state);
    QString GetAlarmEventState(int const& type, const char* extra, int const& clothes);
    QString GetTempEventInfo(float value, int unit) const;
    QString GetAlarmDevTranID(Quelt::ADSAlarmInfo const& row);
    // Whether an alarm row of the type gets a picture button.
    static bool HasPictureButton(int type);

    // Export: the result shown, into an .xml file or .xlsx workbooks. Each
    // writer answers whether every write and save of it succeeded.
    void ExportToFile(const QString& path);
    bool ExportClientlogToExcel(QString path);
    bool ExportAlarmlogToExcel(QString path);
    bool ExportDevlogToExcel(QString path);

    // Pages for a record count, by the dialog's page rule (0 records, 0 pages).
    int PagesFor(int count) const;

signals:
    void sgnGetDevLogInfo(int result, Quelt::DevConfigEx_Log* config);
    void sgnGetAlarmLogInfo(Quelt::MutiQueryAlarmMsg* message);
    void sgnDevChangedResponse();

protected slots:
    void OnLinkAlarmRecord();
    void OnLinkAlarmPicture();
    void OnToolListCurrentIndexChanged(int iIndex);
    void OnClientLogRadioBtnClick();
    void OnDevLogRadioBtnClick();
    void OnBtnSearch();
    void OnBtnExport();
    void OnBtnLogOk();
    void OnBtnDeviceOk();
    void OnTableViewHeaderClicked(int logicIndex);
    void OnDevTableViewHeaderClicked(int logicIndex);
    void OnAlarmTableViewHeaderClicked(int logicIndex);
    void OnCurrentIndexChangedLogType(int index);
    void OnPerPage(int nCount);
    void OnPage(int nPage);
    void OnGetDevLogInfo(int result, Quelt::DevConfigEx_Log* config);
    void OnDevChangedResponse();
    bool OnFixDevLogTime(const QDateTime& start, const QDateTime& end);
    bool OnFixClientLogTime(const QDateTime& start, const QDateTime& end);
    void OnGroupTreeClick(const QModelIndex& iIndex, int iButton);
    void OnEventStateChanged(int nIndex);
    void OnHandleStateChanged(int nIndex);

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A table's view resized: its columns share its width anew. Enter or the
    // menu key on an alarm row: its links.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NameForReaders();
    // The table's columns shared out for the page it shows (LogTableColumns).
    void FitColumns(QTableView* table);
    void BuildTable(QStandardItemModel*& model, QListSortFilterProxyModel*& proxy, QStyleTableView* table,
                    const QStringList& headers, int minimumSectionSize);
    void FillAlarmDevices();
    void RefillAlarmDevices();
    void DeleteClientRows(std::map<int, DCM::ClientLogInfo*>& rows);
    void SetPagingBar(int count, int pages, int curPage);
    KBGUI::KBDateTimeCalendar* CurrentCalendar() const;
    void ShowOnlyTable(QStyleTableView* table);
    void Renumber(QSortFilterProxyModel* proxy, int curPage);
    bool FixRange(KBGUI::KBDateTimeCalendar* calendar, const QDateTime& start, const QDateTime& end,
                  int journalDays, int maxSpan, const QString& spanMessage);
    void SearchClientLog(const QDateTime& start, const QDateTime& end);
    void QueryClientPage(int page);
    void KeepClientQuery(const QDateTime& start, const QDateTime& end, const std::map<int, int>& codes);
    const char* LastKeyword() const;
    void SearchDevLog(const QDateTime& start, const QDateTime& end);
    void SendDevLogRequest();
    void EndDevLogQuery(int result);
    void FinishDevLogQuery();
    void ShowHeldDevRows();
    void SearchAlarmLog();
    void TurnAlarmPage(int page);
    void CountLastAlarmSearch();
    bool QueryAlarmCount(const AlarmQueryCondition& cond, int& count);
    QString ClothesRemark(const char* extra);
    QString ChannelText(const Quelt::ADSAlarmInfo& row);
    bool SenderAlarmRow(int& row, Quelt::ADSAlarmInfo& alarm);
    // The links a mouse reaches by the current alarm row's buttons (its
    // picture, its recording), offered by keys as a menu under the row:
    // asked for by Enter (without a modifier) or the menu key, which the
    // mouse's double and right clicks are not.
    static bool LinksAsked(QEvent* event);
    void ShowAlarmRowLinks();
    void PlayAlarmRecord(const QString& cameraId, const QString& path, const QDateTime& time);
    void Notify(const QString& text);
    void Inform(const QString& text);
    struct AlarmRowTexts {
        QString time, type, event, device, channel, handling;
    };
    struct ExportNames;
    AlarmRowTexts ExportAlarmTexts(const Quelt::ADSAlarmInfo& row, ExportNames& names);
    QString AlarmNameWithDetail(const QString& name, int type, const char* extra);
    bool ForEachExportAlarm(const std::function<void(const Quelt::ADSAlarmInfo&)>& take);
    bool HasRowsToExport() const;
    bool QueryExportClientRows();
    bool ExportToXml(const QString& path);
    void AppendClientXmlRows();
    void AppendDevXmlRows();
    void AppendAlarmXmlRows();

public:
    Ui_QLogSearchMainDlg ui;
    QPageComponent* m_pPageComponent = nullptr;
    QStandardItemModel* m_pClientLogModel = nullptr;
    QStandardItemModel* m_pDevLogModel = nullptr;
    QStandardItemModel* m_pAlarmLogModel = nullptr;
    QListSortFilterProxyModel* m_pClientLogProxy = nullptr;
    QListSortFilterProxyModel* m_pDevLogProxy = nullptr;
    QListSortFilterProxyModel* m_pAlarmLogProxy = nullptr;
    QStyleTableView* m_pClientLogTable = nullptr;
    QStyleTableView* m_pDevLogTable = nullptr;
    QStyleTableView* m_pAlarmLogTable = nullptr;
    QComboBox* m_pCmbLogType = nullptr;
    QDecrInfoComboBox* m_pDecrInfoCombo = nullptr;
    KBGUI::KBComboBox* m_pDeviceDevNameCombo = nullptr;
    QDevNameComboBox* m_pClientDevNameCombo = nullptr;
    QComboBox* m_pCmbDevLogType = nullptr;
    int m_nClientLogType = 0;
    int m_nPerPage = 20;
    int m_nLastPerPage = 20;
    DCM::IClientLogSearchComponent* m_pClientLogSearch = nullptr;
    Quelt::IQUELTModule* m_pLogModule = nullptr;
    int m_nSearchKind = 0;
    std::map<int, DCM::ClientLogInfo*> m_mapExportClientLog;
    std::map<int, DCM::ClientLogInfo*> m_mapClientLog;
    int m_nClientLogCount = 0;
    int m_nClientPages = 0;
    int m_nDevPages = 0;
    int m_nAlarmPages = 0;
    int m_nClientCurPage = 0;
    int m_nDevCurPage = 0;
    int m_nAlarmCurPage = 0;
    kbl::pugi::xml_document m_xmlDoc;
    Quelt::DevConfigEx_Log* m_pDevLogRequest = nullptr;
    QMap<int, Quelt::LogDetail> m_mapDevLog;
    bool m_bQueryFinished = false;
    QMap<int, Quelt::ADSAlarmInfo> m_mapAlarmLog;
    int m_nAlarmLogCount = 0;
    int m_nClientSortColumn = 1;
    int m_nDevSortColumn = 1;
    int m_nClientSortOrder = Qt::AscendingOrder;
    int m_nDevSortOrder = Qt::AscendingOrder;
    int m_nClientSortKey = 1;
    long long m_tmLastStart = 0;
    long long m_tmLastEnd = 0;
    char m_szLastKeyword[256] = {};
    std::map<int, int> m_mapLastDecr;
    long long m_nSelDevId = -1;
    QIvsAlarmAtlasDlg* m_pIvsAlarmAtlasDlg = nullptr;
    QIvsFaceAtlasDlg* m_pIvsFaceAtlasDlg = nullptr;
    bool m_bSearched = false;
    KWDXModel::GroupTreeModel* m_pGroupTreeModel = nullptr;
    CDictionaryInfo* m_pDictionaryInfo = nullptr;
    int m_nEventState = -1;
    int m_nHandleState = -1;

private:
    // The last client query's keyword whole (m_szLastKeyword keeps at most
    // 255 bytes of it) and whether it had one: page turns repeat that query.
    QByteArray m_baLastKeyword;
    bool m_bLastHasKeyword = false;
    bool m_bHaveLastQuery = false;
    // The last alarm search's condition: the export reads its records.
    AlarmQueryCondition m_lastAlarmCond;
    bool m_bHaveAlarmQuery = false;
    // The store's change stamp when that search's count was taken.
    int64_t m_nAlarmStamp = -1;
    // Registered with the SDK's extended device-configuration module.
    bool m_bDevConfigCallback = false;
    // The model of m_pDeviceDevNameCombo.
    DevLogDeviceList* m_pDevLogDevices = nullptr;
    // Whether the alarm log's device filter was filled, and whether a
    // device's name changed since (told on the device manager's thread).
    bool m_bAlarmDevicesFilled = false;
    mutable std::atomic<bool> m_bAlarmDeviceNamesChanged{false};
};
