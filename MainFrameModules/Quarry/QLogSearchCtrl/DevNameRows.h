// The rows of the device filter's popup, without a widget per row: a site
// has tens of thousands of devices, and the popup shows a few of them at a
// time. The model holds each row's name and tick; the view draws the rows
// it shows through one row widget (QTypeLabel) that serves as a stamp, so a
// row looks as a QTypeLabel row does in every skin; the delegate turns a
// click on a row, or Space on the current one, into the tick the row widget
// would have made.
#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

#include <vector>

class QTypeLabel;

class DevNameRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,  // the name a check row shows
        CheckedRole,
        ItemNumRole,  // the row number its clicks report
        CheckRowRole  // true for a row with a check box
    };

    // Check rows are as wide as box and one row high.
    explicit DevNameRowModel(QWidget* box);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Plain rows: a text and no check box, as the box's own insertItem makes.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void AppendCheckRow(const QString& name, int itemNum, bool checked);
    // Check rows appended between the two reach the views as one insertion.
    void BeginBatch();
    void EndBatch();

    bool IsCheckRow(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    // Every check row.
    void SetAllChecked(bool checked);
    // Checked check rows among rows first to end - 1.
    int CheckedCount(int first, int end) const;
    QString Name(int row) const;
    int ItemNum(int row) const;
    // The row's name as cut(name) shows it at that width, worked out once
    // per row and width: a text of many chosen names is composed at every
    // click.
    template <typename Cut>
    QString ShownName(int row, int width, const Cut& cut) {
        if (!Valid(row)) return QString();
        Row& r = m_rows[static_cast<size_t>(row)];
        if (r.shownWidth != width) {
            r.shown = cut(r.name);
            r.shownWidth = width;
        }
        return r.shown;
    }
    // What ShownName worked out, kept for rows made anew: a row of the same
    // number and name takes it over.
    struct KeptName {
        int row;
        QString name;
        QString shown;
        int width;
    };
    std::vector<KeptName> KeepShownNames() const;
    void ReuseShownNames(const std::vector<KeptName>& kept);

private:
    struct Row {
        QString name;
        QString display;  // the item text, empty on check rows
        QString shown;    // see ShownName
        int shownWidth = -1;
        int itemNum = -1;
        bool checkRow = false;
        bool checked = false;
    };
    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }

    QWidget* m_pBox;
    std::vector<Row> m_rows;
    std::vector<Row> m_pending;
    bool m_bBatch = false;
};

// The popup's list: no focus, no focus frame, rows of one height.
class DevNameListView : public QListView {
    Q_OBJECT
public:
    explicit DevNameListView(QWidget* parent = nullptr);

    // Only after the combo box made it its view: the box's filter of the
    // view's mouse events has to come before this one.
    void KeepHoverOff();
    // The options the view draws the row with.
    QStyleOptionViewItem RowOption(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A second press ticks again, as the first did.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class DevNameRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    // base, the list's own delegate, draws a row's ground (the current
    // row's highlight) as it did under the row widgets, and places the row
    // widget; the stamp is made in the view.
    DevNameRowDelegate(QAbstractItemView* view, QAbstractItemDelegate* base, QWidget* box);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The width a row's text is cut to: the box's less 32 pixels.
    int TextWidth() const;
    // The name as a row shows it: cut at the right to TextWidth.
    QString ShownText(const QString& name) const;
    // Where the row's check box is (option as the view gives it).
    QRect CheckBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    // A click ticked or unticked the row of that number.
    void clicked(int nItemNum, bool bChecked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the row widget would be.
    QRect RowWidgetRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void Toggle(QAbstractItemModel* model, const QModelIndex& index);

    QPointer<QAbstractItemDelegate> m_pBase;
    QWidget* m_pBox;
    QTypeLabel* m_pStamp;
    // The row whose check box the left button went down on.
    QPersistentModelIndex m_pressed;
};
