/*
 * Shows and edits the video bindings of split windows as a table, one row per bound window. The
 * model keeps no copy: it works on the map handed to InitData (window number to record), so an
 * edit lands in the caller's data at once, while a parallel list of window numbers gives the row
 * order. The delegate turns list-valued edit data into combo boxes and sends the choice back
 * through setData. The view lays switches and a delete button over the cells, adds missing ones
 * when the model reports its row count, and shares out the column widths. The map must outlive its
 * use here, until Detach or an InitData with another map lets go of it.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <numeric>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "WDXMoudleManager.h"
#include "Groundwork/QChnlModel.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSpinBoxWithTip.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBSwitchButton.h"
#include "KBGui/KBWidgets.h"

namespace {

constexpr int kEmapStream = QAlarmVideoModel::kEmapStream;
constexpr int kMultiPlayStream = QAlarmVideoModel::kMultiPlayStream;
// The limits of the link time in seconds. The tooltip from data() and the spin box of the delegate
// both read them, so the hint and the enforced range agree.
constexpr int kMinSeconds = 5;
constexpr int kMaxSeconds = 43200;
constexpr int kPresets = 128;
constexpr int kDoorUnitType = 6;
// Beside a column's title, over the style's margins; the width of a cell
// holding a switch or the delete button.
constexpr int kTitlePadding = 2;
constexpr int kSwitchCell = 56;

// The name of the device's first unit with that number (and unit type, when
// one is given); empty when none matches.
QString UnitName(const KWDXLogic::tagOrgDevice& device, int number, int unitType) {
    // A unit whose record cannot be read is passed over and the search goes on. A negative
    // unitType accepts a unit of any type; otherwise number and type must both match, since units
    // of different types may share a number.
    for (int64_t unitId : device.setChannelIds) {
        KWDXLogic::tagOrgNode node;
        if (!Alertwright::UnitRecord(unitId, node) || node.nNumber != number) continue;
        if (unitType >= 0 && node.nUnitType != unitType) continue;
        return QString::fromUtf8(node.szName);
    }
    return QString();
}

}  // namespace

// The names serve as display text and also as the key back to the id in StreamTypeID, so their
// translations must differ from one another. They are translated once, when the model is built.
QAlarmVideoModel::QAlarmVideoModel(QObject* parent) : QAbstractTableModel(parent) {
    m_streams = {{kEmapStream, tr("Emap")},
                 {kMultiPlayStream, tr("Multiplay Stream")},
                 {1, QObject::tr("Main Stream")},
                 {2, QObject::tr("Assist Stream1")},
                 {3, QObject::tr("Assist Stream2")}};
}

QAlarmVideoModel::~QAlarmVideoModel() { Detach(); }

// Binds the model to the caller's map, which is neither copied nor owned. A null map is ignored
// and leaves the present binding in place; Detach is the way to unbind. The row count is signalled
// after the reset, because the reset drops the view's cell widgets and the signal makes the view
// build them again.
void QAlarmVideoModel::InitData(QMap<int, AlarmLinkVideoChannelInfo>* map) {
    if (map == nullptr) return;
    beginResetModel();
    m_pMap = map;
    // QMap returns its keys in ascending order, so the rows run by window number. AddRow keeps
    // that order when it inserts.
    m_rows = map->keys();
    endResetModel();
    emit SignalRowCountChanged(m_rows.size());
}

// Empties the table and forgets the map without touching its contents. No row count is signalled.
void QAlarmVideoModel::Detach() {
    beginResetModel();
    m_pMap = nullptr;
    m_rows.clear();
    endResetModel();
}

// Puts a record on a window, replacing the one already there. The old row is removed and a new one
// inserted, rather than the record overwritten, because the view builds widgets just for cells
// that have none: a row left in place would keep the switches of the old record. The record passed
// in must not be a reference to the map's own entry for that window, which is destroyed first.
void QAlarmVideoModel::AddRow(int window, const AlarmLinkVideoChannelInfo& info) {
    if (m_pMap == nullptr) return;
    const int existing = m_rows.indexOf(window);
    if (existing >= 0) removeRows(existing, 1);
    // Finds the sorted place: with windows 0, 2 and 5 in the list, window 3 passes 0 and 2 and
    // goes in at row 2.
    int row = 0;
    while (row < m_rows.size() && m_rows.at(row) < window) ++row;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(row, window);
    m_pMap->insert(window, info);
    endInsertRows();
    emit SignalRowCountChanged(m_rows.size());
}

// Exchanges the bindings of two windows, or moves the binding when just one of them has any. Both
// rows can change place, so the whole model is reset. With windows 0 and 2 bound, swapping 0 and 5
// moves the record of 0 to key 5 and the rows become 2, 5.
void QAlarmVideoModel::SwapWindow(int windowA, int windowB) {
    if (m_pMap == nullptr || windowA == windowB) return;
    beginResetModel();
    const bool hasA = m_pMap->contains(windowA);
    const bool hasB = m_pMap->contains(windowB);
    if (hasA && hasB) {
        // Both keys are known to exist, so the lookups insert nothing and the row list stays
        // valid.
        std::swap((*m_pMap)[windowA], (*m_pMap)[windowB]);
    } else if (hasA) {
        m_pMap->insert(windowB, m_pMap->take(windowA));
    } else if (hasB) {
        m_pMap->insert(windowA, m_pMap->take(windowB));
    }
    if (hasA || hasB) RebuildRows();
    endResetModel();
    // The reset has dropped the cell widgets, so the view needs this signal even though the number
    // of rows is the same.
    emit SignalRowCountChanged(m_rows.size());
}

// Reads the window numbers afresh from the map. It needs a bound map and must run inside a model
// reset, as rows may move without any other notice to the view.
void QAlarmVideoModel::RebuildRows() { m_rows = m_pMap->keys(); }

bool QAlarmVideoModel::RemoveRowByWindowID(int window) {
    if (m_pMap == nullptr || !m_pMap->contains(window)) return false;
    return removeRows(GetRowByWindowID(window), 1, QModelIndex());
}

// Gives -1 when no map is bound or the window has no binding; removeRows refuses that value.
int QAlarmVideoModel::GetRowByWindowID(int window) const {
    return m_pMap == nullptr ? -1 : m_rows.indexOf(window);
}

// Takes the rows out of the list and the map together, so the two stay the same length.
// SignalRowCountChanged is not sent from here: AddRow sends it once when its replacement is
// complete, and after a plain removal the columns keep their widths.
bool QAlarmVideoModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (row < 0 || m_pMap == nullptr || count <= 0 || row >= m_pMap->size()) return false;
    // A count that runs past the end is cut: with 5 rows, asking for 4 from row 3 removes rows 3
    // and 4.
    const int n = std::min(count, m_pMap->size() - row);
    beginRemoveRows(parent, row, row + n - 1);
    // The index stays at row because each takeAt moves the following windows up by one.
    for (int i = 0; i < n; ++i) m_pMap->remove(m_rows.takeAt(row));
    endRemoveRows();
    return true;
}

int QAlarmVideoModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows. The map's size is used here
    // and the list elsewhere, which is why the two must change together.
    return parent.isValid() || m_pMap == nullptr ? 0 : m_pMap->size();
}

int QAlarmVideoModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString QAlarmVideoModel::Title(int section, bool wrapped) {
    // The order of the titles must follow the column numbers. They are only marked for translation
    // here and translated at each call.
    const char* titles[] = {QT_TR_NOOP("Window ID"),   QT_TR_NOOP("Channel Name"),    QT_TR_NOOP("Preset"),
                            QT_TR_NOOP("Stream Type"), QT_TR_NOOP("Auto Open Video"), QT_TR_NOOP("Last Time"),
                            QT_TR_NOOP("Record"),      QT_TR_NOOP("Operation")};
    if (section < 0 || section >= kColumns) return QString();
    const QString title = tr(titles[section]);
    return wrapped ? QCommon::BreakInTwo(title) : title;
}

void QAlarmVideoModel::SetTitlesWrapped(bool wrapped) {
    // FitColumns calls this on each fit, so an unchanged state must not announce new headers.
    if (wrapped == m_bTitlesWrapped) return;
    m_bTitlesWrapped = wrapped;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

QVariant QAlarmVideoModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Title(section, m_bTitlesWrapped);
}

// The one way from a row to its record. It gives null for a row out of range, including the -1 of
// an invalid index. The pointer leads into the caller's map and lasts only until that entry is
// removed.
const AlarmLinkVideoChannelInfo* QAlarmVideoModel::Record(int row) const {
    if (m_pMap == nullptr || row < 0 || row >= m_rows.size()) return nullptr;
    const auto it = m_pMap->constFind(m_rows.at(row));
    return it == m_pMap->constEnd() ? nullptr : &it.value();
}

// Display data is ready text, or the bare flag in the switch columns. Edit data is what an editor
// needs: a list for preset and stream, a number for the duration. User data holds the raw values
// from which the view sets up its switches.
QVariant QAlarmVideoModel::data(const QModelIndex& index, int role) const {
    const AlarmLinkVideoChannelInfo* info = Record(index.row());
    if (info == nullptr || !index.isValid()) return QVariant();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    const int column = index.column();
    if (role == Qt::ToolTipRole && column == kDuration)
        return QStringLiteral("%1").arg(kMinSeconds) + QStringLiteral(" - ") +
               QStringLiteral("%1").arg(kMaxSeconds) + QStringLiteral("S");
    if (role == Qt::DisplayRole) {
        switch (column) {
            case kWindow:
                // Windows count from 0 in the map and from 1 on screen, so window 0 shows as 1.
                // OnBtnClicked takes the 1 off again when it reads this cell.
                return QStringLiteral("%1").arg(m_rows.at(index.row()) + 1);
            case kChannel:
                return IdParser(*info);
            case kPreset:
                return PrePosition(info->preset);
            case kStream:
                return StreamType(info->streamType);
            case kVideo:
                return info->autoOpenVideo;
            case kDuration:
                return QStringLiteral("%1s").arg(info->duration);
            case kRecord:
                return info->record;
            default:
                return QVariant();
        }
    }
    if (role == Qt::EditRole) {
        // Both lists carry the current value as an extra last entry, which setEditorData takes
        // off. An invalid value in place of a list means that the cell cannot be edited, and
        // flags() relies on that.
        if (column == kPreset) return PrePositions(index.row());
        if (column == kStream) return StreamTypes(index.row());
        if (column == kDuration) return info->duration;
        return QVariant();
    }
    if (role == Qt::UserRole) {
        if (column == kStream) return info->streamType;
        if (column == kVideo) return info->autoOpenVideo;
        if (column == kRecord) return info->record;
    }
    return QVariant();
}

// Writes an edit straight into the bound map. Only the edit role is accepted, and a column without
// a case here is refused. Range limits are left to the editors.
bool QAlarmVideoModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || m_pMap == nullptr || Record(index.row()) == nullptr) return false;
    AlarmLinkVideoChannelInfo& info = (*m_pMap)[m_rows.at(index.row())];
    bool ok = false;
    switch (index.column()) {
        case kPreset: {
            // The combo box hands over its text. "12" becomes 12, while the translated "None" is
            // no number and is stored as -1, which PrePosition shows as "None" again.
            const int preset = value.toInt(&ok);
            info.preset = ok ? preset : -1;
            break;
        }
        case kStream:
            info.streamType = StreamTypeID(value.toString());
            break;
        case kVideo:
            info.autoOpenVideo = value.toBool();
            break;
        case kDuration:
            info.duration = value.toInt();
            break;
        case kRecord:
            info.record = value.toBool();
            break;
        default:
            return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags QAlarmVideoModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!Alertwright::IsOneOf(index.column(), {kPreset, kStream, kDuration})) return plain;
    // Whether a cell can be edited follows from its edit data: on an e-map row preset and stream
    // have none, so only the duration stays editable. Selecting and moving through cells thus call
    // StreamTypes often, which should be kept cheap.
    return data(index, Qt::EditRole).isValid() ? plain | Qt::ItemIsEditable : plain;
}

// Builds the text of the channel column from the record's id string: the e-map's name, or the
// device's name with the channel's name after a colon. Whatever cannot be resolved yields a
// translated message instead, so the cell is not left blank.
QVariant QAlarmVideoModel::IdParser(const AlarmLinkVideoChannelInfo& info) {
    qint64 id = -1;
    int channel = -1;
    const bool parsed = QChnlModel::GetIdFromCStr(info.channelId.toUtf8().constData(), id, channel);
    KWDXLogic::IDeviceManager* devices = Alertwright::Devices();
    // This comes before the check of the parse result, so an e-map record is looked up, and fails
    // with its own message, whether or not the parser reported success.
    if (info.streamType == kEmapStream) {
        KWDXLogic::tagOrgEmap emap;
        if (devices == nullptr || devices->GetOrgEmap(id, emap) != 0) return tr("Emap is not valid!");
        return QString::fromStdString(emap.strName);
    }
    if (!parsed) return tr("CameraId is not valid!");
    KWDXLogic::tagOrgDevice device;
    if (devices == nullptr || devices->GetOrgDevice(id, device) != 0) return tr("Device is not valid!");
    const QString name = QString::fromStdString(device.strName);
    const int type = devices->GetDeviceType(id);
    if (type == 1) {
        KWDXLogic::IDevice* object = devices->GetDevice(id);
        if (object == nullptr) return name;
        KWDXLogic::IChannel* video = object->GetChannel(1, channel);
        const QString result =
            video != nullptr ? name + QStringLiteral(": ") + QString::fromUtf8(video->GetName()) : name;
        // The channel was obtained from this device object, so its name is copied into the result
        // before the object is released. The early return above has no object to release.
        object->Release();
        return result;
    }
    // For these device types the number alone is not enough: the unit must also be of the door
    // unit type.
    if (type == 13 || type == 29)
        return name + QStringLiteral(": ") + UnitName(device, channel, kDoorUnitType);
    // For the remaining types, a multi-play record shows the device's name alone, with no unit
    // looked up.
    if (info.streamType != kMultiPlayStream)
        return name + QStringLiteral(": ") + UnitName(device, channel, -1);
    return name;
}

QVariant QAlarmVideoModel::PrePosition(int preset) const {
    return preset < 0 ? QVariant(tr("None")) : QVariant(QStringLiteral("%1").arg(preset));
}

QVariant QAlarmVideoModel::StreamType(int id) const {
    return m_streams.contains(id) ? m_streams.value(id) : QObject::tr("Unknow Stream");
}

// Makes the entries of the preset box and then the current one. For preset 12 the list is "None",
// "1" to "128" and "12", 130 strings, of which 129 remain as choices. A stored 0 or 200 also comes
// last but matches no choice, so the box opens with nothing selected.
QVariant QAlarmVideoModel::PrePositions(int row) const {
    const AlarmLinkVideoChannelInfo* info = Record(row);
    if (info == nullptr || info->streamType == kEmapStream || info->streamType == kMultiPlayStream)
        return QVariant();
    QStringList list = {tr("None")};
    for (int preset = 1; preset <= kPresets; ++preset) list << QString::number(preset);
    list << PrePosition(info->preset).toString();
    return list;
}

// Lists the streams that the device behind the record can be switched to, followed by the current
// one. E-maps, ids that do not parse and device types not named here give no list, which makes the
// cell read-only.
QVariant QAlarmVideoModel::StreamTypes(int row) const {
    const AlarmLinkVideoChannelInfo* info = Record(row);
    if (info == nullptr || info->streamType == kEmapStream) return QVariant();
    qint64 id = -1;
    int channel = -1;
    if (!QChnlModel::GetIdFromCStr(info->channelId.toUtf8().constData(), id, channel)) return QVariant();
    const int type = Alertwright::DeviceType(id);
    QList<int> ids;
    if (Alertwright::IsOneOf(type, {2, 3, 5, 15})) {
        // A multi-play record of these device types keeps its stream: the ids stay empty and the
        // cell cannot be edited.
        if (info->streamType != kMultiPlayStream) ids = {1, 2};
    } else if (Alertwright::IsOneOf(type, {1, 19, 21})) {
        ids = {1, 2};
        KWDXLogic::IDevice* device = Alertwright::Devices()->GetDevice(id);
        if (device != nullptr) {
            auto* ipc = dynamic_cast<KWDXLogic::IDeviceIPC*>(device);
            // The third stream is offered only when the device reports at least two extra streams.
            // A device that is not an IDeviceIPC keeps the two basic ones.
            if (ipc != nullptr && ipc->GetExtraStreamCount() >= 2) ids << 3;
            // GetDevice hands out an object that must be released, whether or not the cast
            // succeeded.
            device->Release();
        }
    }
    if (ids.isEmpty()) return QVariant();
    QStringList list;
    for (int each : ids) list << m_streams.value(each);
    list << StreamType(info->streamType).toString();
    return list;
}

// The way back from a name to its id, used when a combo box choice is stored. An unknown name
// gives -1, which StreamType shows as an unknown stream.
int QAlarmVideoModel::StreamTypeID(const QString& name) const {
    for (auto it = m_streams.cbegin(); it != m_streams.cend(); ++it)
        if (it.value() == name) return it.key();
    return -1;
}

// The parent should be the view itself: sizeHint reads the column widths through it and falls back
// to unwrapped sizes without it.
QAlarmVideoViewDelegate::QAlarmVideoViewDelegate(QObject* parent)
    : Groundwork::QNoFocusItemDelegate(parent) {}

QWidget* QAlarmVideoViewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    if (index.column() == QAlarmVideoModel::kDuration) {
        auto* spin = new QSpinBoxWithTip(parent);
        spin->SetTipText(
            tr("During time should be among %1 and %2 seconds.").arg(kMinSeconds).arg(kMaxSeconds));
        spin->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
        spin->setRange(kMinSeconds, kMaxSeconds);
        spin->setToolTip(index.data(Qt::ToolTipRole).toString());
        spin->setStyleSheet(QStringLiteral("height: 30px;"));
        return spin;
    }
    // The box is created empty; setEditorData fills it from the index.
    if (index.column() == QAlarmVideoModel::kPreset || index.column() == QAlarmVideoModel::kStream)
        return new KBGUI::KBComboBox(parent);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// Fills a combo box from the list of the edit role. An editor that is no combo box, such as the
// duration's spin box, gets its value in the standard way.
void QAlarmVideoViewDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    QStringList list = index.data(Qt::EditRole).toStringList();
    if (combo == nullptr || list.isEmpty()) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // The last entry is the current value and not a choice. It is taken off first, so that the
    // search below finds the value among the real choices or gives -1.
    const QString current = list.takeLast();
    // The view calls this again when the cell's data changes while its editor is open; without
    // clearing, the choices would pile up.
    combo->clear();
    combo->addItems(list);
    combo->setCurrentIndex(list.indexOf(current));
}

void QAlarmVideoViewDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    // Nothing is selected when the stored value is not among the choices. Closing the editor must
    // then leave the record alone; otherwise the missing text would be stored as preset or stream
    // -1.
    if (combo != nullptr && combo->currentIndex() < 0) return;
    QStyledItemDelegate::setModelData(editor, model, index);
}

// Measures the text against the column's present width, so a long name asks for the height of all
// its lines. The height depends on the width, which is why FitColumns asks for a new layout at its
// end.
QSize QAlarmVideoViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto* view = qobject_cast<const QTreeView*>(parent());
    if (view == nullptr) return Groundwork::QNoFocusItemDelegate::sizeHint(option, index);
    // (The style wraps a text only inside a valid rectangle.)
    QStyleOptionViewItem inColumn(option);
    inColumn.rect = QRect(0, 0, view->columnWidth(index.column()), option.fontMetrics.height());
    return Groundwork::QNoFocusItemDelegate::sizeHint(inColumn, index);
}

// Draws a frame around the current cell while the view shows keyboard focus, on editable cells
// only. Selection covers the whole row, so the frame is what tells which cell the arrow keys have
// reached.
void QAlarmVideoViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    Groundwork::QNoFocusItemDelegate::paint(painter, option, index);
    auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || !KBGUI::ShowsKeyboardFocus(view) || index != view->currentIndex() ||
        !(index.flags() & Qt::ItemIsEditable))
        return;
    const QPalette::ColorRole ink =
        option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setPen(QPen(option.palette.color(ink), 2));
    painter->setBrush(Qt::NoBrush);
    // The frame is moved in by one pixel to keep the 2-pixel pen inside the cell: at a width of
    // 100 the side lines are centred on 1 and 99 and cover 0 to 2 and 98 to 100.
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    painter->restore();
}

QAlarmVideoView::QAlarmVideoView(QWidget* parent) : KBGUI::KBTableView(parent) {
    setItemDelegate(new QAlarmVideoViewDelegate(this));
    // A name that its column cannot hold on one line goes on to the next.
    setWordWrap(true);
}

// Cuts the old model's signals first, as its row counts would otherwise go on adding widgets for
// the new model. Rows that already exist get their buttons at once, without waiting for a signal.
void QAlarmVideoView::setModel(QAbstractItemModel* model) {
    if (auto* old = qobject_cast<QAlarmVideoModel*>(this->model())) old->disconnect(this);
    KBGUI::KBTableView::setModel(model);
    if (auto* video = qobject_cast<QAlarmVideoModel*>(model))
        connect(video, &QAlarmVideoModel::SignalRowCountChanged, this,
                &QAlarmVideoView::OnModelRowCountChanged);
    UpdateBtns(model != nullptr ? model->rowCount() : 0);
}

void QAlarmVideoView::OnModelRowCountChanged(int iRowCount) {
    UpdateBtns(iRowCount);
    FitColumns();
}

QWidget* QAlarmVideoView::NewSwitchCell(const char* name, bool on, bool enabled) {
    auto* cell = new QWidget(this);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 7, 0, 0);
    auto* button = new KBGUI::KBSwitchButton(cell);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(36);
    // The state is set before the signal is connected, so setting up a switch cannot reach
    // OnBtnClicked and count as a click.
    button->setToggle(on);
    button->setEnabled(enabled);
    layout->addStretch();
    layout->addWidget(button);
    layout->addStretch();
    connect(button, &KBGUI::KBSwitchButton::toggled, this, &QAlarmVideoView::OnBtnClicked);
    return cell;
}

// Adds the missing widgets of the first count rows. A cell that has its widget is left alone,
// state included, so a record replaced from outside needs a new row, as AddRow makes one.
void QAlarmVideoView::UpdateBtns(int count) {
    QAbstractItemModel* model = this->model();
    if (model == nullptr) return;
    for (int row = 0; row < count; ++row) {
        const QModelIndex operation = model->index(row, QAlarmVideoModel::kOperation);
        if (indexWidget(operation) == nullptr) {
            auto* cell = new QWidget(this);
            auto* layout = new QHBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* button = new QPushButton(cell);
            button->setObjectName(QStringLiteral("btnDel"));
            button->setFixedSize(18, 18);
            // Keeps the Tab key from stopping at the delete button of each row.
            button->setFocusPolicy(Qt::NoFocus);
            layout->addStretch();
            layout->addWidget(button);
            layout->addStretch();
            connect(button, &QPushButton::clicked, this, &QAlarmVideoView::OnBtnClicked);
            setIndexWidget(operation, cell);
        }
        const QModelIndex video = model->index(row, QAlarmVideoModel::kVideo);
        if (indexWidget(video) == nullptr)
            setIndexWidget(video, NewSwitchCell("btnVideo", video.data(Qt::UserRole).toBool(), true));
        const QModelIndex record = model->index(row, QAlarmVideoModel::kRecord);
        if (indexWidget(record) == nullptr) {
            // Multi-play and e-map records cannot be recorded, so their record switch is shown but
            // disabled.
            const int stream = model->index(row, QAlarmVideoModel::kStream).data(Qt::UserRole).toInt();
            setIndexWidget(record, NewSwitchCell("btnRecord", record.data(Qt::UserRole).toBool(),
                                                 stream != kMultiPlayStream && stream != kEmapStream));
        }
        // Runs for old rows too, because the channel's name is part of the button's accessible
        // name.
        NameRowButtons(row);
    }
}

// A reader names a row's buttons by what they do and the row's channel: the
// switches by their column's title, the picture button as deleting.
void QAlarmVideoView::NameRowButtons(int row) {
    QAbstractItemModel* model = this->model();
    const QString channel = model->index(row, QAlarmVideoModel::kChannel).data().toString();
    const auto name = [&](int column, const char* button, const QString& what) {
        QWidget* cell = indexWidget(model->index(row, column));
        QWidget* widget = cell != nullptr ? cell->findChild<QWidget*>(QLatin1String(button)) : nullptr;
        // A row without a channel text gets the bare action as its name, with no trailing comma.
        if (widget != nullptr)
            widget->setAccessibleName(channel.isEmpty() ? what : what + QStringLiteral(", ") + channel);
    };
    name(QAlarmVideoModel::kOperation, "btnDel", tr("Delete"));
    name(QAlarmVideoModel::kVideo, "btnVideo",
         model->headerData(QAlarmVideoModel::kVideo, Qt::Horizontal).toString());
    name(QAlarmVideoModel::kRecord, "btnRecord",
         model->headerData(QAlarmVideoModel::kRecord, Qt::Horizontal).toString());
}

// Keeps at least one of video and record on. Switching on is accepted, and so is switching off
// while the other flag is set in the model. Otherwise the user is notified, the switch is turned
// back on and false tells the caller to store nothing.
bool QAlarmVideoView::AcceptSwitch(QWidget* button, int row, int otherColumn) {
    auto* toggle = qobject_cast<KBGUI::KBSwitchButton*>(button);
    if (toggle == nullptr || toggle->isToggled()) return true;
    if (model()->index(row, otherColumn).data(Qt::UserRole).toBool()) return true;
    theApp.AddNotification(QString(), tr("Video and record can not be both shutdown."), 1);
    toggle->setToggle(true);
    return false;
}

// One slot serves the buttons of all rows. It finds the row by comparing the sender's parent cell
// with the widgets in the table; a row number kept since creation would go wrong as soon as rows
// are inserted or removed above. It depends on sender(), so it must be reached through a signal.
void QAlarmVideoView::OnBtnClicked() {
    auto* button = qobject_cast<QWidget*>(sender());
    QAbstractItemModel* model = this->model();
    if (button == nullptr || model == nullptr) return;
    QWidget* cell = button->parentWidget();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column : {int(QAlarmVideoModel::kOperation), int(QAlarmVideoModel::kVideo),
                           int(QAlarmVideoModel::kRecord)}) {
            const QModelIndex index = model->index(row, column);
            if (indexWidget(index) != cell) continue;
            if (column == QAlarmVideoModel::kOperation) {
                // The receiver may remove the row and with it the widgets, so nothing here touches
                // them after the signal.
                emit SignalDelBtnClicked(row);
                return;
            }
            const int other =
                column == QAlarmVideoModel::kVideo ? QAlarmVideoModel::kRecord : QAlarmVideoModel::kVideo;
            if (!AcceptSwitch(button, row, other)) return;
            const bool on = static_cast<KBGUI::KBSwitchButton*>(button)->isToggled();
            // The flag is stored before the signal below, so its receiver finds the record already
            // switched on.
            model->setData(index, on, Qt::EditRole);
            if (column == QAlarmVideoModel::kRecord && on)
                emit SignalSaveRecord(model->index(row, QAlarmVideoModel::kWindow).data().toInt() - 1);
            return;
        }
    }
}

// Left and Right move along the row's cells that a click edits (the row
// stays chosen); the other keys move as a table's do.
QModelIndex QAlarmVideoView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if ((cursorAction != MoveLeft && cursorAction != MoveRight) || !current.isValid())
        return KBGUI::KBTableView::moveCursor(cursorAction, modifiers);
    // Right means a higher column, except in a right-to-left layout, where both directions are
    // reversed.
    const int step = (cursorAction == MoveRight) != isRightToLeft() ? 1 : -1;
    for (int column = current.column() + step; column >= 0 && column < model()->columnCount();
         column += step) {
        const QModelIndex cell = current.sibling(current.row(), column);
        if (cell.flags() & Qt::ItemIsEditable) return cell;
    }
    // With no editable cell further on, the cursor stays where it is and does not leave the row.
    return current;
}

void QAlarmVideoView::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the row is current and selected before an editor opens on it.
    KBGUI::KBTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || index.model() == nullptr) return;
    // AllEditTriggers opens the editor whatever triggers the view is set to, so a single press is
    // enough.
    if (index.flags() & Qt::ItemIsEditable) edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    emit SignalClicked(index);
}

// Sends the same signal as a press for the cell under the pointer, so a listener can follow the
// pointer across the rows.
void QAlarmVideoView::mouseMoveEvent(QMouseEvent* event) {
    KBGUI::KBTableView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) emit SignalClicked(index);
}

void QAlarmVideoView::resizeEvent(QResizeEvent* event) {
    KBGUI::KBTableView::resizeEvent(event);
    FitColumns();
}

// Shares the width of the viewport among the columns. Each first gets the larger of its title and
// its widest cell; if the sum is too wide, the titles are broken in two and measured again. Spare
// room goes to the channel column, and a shortage is taken from channel and stream. It runs on a
// resize and whenever the model signals its row count.
void QAlarmVideoView::FitColumns() {
    auto* video = qobject_cast<QAlarmVideoModel*>(model());
    if (video == nullptr || header() == nullptr) return;
    const QFontMetrics titles = header()->fontMetrics();
    // A cell's text keeps the style's text margin on either side and a
    // pixel more: with less the view elides it.
    const int pad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
    // What the cells need: the switches and the delete button, and the
    // texts of the rows there are.
    QVector<int> cells(QAlarmVideoModel::kColumns, 0);
    cells[QAlarmVideoModel::kVideo] = cells[QAlarmVideoModel::kRecord] = kSwitchCell;
    cells[QAlarmVideoModel::kOperation] = kSwitchCell;
    // The least a cell needs: its widest word.
    QVector<int> words(QAlarmVideoModel::kColumns, 0);
    for (int row = 0; row < video->rowCount(); ++row) {
        for (int column = 0; column < QAlarmVideoModel::kColumns; ++column) {
            const QString text = video->index(row, column).data().toString();
            cells[column] = std::max(cells[column], fontMetrics().horizontalAdvance(text) + pad);
            for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                words[column] = std::max(words[column], fontMetrics().horizontalAdvance(word) + pad);
        }
    }
    // Each call of widths() overwrites these, so after the last call they belong to the titles
    // actually shown, and the shrinking below respects those.
    QVector<int> titleWidths(QAlarmVideoModel::kColumns, 0);
    auto widths = [&](bool wrapped) {
        QVector<int> result(QAlarmVideoModel::kColumns, 0);
        for (int column = 0; column < QAlarmVideoModel::kColumns; ++column) {
            titleWidths[column] = QCommon::TextWidth(titles, QAlarmVideoModel::Title(column, wrapped)) +
                                  QCommon::HeaderTitleMargins(header(), column) + kTitlePadding;
            result[column] = std::max(titleWidths[column], cells[column]);
        }
        return result;
    };
    const int room = viewport()->width();
    QVector<int> shown = widths(false);
    // The choice is made afresh from the one-line titles each time, so they return to one line
    // once there is room again.
    const bool wrapped = std::accumulate(shown.begin(), shown.end(), 0) > room;
    if (wrapped) shown = widths(true);
    video->SetTitlesWrapped(wrapped);
    // Positive for spare room and negative for a shortage; the loop below works this value towards
    // 0.
    int left = room - std::accumulate(shown.begin(), shown.end(), 0);
    if (left > 0) shown[QAlarmVideoModel::kChannel] += left;
    // Too narrow still (a large font): the names of the channel and of the
    // stream give way, down to their titles' and widest words' widths, and
    // take more lines; every column stays in view.
    for (int column : {int(QAlarmVideoModel::kChannel), int(QAlarmVideoModel::kStream)}) {
        // With 50 pixels missing and a channel column of 200 whose widest word needs 120, 80 could
        // be given: it gives 50 and the stream column keeps its width. Could it give only 30, the
        // stream would be asked for the other 20. With no shortage the result is not positive and
        // the column is skipped.
        const int give = std::min(-left, shown[column] - std::max(titleWidths[column], words[column]));
        if (give <= 0) continue;
        shown[column] -= give;
        left += give;
    }
    for (int column = 0; column < QAlarmVideoModel::kColumns; ++column) setColumnWidth(column, shown[column]);
    // The rows' height follows the lines their names now take.
    scheduleDelayedItemsLayout();
}
