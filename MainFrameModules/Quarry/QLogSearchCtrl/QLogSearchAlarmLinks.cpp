// The link buttons of an alarm row: its recording, through the record-access
// component and the replay dialog, and its picture, in the picture viewers.
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdio>
#include <list>

#include "WDXMoudleManager.h"
#include "DCM/RecordAccess.h"
#include "Groundwork/QAlarmEventPlayer.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QIvsAtlasDlg.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "KBGui/KBMenu.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"

namespace {

constexpr int kAlarmInputDevice = 16;
constexpr int kDoorStation = 10;
constexpr int kDoorStationCall = 118;
// An event type for which no recording is searched.
constexpr int kDisappear = 2;
// The column whose cells hold a row's link buttons.
constexpr int kOperationColumn = 7;

bool OneOf(int value, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The camera id whose recordings belong to the alarm.
QString RecordCameraId(const Quelt::ADSAlarmInfo& r) {
    // For device 1000001 and channel 3 the usual id is "1000001$1$0$3". Alarm type 205 gives
    // "1000001$1$0$0" whatever the channel, and type 7 the bare "1000001".
    const QString device = QString::fromLatin1(r.szDevId);
    QString id;
    if (r.nAlarmType >= 201 && r.nAlarmType <= 212)
        id = QStringLiteral("%1$1$0$0").arg(device);
    else if (OneOf(r.nAlarmType, {7, 8, 9, 13, 14, 15, 29}))
        id = device;
    else
        id = QStringLiteral("%1$1$0$%2").arg(device).arg(r.nChannel);
    // Comes last because the device type overrules the alarm type: the same device and channel
    // then give "1000001$3$0$3".
    if (r.nDevType == kAlarmInputDevice) id = QStringLiteral("%1$3$0$%2").arg(device).arg(r.nChannel);
    return id;
}

// True picks the alarm viewer, false the face viewer in OnLinkAlarmPicture. Types 200 to 300 and
// 4500 to 4999 fall between the ranges and give false, as do the three exceptions: 327 is true,
// 326 false.
bool UsesAlarmViewer(int type) {
    if ((type >= 100 && type <= 199) || (type >= 5000 && type <= 5199)) return true;
    return type >= 301 && type <= 4499 && !OneOf(type, {326, 579, 2002});
}

}  // namespace

bool QLogSearchMainDlg::LinksAsked(QEvent* event) {
    // A context menu asked for with the mouse does not count, only one from the keyboard.
    if (event->type() == QEvent::ContextMenu)
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad arrives with KeypadModifier set, so that bit is masked out; Shift,
    // Ctrl or Alt with Enter still gives false.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void QLogSearchMainDlg::ShowAlarmRowLinks() {
    const QModelIndex current = m_pAlarmLogTable->currentIndex();
    if (!current.isValid()) return;
    QWidget* cell = m_pAlarmLogTable->indexWidget(m_pAlarmLogProxy->index(current.row(), kOperationColumn));
    if (cell == nullptr) return;
    KBGUI::KBMenu menu(this);
    // The buttons' own clicks: their handlers find the row as for the mouse.
    for (QPushButton* link : cell->findChildren<QPushButton*>())
        menu.addAction(link->toolTip(), link, &QPushButton::click);
    // visualRect answers in viewport coordinates, so the viewport, not the table, has to map the
    // point to the screen.
    const QRect row = m_pAlarmLogTable->visualRect(current);
    menu.exec(m_pAlarmLogTable->viewport()->mapToGlobal(row.bottomLeft()));
}

// The alarm row of the link button that sent the click; false when the page
// holds it no more.
bool QLogSearchMainDlg::SenderAlarmRow(int& row, Quelt::ADSAlarmInfo& alarm) {
    // sender() is only set while a slot runs for a signal, so this has to be called from the click
    // handlers themselves.
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button || !button->parentWidget()) return false;
    QWidget* cell = button->parentWidget();
    // The row is found by position: the middle of the button's cell, in viewport coordinates, is
    // looked up in the table. The result is a proxy row, valid for the order shown now, and the
    // key in column 0 leads from it to the record.
    const QPoint at =
        cell->mapTo(m_pAlarmLogTable->viewport(), QPoint(cell->width() / 2, cell->height() / 2));
    row = m_pAlarmLogTable->indexAt(at).row();
    if (row < 0) return false;
    const int key = m_pAlarmLogProxy->index(row, 0).data(Qt::UserRole).toInt();
    if (!m_mapAlarmLog.contains(key)) return false;
    // A copy, so the handlers keep their record while a menu or dialog runs its event loop, even
    // if the map changes meanwhile.
    alarm = m_mapAlarmLog.value(key);
    return true;
}

void QLogSearchMainDlg::OnLinkAlarmRecord() {
    int row = -1;
    Quelt::ADSAlarmInfo r;
    if (!SenderAlarmRow(row, r)) return;
    auto* records = static_cast<DCM::IRecordAccessComponent*>(theApp.pRecordAccessComponent);
    if (!records) return;
    QString cameraId = RecordCameraId(r);
    std::list<DCM::RecordInfo> found;
    // For a disappear event the list stays empty, which leads straight to the replay without a
    // recording.
    if (r.nEventType != kDisappear) {
        int64_t time = r.nAlarmTime;
        // The device's GetDeviceUTCTime value is taken off the search time, except for door
        // station alarms other than a call. Only the search uses the shifted time; the player gets
        // r.nAlarmTime unchanged.
        if (!(r.nDevType == kDoorStation && r.nAlarmType != kDoorStationCall))
            time -= QCommon::GetDeviceUTCTime(QCommon::StringToNumber<long long>(r.szDevId));
        records->QueryAlarmRecord(time, r.nAlarmType, cameraId.toLatin1().constData(), &found);
        // These types get a second search with channel -1, as in "1000001$1$0$-1". cameraId keeps
        // that form, so the replay opens with it if this search finds nothing either.
        if (found.empty() && OneOf(r.nAlarmType, {25, 26, 27})) {
            cameraId = QStringLiteral("%1$1$0$%2").arg(QString::fromLatin1(r.szDevId)).arg(-1);
            records->QueryAlarmRecord(time, r.nAlarmType, cameraId.toLatin1().constData(), &found);
        }
    }
    const QDateTime alarmTime = QDateTime::fromSecsSinceEpoch(r.nAlarmTime);
    if (found.empty()) {
        PlayAlarmRecord(cameraId, QString(), alarmTime);
        return;
    }
    // The menu appears even for a single recording; closing it without a choice plays nothing.
    KBGUI::KBMenu menu(this);
    for (const DCM::RecordInfo& record : found) {
        const QString label = QString::fromLatin1(record.labelHead) + QStringLiteral(" / ") +
                              QString::fromLatin1(record.labelTail);
        const QString path = QString::fromUtf8(record.filePathHead) + QString::fromUtf8(record.filePathTail);
        const QFontMetrics metrics(menu.font());
        const QString shown = metrics.horizontalAdvance(label) >= menu.width()
                                  ? metrics.elidedText(label, Qt::ElideRight, menu.width())
                                  : label;
        QAction* action = menu.addAction(shown);
        // The action carries all the player needs. The full label is kept here because the
        // action's own text may be cut with an ellipsis.
        action->setProperty("strName", label);
        action->setProperty("strFilePath", path);
        action->setProperty("strCameraId", QString::fromLatin1(record.cameraId));
        action->setProperty("iTime", static_cast<qint64>(r.nAlarmTime));
        menu.setToolTip(label);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen) return;
    const QString name = chosen->property("strName").toString();
    const QString path = chosen->property("strFilePath").toString();
    const QString camera = chosen->property("strCameraId").toString();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(chosen->property("iTime").toLongLong());
    QAlarmEventPlayer player(this);
    player.InitConfig(camera, path, time, name);
    player.exec();
}

// No recording: the replay opens at the alarm's time under the device's name.
void QLogSearchMainDlg::PlayAlarmRecord(const QString& cameraId, const QString& path, const QDateTime& time) {
    long long deviceId = 0;
    // Only the leading number is stored; the starred fields are read and dropped. A bare device id
    // without "$" parts still fills deviceId, and a text with no leading number leaves it 0.
    std::sscanf(cameraId.toLatin1().constData(), "%lld$%*d$%*d$%*d", &deviceId);
    KWDXLogic::IDevice* device = theApp.pDeviceManager ? theApp.pDeviceManager->GetDevice(deviceId) : nullptr;
    const QString name = device && device->GetName() ? QString::fromUtf8(device->GetName()) : QString();
    QAlarmEventPlayer player(this);
    player.InitConfig(cameraId, path, time, name);
    player.exec();
    // The device is released on this single way out, after the dialog has closed; an early return
    // added above would have to release it too.
    if (device) device->Release();
}

void QLogSearchMainDlg::OnLinkAlarmPicture() {
    int row = -1;
    Quelt::ADSAlarmInfo r;
    if (!SenderAlarmRow(row, r)) return;
    // The names are taken from the table's cells as shown, through the proxy row. The byte arrays
    // stay in variables because AddAlarm receives pointers into them.
    const QByteArray deviceName = m_pAlarmLogProxy->index(row, 4).data().toString().toUtf8();
    const QByteArray channelName = m_pAlarmLogProxy->index(row, 5).data().toString().toUtf8();
    if (!QFile::exists(QFile::decodeName(r.szPicPath))) {
        theApp.AddNotification(QStringLiteral("Tip"), tr("Alarm event captrue is not found."), 1);
        return;
    }
    QIvsAtlasDlg* viewer = nullptr;
    if (UsesAlarmViewer(r.nAlarmType)) {
        // The previous viewer of this kind is destroyed and a new one made for each click, so at
        // most one of each kind is held. The other kind is left alone, and show() does not block,
        // so both can be open at once.
        delete m_pIvsAlarmAtlasDlg;
        m_pIvsAlarmAtlasDlg = new QIvsAlarmAtlasDlg(2, this);
        viewer = m_pIvsAlarmAtlasDlg;
    } else {
        delete m_pIvsFaceAtlasDlg;
        m_pIvsFaceAtlasDlg = new QIvsFaceAtlasDlg(2, this);
        viewer = m_pIvsFaceAtlasDlg;
    }
    viewer->InitDialog();
    viewer->show();
    viewer->AddAlarm("", r.nAlarmType, static_cast<unsigned long long>(r.nAlarmTime), deviceName.constData(),
                     channelName.constData(), r.szPicText, r.szPicPath);
}
