// The linked-channel table under the split windows of the "Link Video" tab:
// one row per bound window. The model writes every edit straight into the
// window map of the tab's working copy, so the copy always equals the table.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QVariant>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork/QNoFocusItemDelegate.h"
#include "KBGui/KBTableView.h"

class QAlarmVideoModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kWindow, kChannel, kPreset, kStream, kVideo, kDuration, kRecord, kOperation, kColumns };
    // Stream types of a binding that are no camera stream.
    static constexpr int kEmapStream = -2;
    static constexpr int kMultiPlayStream = 0;

    explicit QAlarmVideoModel(QObject* parent = nullptr);
    ~QAlarmVideoModel() override;

    // Binds the model to the map (not owned); a null map changes nothing.
    void InitData(QMap<int, AlarmLinkVideoChannelInfo>* map);
    void Detach();
    // Binds info to the window, replacing its earlier binding.
    void AddRow(int window, const AlarmLinkVideoChannelInfo& info);
    // Exchanges the bindings of two windows, or moves the one there is.
    void SwapWindow(int windowA, int windowB);
    bool RemoveRowByWindowID(int window);
    // -1 when unbound or the window has no row.
    int GetRowByWindowID(int window) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Titles of more than one word on two lines, broken at the blank
    // nearest their middle, for a table too narrow for them on one.
    void SetTitlesWrapped(bool wrapped);
    // A column's title, on one line or broken at its middle blank.
    static QString Title(int section, bool wrapped);
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The display name of a binding, or the reason it has none.
    static QVariant IdParser(const AlarmLinkVideoChannelInfo& info);
    QVariant PrePosition(int preset) const;
    QVariant StreamType(int id) const;
    // The choices of the row's cell followed by the current value.
    QVariant PrePositions(int row) const;
    QVariant StreamTypes(int row) const;
    // The first id whose name is name; -1 when none.
    int StreamTypeID(const QString& name) const;

signals:
    void SignalRowCountChanged(int count);

private:
    const AlarmLinkVideoChannelInfo* Record(int row) const;
    void RebuildRows();

    QMap<int, AlarmLinkVideoChannelInfo>* m_pMap = nullptr;
    QList<int> m_rows;
    QMap<int, QString> m_streams;
    bool m_bTitlesWrapped = false;
};

// Edits the preset, stream type and duration cells in place.
class QAlarmVideoViewDelegate : public Groundwork::QNoFocusItemDelegate {
    Q_OBJECT
public:
    explicit QAlarmVideoViewDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // A combo box with no selection commits nothing: the cell keeps a value
    // its list lacks (a preset of 200, say) when its editor merely closes.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // A cell of the view this delegate belongs to is as high as its text
    // needs at its column's width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row is chosen whole; the cell the keys are on (which F2 edits) is
    // framed while the view has the keyboard.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The table view: a delete button and the video and record switches in each
// row; editable cells open their editor on a press, or on F2 where Left and
// Right moved the keyboard to them.
class QAlarmVideoView : public KBGUI::KBTableView {
    Q_OBJECT
public:
    explicit QAlarmVideoView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

public slots:
    void OnModelRowCountChanged(int iRowCount);
    void OnBtnClicked();

signals:
    void SignalDelBtnClicked(int row);
    void SignalClicked(QModelIndex index);
    // The record switch of that window (from 0) is on after a click.
    void SignalSaveRecord(int iWndId);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The columns share the view's width: each as wide as its title and
    // cells need (the titles on two lines when one line is too wide for the
    // view), the channel's column taking what is left, or the channel's and
    // the stream's giving way when even then the view is too narrow.
    void FitColumns();
    void UpdateBtns(int count);
    void NameRowButtons(int row);
    QWidget* NewSwitchCell(const char* name, bool on, bool enabled);
    // Refuses switching off the last of video and record: the switch goes
    // back on. false when refused.
    bool AcceptSwitch(QWidget* button, int row, int otherColumn);
};
