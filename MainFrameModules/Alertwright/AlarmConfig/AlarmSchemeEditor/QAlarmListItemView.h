// The list behind one alarm category of the scheme editor: a scrolling
// column of alarm types of which one is selected, each with an on-marker;
// the channel list also carries a collapsible sub-list of IVS types.
//
// The keyboard reaches the list at one item, as a list view's current row:
// the selected type's, or the one the keys last moved to. Up, Down, Home,
// End, Page Up and Page Down move the focus among the shown items and
// select the type moved to, as a click does (a reader follows the focus);
// on the IVS header, Space or Right and Left open and close the sub-list.
// The other items take no focus, so Tab passes the list in one step.
#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QAlarmListItem;

namespace Ui {
class QAlarmListItemView;
}

class QAlarmListItemView : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmListItemView(QWidget* parent = nullptr);
    ~QAlarmListItemView() override;

    // Shows the item that already shows this name (whatever its type), or
    // appends a new one; the first item of an empty list becomes selected.
    void AddItem(const QString& name, int type);
    // Appends an IVS sub-item.
    void AddSubItem(const QString& name, int type);
    // Hides the first item of the type; a selected one first hands the
    // selection to the list's first item (which announces it).
    void RemoveItem(int type);
    void SetItemOn(int type, bool on);
    void SetItemOn(const QString& name, bool on);
    // The selected item's type; -1 without one.
    int GetCurrentAlarmType() const;
    void SetSubWndEnable(bool enable);
    void SetIVSAlarmText(const QString& text);
    // When the selected item is hidden, the first shown item becomes the
    // selected one, without announcing it.
    void CheckFirstShownItem();

    // The item of a type (null when there is none); for the editor and tests.
    QAlarmListItem* Item(int type) const;

signals:
    void SignalCurrentItemChanged(QString text, int type);

public slots:
    void OnSubControllClicked();
    void OnGroupBtnClicked(QAbstractButton* button);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAlarmListItem* NewItem(const QString& name, int type);
    void AppendItem(QWidget* column, QAlarmListItem* item);
    // The items shown, top to bottom: the types, the IVS header and, while
    // it is open, its types.
    QList<QAlarmListItem*> ShownItems() const;
    // The item that holds the list's place in the Tab order: the one with
    // the focus, else the selected type where it shows, else the first.
    void UpdateKeyItem();
    void SetKeyItem(QAlarmListItem* item);
    // The item a moving key leads to from the one with the focus; null
    // for a key that moves nothing.
    QAlarmListItem* ItemAfterKey(QAlarmListItem* from, int key) const;
    void MoveTo(QAlarmListItem* item);

    Ui::QAlarmListItemView* m_pUi;
    QButtonGroup* m_group;
    QAlarmListItem* m_pKeyItem = nullptr;
};
