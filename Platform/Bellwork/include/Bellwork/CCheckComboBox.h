// A combo box of tick boxes. Its drop-down stays open while the user ticks
// items, by a click or by Space on the item the keyboard is on; the "all"
// item ticks or unticks every item, an ordinary item only itself, and a
// reader is told each tick as the item's own change. The box shows a text
// of its own rather than a chosen item, once one is set, and a reader reads
// it so.
#pragma once

#include <QComboBox>
#include <QVariant>
#include <QVariantList>

#include "Bellwork_export.h"

class QStandardItemModel;

namespace Bellkit {

class BELLWORK_EXPORT CCheckComboBox : public QComboBox {
    Q_OBJECT
public:
    enum ItemKind { OrdinaryItem = 0, AllItem = 1 };

    explicit CCheckComboBox(QWidget* parent = nullptr);
    ~CCheckComboBox() override;

    void AppendItem(const QString& text, const QVariant& data, int kind = OrdinaryItem, bool checked = false);
    void RemoveAllItem();
    void SetAllCheckState(bool checked);
    // Ticks or unticks the items with these data values.
    void SetCheckedDataStatus(const QVariantList& data, bool checked);
    // The data values of the ticked (of all) items, in item order.
    QVariantList GetAllCheckedData() const;
    QVariantList GetAllData() const;
    // The item with that data value gets the text.
    void ModifyItem(const QString& text, const QVariant& data);
    void SetCurrentText(const QString& text);
    QString CurrentText() const { return m_strText; }
    void SetPopupViewMinimumHeight(int height);
    // Ticks or unticks item row as a click of the user does (and signals,
    // and tells a reader).
    void ClickItem(int row);
    void showPopup() override;

signals:
    // The user ticked or unticked the item with this text.
    void SignalItemClicked(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QStandardItemModel* m_pModel;
    QString m_strText;
    // A press began in the drop-down's list (not the click that opened it).
    bool m_bPressedInList = false;
};

}  // namespace Bellkit
