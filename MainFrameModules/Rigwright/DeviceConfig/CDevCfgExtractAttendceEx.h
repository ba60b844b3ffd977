// The attendance record extraction page: the operator extracts the
// attendance records one access-control or attendance device holds for a
// time range, pages through them (user ID, name, method), and stores them
// ("Apply") or throws them away ("Cancel"). The outside extraction worker
// does the extracting; the page starts and stops it, shows its progress,
// and filters and pages its results.
//
// The page itself is never shown: its form lives on a floating panel that
// the page owns and runs modally. The device header makes one per device
// (InitPtrInterfaceManager first), opens it with RefreshWindow and closes it
// with OnBtnCancelClicked.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

#include "DeviceConfig/DevCfgAttendance.h"
#include "KWDXLogic/AccessControl.h"
#include "kbl/DMutex.h"

namespace Groundwork {
class ExtractAttRecord;
}
namespace KBGUI {
class KBProgressBar;
class KBStandardItemModel;
class KBSortFilterProxyModel;
}  // namespace KBGUI

namespace Rigwright {

class CInterfaceSetManager;

namespace Ui {
class CDevCfgExtractAttendceEx;
}

class CDevCfgExtractAttendceEx : public QWidget {
    Q_OBJECT

public:
    explicit CDevCfgExtractAttendceEx(QWidget* parent = nullptr);
    ~CDevCfgExtractAttendceEx() override;

    // Makes the extraction worker on the first call; later calls do nothing.
    void InitPtrInterfaceManager(CInterfaceSetManager* pInterfaceSetManager);
    // Opens the page for the device; returns once its panel has closed.
    void RefreshWindow(int64_t iDevID);
    // Closes the panel when the page's parent is hidden; answers false.
    bool eventFilter(QObject* watched, QEvent* event) override;
    Bellkit::CFloatDialog* GetFloatDialog() const { return m_panel.Dialog(); }

public slots:
    void OnBtnCancelClicked();

signals:
    // false when the page opens, true when it closes.
    void sgnEnableParentWgt(bool bEnable);
    void sgnShowDrawRecode();

private slots:
    void OnBtnApplyClicked();
    void OnBtnExtractClicked();
    void OnRefreshProgressBar(int value);
    void OnRefreshProgressBarDone();
    void OnShowDrawRecode();
    void OnExtractNotify(QString text);
    void OnPerPage(int perPage);
    void OnPage(int page);

private:
    void InitDialog();
    void InitTime();
    void InitTable();
    void GetOriginalMethodName();
    void DisplayPageCount();
    void DisplayRecordByPageCount();
    QString ConvertAttendanceMethodToString(int method);
    void ClosePanel();

    Ui::CDevCfgExtractAttendceEx* ui;
    Attendance::Panel m_panel;  // the floating dialog and its close mode
    KBGUI::KBProgressBar* m_pProgressBar;
    int64_t m_iDevID;
    QString m_strExtractText;
    KBGUI::KBStandardItemModel* m_pRecordModel;
    KBGUI::KBSortFilterProxyModel* m_pProxyModel;
    std::map<int, int> m_mapMethod;
    Groundwork::ExtractAttRecord* m_pExtractAttRecord;
    int64_t m_nStartTime;
    int64_t m_nEndTime;
    kbl::DMutex m_recordLock;
    int m_nRecordCount;
    std::vector<KWDXLogic::tagAccessAttendanceData> m_vecRecord;
};

}  // namespace Rigwright
