// The linked-channel table's model and delegate: rows kept in window order
// over the tab's window map (checked by Qt's model tester), the names of
// bindings, the edit lists, and a preset the list lacks.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QStyleOptionViewItem>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"
#include "AlertwrightFixture.h"

namespace AlertwrightTesting {
namespace {

using Windows = QMap<int, AlarmLinkVideoChannelInfo>;

// Builds a binding from the three fields the tests care about and leaves the rest at their
// defaults. A preset of -1 stands for none.
AlarmLinkVideoChannelInfo Bound(const char* id, int stream = 2, int preset = -1) {
    AlarmLinkVideoChannelInfo info;
    info.channelId = id;
    info.streamType = stream;
    info.preset = preset;
    return info;
}

// Reads the cells through index and data as a view would, so the texts are those on display.
QStringList Column(const QAlarmVideoModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data().toString();
    return texts;
}

TEST_F(EditorTest, TheTableKeepsOneRowPerBoundWindowInWindowOrder) {
    // Declared before the model, which keeps a pointer to it, so the map is destroyed after the
    // model.
    Windows windows;
    QAlarmVideoModel model;
    // Attached before any data arrives, so each later change of rows is watched. A broken model
    // rule aborts the run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.InitData(&windows);
    // Windows are added as 4, 1, 9 and count from 0, while the first column shows them from 1:
    // hence "2", "5", "10".
    model.AddRow(4, Bound("1$1$1$0"));
    model.AddRow(1, Bound("1$1$1$1"));
    model.AddRow(9, Bound("6$1$0$0"));
    EXPECT_EQ(Column(model, 0), QStringList({"2", "5", "10"}));
    // Window 4 is already bound, so its binding is replaced in place and no row is added.
    model.AddRow(4, Bound("7$1$1$1"));
    EXPECT_EQ(Column(model, 0), QStringList({"2", "5", "10"}));
    EXPECT_EQ(windows.value(4).channelId, "7$1$1$1");
    model.SwapWindow(2, 7);  // neither bound
    EXPECT_EQ(windows.keys(), QList<int>({1, 4, 9}));
    model.SwapWindow(1, 7);  // only 1 bound: it moves
    EXPECT_EQ(windows.keys(), QList<int>({4, 7, 9}));
    EXPECT_EQ(windows.value(7).channelId, "1$1$1$1");
    model.SwapWindow(4, 9);  // both bound: they change places
    EXPECT_EQ(windows.value(4).channelId, "6$1$0$0");
    EXPECT_EQ(windows.value(9).channelId, "7$1$1$1");
    EXPECT_EQ(Column(model, 0), QStringList({"5", "8", "10"}));
    // A start row outside the table or a count of zero removes nothing and says so with false.
    EXPECT_FALSE(model.removeRows(model.rowCount(), 1));
    EXPECT_FALSE(model.removeRows(-1, 1));
    EXPECT_FALSE(model.removeRows(0, 0));
    // The count is cut to the rows that exist: of three rows, those from row 1 on go, and window 4
    // in row 0 stays.
    EXPECT_TRUE(model.removeRows(1, 10));
    EXPECT_EQ(windows.keys(), QList<int>({4}));
    EXPECT_TRUE(model.RemoveRowByWindowID(4));
    // The argument is a window number and not a row, and a window without a binding gives false.
    EXPECT_FALSE(model.RemoveRowByWindowID(4));
    EXPECT_EQ(model.GetRowByWindowID(4), -1);
    model.Detach();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(EditorTest, BindingsAreNamedByTheirDeviceAndUnit) {
    // Stream -2 is answered before the device is looked at. The last part of the id counts from 0
    // while names count from 1, so "1$1$1$1" is Camera 2. A unit the device lacks, as in
    // "6$1$0$5", or stream 0 leaves just the device name.
    const struct {
        AlarmLinkVideoChannelInfo info;
        const char* name;
    } cases[] = {
        {Bound("77$1$0$0", -2), "Emap is not valid!"},
        {Bound("x$1$0$0"), "CameraId is not valid!"},
        {Bound("999$1$0$0"), "Device is not valid!"},
        {Bound("6$1$0$0"), "Camera-6: Camera-6"},
        {Bound("6$1$0$5"), "Camera-6"},
        {Bound("2$1$6$1"), "Access-1: Door 2"},
        {Bound("1$1$1$1"), "Recorder-1: Camera 2"},
        {Bound("1$1$0$0", 0), "Recorder-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QAlarmVideoModel::IdParser(c.info).toString(), c.name) << c.info.channelId.toStdString();
}

TEST_F(EditorTest, PresetAndStreamListsFollowTheBinding) {
    Windows windows = {{0, Bound("1$1$1$1", 2, 3)}, {1, Bound("1$1$0$0", 0)}, {2, Bound("77$1$0$0", -2)}};
    QAlarmVideoModel model;
    model.InitData(&windows);
    const QStringList presets = model.index(0, QAlarmVideoModel::kPreset).data(Qt::EditRole).toStringList();
    // The edit list ends with the text of the current value after the choices. That makes "None",
    // 128 presets and the current "3", and explains why the stream list names Assist Stream1
    // twice.
    ASSERT_EQ(presets.size(), 130);
    EXPECT_EQ(presets.first(), "None");
    EXPECT_EQ(presets.last(), "3");
    EXPECT_EQ(model.index(0, QAlarmVideoModel::kStream).data(Qt::EditRole).toStringList(),
              QStringList({"Main Stream", "Assist Stream1", "Assist Stream1"}));
    // Neither of these bindings, one with stream 0 and one with stream -2, has a preset or a
    // stream to choose. The duration stays editable.
    for (int row : {1, 2}) {
        EXPECT_FALSE(model.flags(model.index(row, QAlarmVideoModel::kPreset)) & Qt::ItemIsEditable) << row;
        EXPECT_FALSE(model.flags(model.index(row, QAlarmVideoModel::kStream)) & Qt::ItemIsEditable) << row;
    }
    EXPECT_TRUE(model.flags(model.index(2, QAlarmVideoModel::kDuration)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.index(0, QAlarmVideoModel::kDuration).data(Qt::ToolTipRole).toString(), "5 - 43200S");
}

// A preset the list lacks opens with no selection; closing the editor keeps
// it, choosing "None" stores -1.
TEST_F(EditorTest, APresetTheListLacksSurvivesOpeningAndClosingItsEditor) {
    Windows windows = {{0, Bound("1$1$1$1", 2, 200)}};
    QAlarmVideoModel model;
    model.InitData(&windows);
    QAlarmVideoViewDelegate delegate;
    QWidget parent;
    const QModelIndex cell = model.index(0, QAlarmVideoModel::kPreset);
    EXPECT_EQ(cell.data().toString(), "200");
    // Owned here although it has a parent: declared after the parent, it is deleted first and
    // leaves the parent's list by itself.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    delegate.setEditorData(combo, cell);
    EXPECT_EQ(combo->currentIndex(), -1);
    // With nothing selected there is nothing to store. Writing the index regardless would lose
    // preset 200.
    delegate.setModelData(combo, &model, cell);
    EXPECT_EQ(windows.value(0).preset, 200);
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, cell);
    EXPECT_EQ(windows.value(0).preset, -1);
    // The stream cell the same way: a value its list holds is selected.
    const QModelIndex stream = model.index(0, QAlarmVideoModel::kStream);
    std::unique_ptr<QWidget> streamEditor(delegate.createEditor(&parent, QStyleOptionViewItem(), stream));
    auto* streams = qobject_cast<QComboBox*>(streamEditor.get());
    delegate.setEditorData(streams, stream);
    EXPECT_EQ(streams->currentText(), "Assist Stream1");
    // Streams are stored from 1, so index 0, Main Stream, becomes 1, just as 2 was shown as the
    // second entry.
    streams->setCurrentIndex(0);
    delegate.setModelData(streams, &model, stream);
    EXPECT_EQ(windows.value(0).streamType, 1);
}

}  // namespace
}  // namespace AlertwrightTesting
