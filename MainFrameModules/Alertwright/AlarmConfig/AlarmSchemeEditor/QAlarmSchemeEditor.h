// The alarm scheme editor, the one page of the alarm-scheme plug-in. The
// operator picks an alarm source in the device tree, a category and an alarm
// type (or an alarm input), and edits the scheme of that source and type:
// the enable switch and five linkage tabs. Every scheme of the installation
// is held in one map, loaded once from the scheme store; switching the shown
// source, category, type or input writes the shown scheme back into the
// map, and "Save" hands the whole map to the store. Asked by the host before
// the client quits (module message 100), the page says whether it holds
// edits that are not saved.
#pragma once

#include <QFrame>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "Groundwork/AlarmRecords.h"
#include "KWDXLogic/KWDXLogic.h"

class QAbstractButton;
class QAlarmCopyToPopup;
class QAlarmDefenceTimeEditor;
class QAlarmDoorEditor;
class QAlarmListItemView;
class QAlarmNotifyEditor;
class QAlarmOutEditor;
class QAlarmVideoEditor;
class QKeyEvent;
class QTreeWidgetItem;

namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXModel {
class ACSGroupTreeModel;
}
namespace Ui {
class QAlarmSchemeEditor;
}
namespace AlertwrightTesting {
struct EditorPeer;
}

namespace Alertwright {

class CInterfaceSetManager;

// Empties the key's source id when its first part is the device's id.
void ClrAlarmTypeInfoByDevUID(AlarmTypeInfo& key, int64_t deviceId);

class QAlarmSchemeEditor : public QFrame, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    explicit QAlarmSchemeEditor(QWidget* parent = nullptr);
    ~QAlarmSchemeEditor() override;

    void InitLogic(CInterfaceSetManager* pInterfaceSetManager);

    // The device manager's observer calls, on its thread: they only emit.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

    // Alarm sources and the type catalogue.
    QStringList StreamTypes(int deviceId) const;
    void CreateAlarmInTree(QString sourceId);
    void ChangeMode(int kind, int deviceType);
    void SetTreeItemChecked(QTreeWidgetItem* row, bool on);

    // Copy-to: each takes its source and its alarm types and copies them
    // onto the targets (source ids of the same kind).
    void CopyToChannel(QList<QString> targets);
    void CopyToDVRAndNVR(QList<QString> targets);
    void CopyToIPC(QList<QString> targets);
    void CopyToAlarmHost(QList<QString> targets);
    void CopyToAlarmIn(QList<QString> targets);
    void CopyToQKD(QList<QString> targets);
    void CopyToDoor(QList<QString> targets);
    void CopyToQKL(QList<QString> targets);
    void CopyToLock(QList<QString> targets);
    void CopyToGatepost(QList<QString> targets);
    void CopyToRoomset(QList<QString> targets);
    void CopyToVILLA(QList<QString> targets);
    // Copies the source's scheme of every type onto every target, or removes
    // the targets' schemes of types the source has none (or a default one)
    // of; then saves the whole map.
    void CopyToData(QString source, QList<QString> targets, QList<int> types);

signals:
    void SgnNotifyUpdateFinish(int64_t deviceUniqueID) const;
    void SgnDeleteDevie(int64_t deviceUniqueID) const;

public slots:
    void OnOptionBtnClicked();
    void OnTabBtnClicked();
    void OnGroupTreeFocusChanged();
    void OnTypeSelectionChanged(QString text, int type);
    void OnAlarmInChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnOpenStatusChanged();
    void OnOpenAttachPicStatusChanged();
    void OnSave();
    void OnCopyTo();
    void OnCopyToImp(QList<QString> targets);
    void OnSaveNotifyRecord();
    void OnLinkVideoSaveRecord(int iWndId);
    void DealNotifyUpdateFinish(int64_t deviceUniqueID);
    void DealDeleteDevie(int64_t deviceUniqueID);
    void DealAlarmNotifyChanged(AlarmNotify_e eAlarmNotify, bool togled);

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter that the control with the keyboard leaves unused presses Save.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend struct AlertwrightTesting::EditorPeer;

    void Init();
    void PlaceMadeWidgetsInTabOrder();
    void MakeSaveTheDefaultButton();
    void CreateDevTree();
    void SetAlarmHostItemType();
    void CreateAlarmTypeList();
    // Whether the running slot was called by the device tree's search.
    bool IsTreeSearch() const;
    void SelectDevice(int64_t deviceId);
    void SelectChannel(int64_t unitId);
    void ClearSelection();
    void UpdateGroupTreeSelection(const QString& sourceId, int kind, int64_t deviceId, int channel);
    void UpdateOptionWnd();
    void UpdateTabWnd();
    // The page's two halves (wndOption, wndSettings) are enabled or
    // disabled as a whole; the parts of a half that take turns (the
    // categories' lists and the alarm-input tree, the tabs' editors) are
    // shown one at a time. Qt tells a reader of every widget whose enabled
    // state changes, shown or not: a part not shown is kept disabled while
    // its half is, and enabled as it shows, so that enabling a half tells a
    // reader of the controls it shows, not of every list's and tab's.
    void EnableHalf(QWidget* half, bool enabled);
    QList<QWidget*> PartsTakingTurns(QWidget* half) const;
    static void ShowPart(QWidget* part, bool shown);
    void UpdateAlarmData();
    void UpdateCheckStatus();
    // The shown scheme as the page's controls hold it.
    AlarmInfo ShownData();
    // Whether the user changed a scheme that was not saved since.
    bool HasUnsavedEdits();
    void SaveCurrentData();
    // Loads the switches and the five tabs from a scheme.
    void ShowScheme(const AlarmInfo& info, bool channelCategory);
    // Closes an open copy-to popup when the page no longer shows the keys
    // it was opened for.
    void CloseCopyToOfAnotherScheme();
    // The whole map to the store; a failure is told in a notification and
    // the map stays, so the next save tries again.
    bool SaveSchemes();
    // The key the switches act on: the alarm input's when "External Alarm"
    // shows one, else the shown source and type when usable; null for none.
    AlarmTypeInfo* SwitchKey();
    bool DoorTabTakesPart() const;
    // Whether a binding records the shown channel itself.
    bool RecordsShownChannel(const AlarmLinkVideoChannelInfo& binding) const;
    QList<QAlarmListItemView*> TypeLists() const;
    void DisconnectTypeLists();
    // The list of a category button and the types whose markers it shows.
    QAlarmListItemView* ListOf(QAbstractButton* category) const;
    QList<int> MarkerTypesOf(QAbstractButton* category) const;
    void RefillTypeLists(int kind, int deviceType);
    void ShowCategories(int kind);
    // The copy-to kind of the shown source; 0 for none.
    int CopyKind() const;

    Ui::QAlarmSchemeEditor* m_pUi;
    CInterfaceSetManager* m_pInterfaceSetManager = nullptr;
    QAbstractButton* m_pCurOptionBtn = nullptr;
    QAlarmNotifyEditor* m_pNotifyEditor = nullptr;
    QAlarmOutEditor* m_pOutEditor = nullptr;
    QAlarmVideoEditor* m_pVideoEditor = nullptr;
    QAlarmDoorEditor* m_pDoorEditor = nullptr;
    QAlarmDefenceTimeEditor* m_pDefenceTimeEditor = nullptr;
    KWDXComponent::GroupTreeCtrl* m_pGroupTree = nullptr;
    KWDXModel::ACSGroupTreeModel* m_pGroupTreeModel = nullptr;
    AlarmTypeInfo m_curTypeInfo;
    AlarmTypeInfo m_alarmInTypeInfo;
    QMap<AlarmTypeInfo, AlarmInfo> m_mapAlarmInfo;
    // The shown scheme as the controls held it when it was shown (or last
    // written back or saved), and whether the map holds a change of the
    // user's that no save stored.
    AlarmInfo m_shownScheme;
    bool m_bEdited = false;
    QAlarmCopyToPopup* m_pCopyToPopup = nullptr;
    // The device manager the page observes (null: the host lent none).
    KWDXLogic::IDeviceManager* m_pObservedDevices = nullptr;
    // The kind of the shown source; -1 without one.
    int m_nSourceKind = -1;
    // The keys copy-to copies from, fixed when its popup opened; the popup
    // closes when the page shows other keys.
    AlarmTypeInfo m_copyCurTypeInfo;
    AlarmTypeInfo m_copyAlarmInTypeInfo;
};

}  // namespace Alertwright
