// The "Link Door" tab: the doors an alarm scheme commands, each "Always Open"
// or "Always Close". The door tree (access controllers and their units, with
// check boxes) decides which doors are listed; the table's "Control" cell
// switches the command and its delete button removes a door (by keys: Space,
// Enter or F2 on a row opens its "Control" choice, Delete removes it).
#pragma once

#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <list>
#include <vector>

#include "Groundwork/AlarmRecords.h"

class PixmapButtonEx;
class QKeyEvent;
class QStandardItem;
class QStandardItemModel;
class QStyleTableView;

namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXModel {
class GroupTreeModel;
}
namespace Ui {
class QAlarmDoorEditor;
}

// The cell container of a row's delete button; keeps the button centred.
class EventLinkBtnWidget : public QWidget {
    Q_OBJECT
public:
    explicit EventLinkBtnWidget(QWidget* parent = nullptr);
    void AddButtnon(PixmapButtonEx* button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PixmapButtonEx* m_pButton = nullptr;
};

class QAlarmDoorEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmDoorEditor(QWidget* parent = nullptr);
    ~QAlarmDoorEditor() override;

    void UpdateDoorData(const std::list<AlarmDoorInfo>& doors);
    // The listed doors that are still doors, once each, in id order.
    void GetDoorData(std::list<AlarmDoorInfo>& doors);

signals:
    // Announces one door row; the tab appends it at once.
    void SignalLoadLinkDoorInfo(QString strUniqueID, bool bAlwaysOpen);
    // Declared with the linkage tabs' shape; the door tab never emits it.
    void SignalSaveRecord(int iWndId);

public slots:
    void OnGroupTreeClick(QModelIndex index, int iMouseButton);
    void OnSearchChanged(const QString& strFilter);
    void OnBtnGroupClicked(int id);
    void OnDoorTableClicked(const QModelIndex& index);
    void OnCmbDoorControlChanged(int index);
    void OnBtnDelDoorClicked();
    void OnLoadLinkDoorInfo(QString strUniqueID, bool bAlwaysOpen);
    void OnGroupItemChecked(QModelIndex iIndex, bool bCheck);

protected:
    // Hides the doors whose readers the user holds no rights to, afresh on
    // every show.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The table's viewport resized: the rows come into sight get their
    // delete buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateQKDTree();
    // The table's keys; true when taken.
    bool OnDoorTableKey(const QKeyEvent* key);
    void DeleteDoorRow(int row);
    // Lists the checked door nodes again, each with its remembered command.
    void Rebuild();
    void CheckDoorNode(QStandardItem* item, bool check);
    bool IsInDoorList(const QString& id) const;
    PixmapButtonEx* GetNewDeleteButton();
    // The door tree's door nodes, in tree order.
    const std::vector<int>& DoorNodes();
    // Gives the rows in sight that have none their delete buttons.
    void ProvideDeleteButtons();

    Ui::QAlarmDoorEditor* m_pUi;
    KWDXComponent::GroupTreeCtrl* m_pCurTree = nullptr;
    KWDXComponent::GroupTreeCtrl* m_pDoorTree = nullptr;
    KWDXModel::GroupTreeModel* m_pDoorModel = nullptr;
    QModelIndex m_editIndex;
    QStandardItemModel* m_pDoorTableModel = nullptr;
    QStyleTableView* m_pDoorTable = nullptr;
    bool m_bVideoMode = false;
    QMap<QString, AlarmDoorInfo> m_mapDoors;
    // Found when first asked for after a change of the tree's devices.
    std::vector<int> m_doorNodes;
    bool m_bDoorNodesKnown = false;
    // Set while a whole list is announced: the buttons are given once, after.
    bool m_bListing = false;
    // The delete button's looks, cut from the skin's picture once.
    QString m_deleteSprite;
    QPixmap m_deleteLooks[4];
};
