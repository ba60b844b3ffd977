// The device filter of the alarm log: an "All" row and one check row per
// device, and a read-only edit that shows the chosen devices as one text.
// m_vecSelectDev is the remembered selection the search reads. A site may
// have tens of thousands of devices: the rows are a model's, drawn by the
// popup's list as it shows them (DevNameRows.h), never a widget each.
#pragma once

#include <QRect>
#include <QString>

#include <vector>

#include "Groundwork/QSkinCombox.h"

class QComBoxLineEdit;
class DevNameListView;
class DevNameRowDelegate;
class DevNameRowModel;

class QDevNameComboBox : public QSkinCombox {
    Q_OBJECT
public:
    struct ItemInfo {
        QString strDevName;
        long long nDevId = -1;  // -1 for the "All" entry
    };

    explicit QDevNameComboBox(QWidget* parent = nullptr);
    ~QDevNameComboBox() override;

    // Only the "All" entry is left.
    void Clear();
    // The rows inserted between the two reach the popup's list at once.
    void BeginInsert();
    void EndInsert();
    // None chosen, the entries kept: as Clear and the same entries again.
    void ClearChoice();
    void InsertItem(int row, QString name, long long devId);
    void AddItem(QString name, int row, bool checked);
    void OnSetEditContent();
    void AddDevNameItem(QString name, long long devId);
    void RemoveDevNameItem(long long devId);
    void ModifyDevNameItem(QString name, long long devId);
    QString GetSelectDev();
    QString ToolTipWrap(QString& text, int width);

    // The tick of a popup row.
    bool IsRowChecked(int row) const;
    // Where the row's check box is in the popup list's viewport.
    QRect RowCheckBoxRect(int row) const;

    void showPopup() override;
    void hidePopup() override;

    std::vector<ItemInfo> m_vecSelectDev;
    std::vector<ItemInfo> m_vecAllDev;
    int m_nSelectCount = 0;

public slots:
    void OnChecked(int nItemNum, bool bChecked);
    void OnClickedEdit();

protected:
    void OnBeginOper();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The popup's list (a list view over m_pRows).
    DevNameListView* m_pListWidget = nullptr;
    DevNameRowModel* m_pRows = nullptr;
    DevNameRowDelegate* m_pRowDelegate = nullptr;
    bool m_bRebuilding = false;
    bool m_bShowPopupNext = true;
    QComBoxLineEdit* m_pLineEdit = nullptr;
};
