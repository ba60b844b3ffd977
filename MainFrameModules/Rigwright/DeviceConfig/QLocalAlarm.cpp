/*
 * Lets the user view and edit the alarm input settings of one device in a sliding panel and copy
 * them to other inputs. Requests are asynchronous: a record is sent, and its reply comes back
 * through DealCBMessage as a signal and is matched by the record's address. m_pAlarmConfig is the
 * input on show, m_pTargetConfig the input being copied to, and this class releases both. A save
 * writes the shown input first, then reads and writes one further input at a time from
 * m_listSaveChannels until it is empty, a request fails or a stop is asked for.
 */
#include "DeviceConfig/QLocalAlarm.h"

#include <QLayout>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DevCfgFloatPanel.h"
#include "DeviceConfig/Schedule/QDefendTimesDlg.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBSingleton.h"
#include "KBGui/KBSkin.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltMessages.h"
#include "Keystone/QueltSdk.h"
#include "ui_QLocalAlarm.h"

namespace DCM {

namespace {

constexpr int kPanelWidth = 600;
constexpr int kWaitSeconds = 20;
constexpr int kUnauthorized = 0x11010029;
constexpr int kUnitAlarmInput = 3;
constexpr int kUnitAlarmOutput = 4;
constexpr int kUnitDoor = 6;
// Input indexes start at 0, so -1 cannot clash with one. It is also a combo box's index when
// nothing is selected.
constexpr int kAllId = -1;
constexpr int kMinDelay = 1;
constexpr int kMaxDelay = 300;
constexpr int kActionOpen = 3;
constexpr int kActionClose = 4;
// Always the "theme1" pictures, whatever the current skin.
const char* const kSkinFolder = "./Skin/theme1";

KWDXLogic::IDeviceManager* Devices() { return theApp.pDeviceManager; }

// With no device manager the count is 0, which callers treat as a device without such channels.
int ChannelCount(int64_t deviceId, int unitType) {
    return Devices() != nullptr ? Devices()->GetChannelCount(deviceId, unitType) : 0;
}

// Copies a count-long SDK array within both counts.
void CopyWords(const int32_t* from, int fromCount, int32_t* to, int toCount) {
    if (from == nullptr || to == nullptr) return;
    // With 8 words on one side and room for 4 on the other, 4 are copied; a negative count copies
    // none.
    std::copy(from, from + std::max(0, std::min(fromCount, toCount)), to);
}

}  // namespace

QLocalAlarm::QLocalAlarm(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::QLocalAlarm),
      m_pDevConfigEx(nullptr),
      m_pAlarmConfig(nullptr),
      m_bCanRequest(true),
      m_bCloseAfterSave(false),
      m_pWaiting(nullptr),
      m_bStopRequested(false),
      m_pFloatDlg(nullptr),
      m_pBackground(nullptr),
      m_nCloseAction(-1),
      m_nDeviceId(0),
      m_pTargetConfig(nullptr) {
    // This widget stays hidden: InitCtrl puts the controls into the panel's central widget, which
    // is why the panel must be created before InitCtrl runs.
    hide();
    m_pFloatDlg = Rigwright::DevCfgPanel::Create(parent, kPanelWidth, m_pBackground);
    m_pDevConfigEx = static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
    InitCtrl();
    connect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(OnBtnCancelClicked()));
    connect(ui->btnApply, SIGNAL(clicked()), this, SLOT(OnBtnApplyClicked()));
    connect(ui->btnOK, SIGNAL(clicked()), this, SLOT(OnBtnOKClicked()));
    connect(this, SIGNAL(sgnGetInfo(int, int, Quelt::DevConfigEx_Base*)), this,
            SLOT(OnGetInfo(int, int, Quelt::DevConfigEx_Base*)));
    connect(this, SIGNAL(sgnSetInfo(int, int, Quelt::DevConfigEx_Base*)), this,
            SLOT(OnSetInfo(int, int, Quelt::DevConfigEx_Base*)));
    m_pWaiting = new WaitingWidget_DevCfgCtrl(parent);
    m_pWaiting->SetPressESCToCancel(false);
    connect(m_pWaiting, SIGNAL(sgnReadyToStopWaiting()), this, SLOT(OnReadyToStopWaiting()));
}

// The records come from the SDK's factory and are given back with Release(), not delete. ui holds
// just pointers to the controls, so deleting it last does not touch them.
QLocalAlarm::~QLocalAlarm() {
    if (m_pAlarmConfig != nullptr) m_pAlarmConfig->Release();
    if (m_pTargetConfig != nullptr) m_pTargetConfig->Release();
    delete m_pWaiting;
    delete m_pFloatDlg;
    delete ui;
}

void QLocalAlarm::InitCtrl() {
    ui->setupUi(m_pFloatDlg->GetCentralWidget());
    setObjectName(QStringLiteral("QLocalAlarm"));
    // The controls sit outside this widget and would not inherit its style sheet, so the sheet is
    // handed to the panel.
    m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    m_pFloatDlg->SetTitle(tr("External Alarm"));
    connect(m_pFloatDlg, SIGNAL(SignalAnimationFinished()), this, SLOT(OnAnimationFinished()));
    connect(m_pFloatDlg, SIGNAL(SignalBtnCloseClicked()), this, SLOT(OnBtnCancelClicked()));

    const QString folder = QString::fromLatin1(kSkinFolder);
    ui->cbxOtherChannel->SetCmbTextImg(folder + "/common/cmb_text.png");
    ui->cbxOtherChannel->SetCmbBtnImgFromDivPix(folder + "/DropDownNormal.png", folder + "/DropDownHover.png",
                                                folder + "/DropDownPress.png",
                                                folder + "/DropDownDisable.png");
    const QString lineStyle = KBGUI::GetSkinVersion().contains(QLatin1String("White"))
                                  ? QStringLiteral("background-color:#ffffff; border-top:1px solid #cccccc;")
                                  : QStringLiteral("background-color:#2e3236; border-top:1px solid #232629;");
    for (QWidget* line : {ui->line_2, ui->line_3, ui->line_4}) line->setStyleSheet(lineStyle);

    // The pattern lets digits or an empty text through, and the length limit of 3 keeps the number
    // at 999 or less, so toInt() cannot overflow. The real range is tested in CheckDataValid.
    ui->lineEditOutputDelay->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9]*$")), ui->lineEditOutputDelay));
    ui->lineEditOutputDelay->setMaxLength(3);
    ui->cbxDeviceType->clear();
    ui->cbxDeviceType->addItem(tr("Always Close"), 0);
    ui->cbxDeviceType->addItem(tr("Always Open"), 1);
    ui->cbxDeviceType->setCurrentIndex(0);
    // Hidden but still in use: ShowConfig sets its index and GetInfo reads the item's data, so the
    // sensor type passes through it on the way back to the device.
    ui->cbxDeviceType->hide();
    ui->label_4->hide();

    connect(ui->cbxDoorChn, SIGNAL(currentIndexChanged(int)), this, SLOT(OnCbxDoorIndexChanged(int)));
    connect(ui->rdoBtnAlwaysClose, SIGNAL(clicked()), this, SLOT(OnBtnclickedRadio()));
    connect(ui->rdoBtnAlwaysOpen, SIGNAL(clicked()), this, SLOT(OnBtnclickedRadio()));
}

void QLocalAlarm::Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

// --- Opening and loading ---

void QLocalAlarm::RefreshData(int64_t iDevID) {
    m_nDeviceId = iDevID;
    m_pBackground->show();
    InitInfo(0);
    if (m_pFloatDlg == nullptr) return;
    Rigwright::DevCfgPanel::SlideIn(m_pFloatDlg, m_pBackground, m_nCloseAction);
    emit sgnEnableParentWgt(false);
    m_pFloatDlg->exec();
}

// The caller owns the record and must Release() it. The number of alarm outputs is filled in
// before the request goes out, from the device's channel count.
Quelt::DevConfigEx_LocalAlarm* QLocalAlarm::MakeRecord(int nAlarmIndex) {
    Quelt::DevLogin_Info login;
    Rigwright::CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nDeviceId, login);
    auto* record = Quelt::ConfigExFactory<Quelt::DevConfigEx_LocalAlarm>(login, false);
    record->alarmIndex = nAlarmIndex;
    record->linkInfo.alarmOutCount = ChannelCount(m_nDeviceId, kUnitAlarmOutput);
    return record;
}

// Starts loading one input, with nAlarmIndex counted from 0. The form is emptied first and filled
// by ShowConfig when the reply arrives.
void QLocalAlarm::InitInfo(int nAlarmIndex) {
    // While the close after an OK is still pending, the call uses up the flag and loads nothing.
    if (m_bCloseAfterSave) {
        m_bCloseAfterSave = false;
        return;
    }
    EnableUI(this, false);
    // One load at a time: the flag is cleared once a read is sent and set again by a matching
    // reply.
    if (!m_bCanRequest) return;
    // A new load ends whatever copy run is left: its replies are dropped.
    EndRun();

    ui->cbxAlarmNum->clear();
    ui->cbxDoorChn->clear();
    ui->lineEditOutputDelay->clear();
    ShowDoorAction(0);
    ui->btnListAlarmOutput->hide();

    KWDXLogic::tagOrgDevice device;
    if (Devices() != nullptr && Devices()->GetOrgDevice(m_nDeviceId, device) == 0) {
        for (int64_t channelId : device.setChannelIds) {
            KWDXLogic::tagOrgNode node;
            node.bValid = 1;
            if (Devices()->GetNodeInfo(channelId, node) != 0 || node.nUnitType != kUnitDoor) continue;
            // The door's own index goes in as item data because the position in the list can
            // differ from it: channels that are not doors, or whose node cannot be read, are left
            // out.
            ui->cbxDoorChn->addItem(QString::fromUtf8(node.szName), node.nDoorIndex);
        }
    }
    // ShowConfig connects this again after filling the list. If it stayed connected, adding the
    // first number would move the index from -1 to 0 and start another load.
    disconnect(ui->cbxAlarmNum, SIGNAL(currentIndexChanged(int)), this, SLOT(OnCbxAlarmNumIndexChanged(int)));

    if (m_pAlarmConfig != nullptr) m_pAlarmConfig->Release();
    m_pAlarmConfig = MakeRecord(nAlarmIndex);
    if (m_pDevConfigEx != nullptr) m_pDevConfigEx->SendGetConfigEx(m_pAlarmConfig);
    m_bCanRequest = false;
    m_pWaiting->SetTimeOut(kWaitSeconds);
    m_pWaiting->StartWaiting();
}

// Relays the reply by signal instead of handling it here. With Qt's automatic connection the slot
// runs in this widget's thread even when the callback arrives on another.
void QLocalAlarm::DealCBMessage(Quelt::DevGetConfigExMsg* msg) {
    emit sgnGetInfo(msg->messageId, msg->result, msg->config);
}

void QLocalAlarm::DealCBMessage(Quelt::DevSetConfigExMsg* msg) {
    emit sgnSetInfo(msg->messageId, msg->result, msg->config);
}

// Sorts replies by record: the copy target goes on with the save run, the shown record fills the
// form, and a reply for neither is ignored.
void QLocalAlarm::OnGetInfo(int /*cmd*/, int ret, Quelt::DevConfigEx_Base* pConfig) {
    if (pConfig != nullptr && pConfig == m_pTargetConfig) {
        OnTargetRead(ret);
        return;
    }
    if (pConfig == nullptr || pConfig != m_pAlarmConfig) return;
    // Set before the result is looked at, so that a failed load can be tried again.
    m_bCanRequest = true;
    m_pWaiting->StopWaiting(true);
    if (ret != 0) {
        // The error code is read from the record, so this has to come before the Release() below.
        Notify(m_pAlarmConfig->nErrorCode == kUnauthorized ? tr("Unauthorized!")
                                                           : tr("Failed to init local alarm info!"));
        m_pAlarmConfig->Release();
        m_pAlarmConfig = nullptr;
        return;
    }
    const int inputs = ChannelCount(m_nDeviceId, kUnitAlarmInput);
    if (inputs <= 0) {
        Notify(tr("Local alarm input number is 0!"));
        return;
    }
    EnableUI(this, true);
    InitEventHandlerLimitCaps();
    ShowConfig(inputs);
}

// Undoes the hiding of the output buttons in InitInfo and enables the link controls. The hint
// reads "Second(1-300)" before translation.
void QLocalAlarm::InitEventHandlerLimitCaps() {
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->chkAlarmOutput, ui->chkDoorLink,
                                                           ui->lineEditOutputDelay, ui->label_8}) {
        widget->setEnabled(true);
    }
    ui->btnListAlarmOutput->show();
    ui->btnListAlarmOutput->setEnabled(true);
    ui->label_7->setText(tr("Second(%1-%2)").arg(kMinDelay).arg(kMaxDelay));
    ui->label_7->setEnabled(true);
}

// Fills the form from m_pAlarmConfig, which must not be null. Inputs are shown from 1 but stored
// from 0, so index 0 appears as "1".
void QLocalAlarm::ShowConfig(int nInputs) {
    const Quelt::DevConfigEx_LocalAlarm& config = *m_pAlarmConfig;
    for (int i = 1; i <= nInputs; ++i) ui->cbxAlarmNum->addItem(QString::number(i));
    // Must stay ahead of the connect below, or selecting the loaded input would load it again.
    ui->cbxAlarmNum->setCurrentIndex(config.alarmIndex);
    connect(ui->cbxAlarmNum, SIGNAL(currentIndexChanged(int)), this, SLOT(OnCbxAlarmNumIndexChanged(int)));

    if (nInputs == 1) {
        ui->cbxOtherChannel->setEnabled(false);
    } else {
        ui->cbxOtherChannel->setEnabled(true);
        ui->btnApply->setEnabled(true);
        ui->cbxOtherChannel->m_nAllRoleId = kAllId;
        QMap<int, QString> roles{{kAllId, tr("All")}};
        // The shown input is left out, since it is written anyway. With 4 inputs and index 1 on
        // show the entries are All, Channel 1, Channel 3 and Channel 4, under the ids -1, 0, 2 and
        // 3.
        for (int j = 0; j < nInputs; ++j) {
            if (j != config.alarmIndex) roles.insert(j, tr("Channel %1").arg(j + 1));
        }
        ui->cbxOtherChannel->AddAllRoles(roles);
    }

    // A sensor type other than 0 selects the second item, so it is saved back as 1.
    ui->cbxDeviceType->setCurrentIndex(config.sensorType != 0 ? 1 : 0);
    ui->chkAlarmOutput->setChecked(config.linkInfo.alarmOutEnable != 0);
    ui->chkDoorLink->setChecked(config.linkInfo.doorLinkEnable != 0);
    ui->lineEditOutputDelay->setText(QString::number(static_cast<uint32_t>(config.linkInfo.alarmOutDelay)));

    // Door actions are edited in this map, and the record keeps the loaded values until
    // FillDoorActions runs in a save. With no actions in the record the map is empty and the door
    // controls are hidden.
    m_mapDoorAction.clear();
    for (int i = 0; config.linkInfo.doorActions != nullptr && i < config.linkInfo.doorCount; ++i) {
        m_mapDoorAction.insert(i, config.linkInfo.doorActions[i]);
    }
    const bool doors = !m_mapDoorAction.isEmpty();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->chkDoorLink, ui->label, ui->cbxDoorChn, ui->rdoBtnAlwaysOpen,
                                         ui->rdoBtnAlwaysClose, ui->line_3}) {
        widget->setVisible(doors);
    }
    // The door list was filled before the actions arrived, so the radio buttons have to be brought
    // up to date by hand.
    if (doors) OnCbxDoorIndexChanged(ui->cbxDoorChn->currentIndex());

    ui->btnListAlarmOutput->SetSelectedBtnList(
        reinterpret_cast<unsigned int*>(config.linkInfo.alarmOutStates), config.linkInfo.alarmOutCount, 0,
        nullptr, false);
}

// --- Editing ---

void QLocalAlarm::OnCbxAlarmNumIndexChanged(int index) {
    // Clearing the list in InitInfo reports index -1 while this slot is still connected; that must
    // not start a load.
    if (index < 0) return;
    InitInfo(index);
}

// 3 checks the open button and 4 the close button; another value, such as the 0 passed by
// InitInfo, leaves both unchecked.
void QLocalAlarm::ShowDoorAction(int nAction) {
    // Both buttons may show unchecked: the group is not exclusive meanwhile.
    for (QRadioButton* radio : {static_cast<QRadioButton*>(ui->rdoBtnAlwaysOpen),
                                static_cast<QRadioButton*>(ui->rdoBtnAlwaysClose)}) {
        radio->setAutoExclusive(false);
    }
    ui->rdoBtnAlwaysOpen->setChecked(nAction == kActionOpen);
    ui->rdoBtnAlwaysClose->setChecked(nAction == kActionClose);
    ui->rdoBtnAlwaysOpen->setAutoExclusive(true);
    ui->rdoBtnAlwaysClose->setAutoExclusive(true);
}

void QLocalAlarm::OnCbxDoorIndexChanged(int index) {
    if (m_pAlarmConfig == nullptr || m_mapDoorAction.isEmpty() || index < 0) return;
    // The actions are kept by the door's own index, the item's data.
    ShowDoorAction(m_mapDoorAction.value(ui->cbxDoorChn->itemData(index).toInt(), 0));
}

// Stores the choice for the selected door in the map. Since clicked is not emitted by
// setChecked(), showing an action in ShowDoorAction does not write it back.
void QLocalAlarm::OnBtnclickedRadio() {
    const int door = ui->cbxDoorChn->currentIndex();
    if (door < 0) return;
    const int key = ui->cbxDoorChn->itemData(door).toInt();
    if (sender() == ui->rdoBtnAlwaysOpen) {
        m_mapDoorAction[key] = kActionOpen;
    } else if (sender() == ui->rdoBtnAlwaysClose) {
        m_mapDoorAction[key] = kActionClose;
    }
}

void QLocalAlarm::OnBtnDefenceTimeSectionClicked() {
    if (m_pAlarmConfig == nullptr) return;
    QDefendTimesDlg dialog(this);
    dialog.SetTimeSect(m_pAlarmConfig->defenceTimes);
    // 1 is QDialog::Accepted; after another result the record's times are not fetched from the
    // dialog. Accepted times go into the shown record and reach the device with the next save.
    if (dialog.exec() == 1) dialog.GetTimeSect(m_pAlarmConfig->defenceTimes);
}

// Walks layouts and child widgets recursively. A widget that is both in a layout and a child is
// visited twice, which is harmless because the same value is set. Push buttons end the descent.
void QLocalAlarm::EnableUI(QObject* pObject, bool bEnable) {
    if (auto* layout = qobject_cast<QLayout*>(pObject)) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->layout() != nullptr) {
                EnableUI(item->layout(), bEnable);
            } else if (item->widget() != nullptr) {
                EnableUI(item->widget(), bEnable);
            }
        }
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(pObject)) {
        // A button captioned "refresh" keeps its state. The captions are compared after
        // translation, so the test also works in other languages as long as the button uses the
        // same translated text.
        if (button->text() != tr("refresh") && button->text() != tr("Refresh")) button->setEnabled(bEnable);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(pObject);
    if (widget == nullptr) return;
    widget->setEnabled(bEnable);
    if (widget->layout() != nullptr) EnableUI(widget->layout(), bEnable);
    for (QObject* child : widget->children()) EnableUI(child, bEnable);
}

// --- Saving ---

bool QLocalAlarm::CheckDataValid() {
    if (m_pAlarmConfig == nullptr) return false;
    // A disabled delay field is not checked, so its text cannot block a save.
    if (!ui->lineEditOutputDelay->isEnabled()) return true;
    const QString text = ui->lineEditOutputDelay->text();
    if (text.isEmpty()) {
        Notify(tr("The outputdelay cannot be empty!"));
        return false;
    }
    const int delay = text.toInt();
    // Both limits are allowed: 1 and 300 pass, 0 and 301 do not.
    if (delay < kMinDelay || delay > kMaxDelay) {
        Notify(tr("The outputdelay must be between %1 and %2!").arg(kMinDelay).arg(kMaxDelay));
        return false;
    }
    return true;
}

// Copies the form into the record, except the door actions, which FillDoorActions adds, and the
// defence times, which the dialog has already stored there.
bool QLocalAlarm::GetInfo(Quelt::DevConfigEx_LocalAlarm* pConfig) {
    pConfig->enable = 1;
    pConfig->alarmIndex = ui->cbxAlarmNum->currentIndex();
    pConfig->sensorType = ui->cbxDeviceType->currentData().toInt();
    Quelt::Alarm_LinkInfo& link = pConfig->linkInfo;
    link.alarmOutEnable = ui->chkAlarmOutput->isChecked() ? 1 : 0;
    link.doorLinkEnable = ui->chkDoorLink->isChecked() ? 1 : 0;
    link.alarmOutDelay = ui->lineEditOutputDelay->text().toInt();
    // GetSelectedBtnList is told to write alarmOutCount words, so the array must exist and be at
    // least that long.
    if (link.alarmOutCount > 0 && link.alarmOutStates != nullptr) {
        ui->btnListAlarmOutput->GetSelectedBtnList(reinterpret_cast<unsigned int*>(link.alarmOutStates),
                                                   link.alarmOutCount);
    }
    return true;
}

// Bounded by the record's own door count. A door without an entry in the map gets action 0, and
// the value is put into the map too, so that both agree.
void QLocalAlarm::FillDoorActions(Quelt::DevConfigEx_LocalAlarm* pConfig) {
    Quelt::Alarm_LinkInfo& link = pConfig->linkInfo;
    for (int i = 0; link.doorActions != nullptr && i < link.doorCount; ++i) {
        link.doorActions[i] = m_mapDoorAction.value(i, 0);
        m_mapDoorAction[i] = link.doorActions[i];
    }
}

void QLocalAlarm::OnBtnApplyClicked() {
    if (!CheckDataValid()) return;
    SaveSettings();
}

void QLocalAlarm::OnBtnOKClicked() {
    if (!CheckDataValid()) return;
    // Set before the request is sent, because OnSetInfo tests it when the first reply comes. That
    // reply closes the panel, while the remaining copies carry on.
    m_bCloseAfterSave = true;
    SaveSettings();
}

void QLocalAlarm::StartRunWait() {
    m_pWaiting->SetTimeOut(kWaitSeconds);
    m_pWaiting->StartWaiting();
}

void QLocalAlarm::SaveSettings() {
    QList<int> channels;
    ui->cbxOtherChannel->GetSelectedCheckBox(channels);
    // With input 0 on show and 1, 2 and All checked, the list becomes {0, 1, 2, -1} and, without
    // the all id, {0, 1, 2}. Input 0 is written now, and {1, 2} wait for the replies.
    channels.prepend(ui->cbxAlarmNum->currentIndex());
    channels.removeAll(kAllId);
    if (channels.isEmpty() || m_pAlarmConfig == nullptr) return;
    // EndRun empties m_listSaveChannels, so it has to run before the new list is stored.
    EndRun();
    m_listSaveChannels = channels;

    GetInfo(m_pAlarmConfig);
    m_pAlarmConfig->alarmIndex = m_listSaveChannels.first();
    FillDoorActions(m_pAlarmConfig);
    if (m_pDevConfigEx != nullptr) m_pDevConfigEx->SendSetConfigEx(m_pAlarmConfig);
    EnableUI(this, false);
    // An input leaves the list once its write has been issued; what remains is still to be done.
    m_listSaveChannels.removeFirst();
    StartRunWait();
}

// Runs after every write, of the shown input or of a target, and either ends the run or moves on
// to the next input.
void QLocalAlarm::OnSetInfo(int /*cmd*/, int ret, Quelt::DevConfigEx_Base* pConfig) {
    if (pConfig == nullptr || (pConfig != m_pAlarmConfig && pConfig != m_pTargetConfig)) return;
    m_bCanRequest = true;
    if (m_bCloseAfterSave && m_pFloatDlg != nullptr) {
        m_bCloseAfterSave = false;
        OnBtnCancelClicked();
    }
    // A stop request takes effect here, between two inputs; inputs already written keep their new
    // settings.
    if (ret != 0 || m_listSaveChannels.isEmpty() || m_bStopRequested) {
        FinishRun(ret, pConfig);
        return;
    }
    ReadNextTarget();
}

void QLocalAlarm::FinishRun(int ret, Quelt::DevConfigEx_Base* pConfig) {
    m_bStopRequested = false;
    m_pWaiting->StopWaiting(true);
    if (ret == 0) {
        EndRun();
        Notify(tr("Save localalarm info successful!"));
        return;
    }
    // pConfig may be the target record that EndRun releases, so its error code is read first.
    Notify(pConfig->nErrorCode == kUnauthorized ? tr("Unauthorized!")
                                                : tr("Failed to save localalarm info!"));
    EndRun();
    // After a failure the shown input is loaded again, so the form goes back to what the device
    // reports.
    InitInfo(ui->cbxAlarmNum->currentIndex());
}

// The target's record is read before it is written because WriteTarget replaces just part of it;
// the other fields go back as they came. The previous target is released here.
void QLocalAlarm::ReadNextTarget() {
    if (m_pTargetConfig != nullptr) m_pTargetConfig->Release();
    m_pTargetConfig = MakeRecord(m_listSaveChannels.first());
    if (m_pDevConfigEx != nullptr) m_pDevConfigEx->SendGetConfigEx(m_pTargetConfig);
    StartRunWait();
}

void QLocalAlarm::OnTargetRead(int ret) {
    if (ret != 0 || m_bStopRequested) {
        FinishRun(ret, m_pTargetConfig);
        return;
    }
    WriteTarget();
}

void QLocalAlarm::WriteTarget() {
    // The target keeps its own name and index; the rest is the current
    // input's configuration.
    const Quelt::DevConfigEx_LocalAlarm& from = *m_pAlarmConfig;
    Quelt::DevConfigEx_LocalAlarm& to = *m_pTargetConfig;
    to.enable = from.enable;
    // The table is copied as one flat run of 42 entries; the number must match the size of
    // defenceTimes.
    std::copy(&from.defenceTimes[0][0], &from.defenceTimes[0][0] + 42, &to.defenceTimes[0][0]);
    to.sensorType = from.sensorType;
    to.linkInfo.alarmOutEnable = from.linkInfo.alarmOutEnable;
    to.linkInfo.doorLinkEnable = from.linkInfo.doorLinkEnable;
    to.linkInfo.alarmOutDelay = from.linkInfo.alarmOutDelay;
    // The target may have a different number of outputs or doors, so the copy stops at the smaller
    // count and the target's further entries keep their values.
    CopyWords(from.linkInfo.alarmOutStates, from.linkInfo.alarmOutCount, to.linkInfo.alarmOutStates,
              to.linkInfo.alarmOutCount);
    CopyWords(from.linkInfo.doorActions, from.linkInfo.doorCount, to.linkInfo.doorActions,
              to.linkInfo.doorCount);
    if (m_pDevConfigEx != nullptr) m_pDevConfigEx->SendSetConfigEx(m_pTargetConfig);
    // The reply to this write arrives in OnSetInfo, which looks at the shortened list to decide
    // whether another input follows.
    m_listSaveChannels.removeFirst();
    StartRunWait();
}

// Drops the inputs still waiting and the target record. With the pointer null, a late reply for
// that record matches nothing. The shown record is left alone, and a call without a run does no
// harm.
void QLocalAlarm::EndRun() {
    m_listSaveChannels.clear();
    if (m_pTargetConfig == nullptr) return;
    m_pTargetConfig->Release();
    m_pTargetConfig = nullptr;
}

// Just notes the wish: a request already sent is not recalled, and the save run ends at its next
// reply. FinishRun resets the flag.
void QLocalAlarm::OnReadyToStopWaiting() { m_bStopRequested = true; }

// --- Closing ---

void QLocalAlarm::OnBtnCancelClicked() {
    // Serves the Cancel button, the panel's close button and the close after an OK. Edits that
    // were not saved stay behind in the form and are replaced at the next load.
    if (m_pFloatDlg == nullptr) return;
    Rigwright::DevCfgPanel::SlideOut(m_pFloatDlg, m_nCloseAction);
    emit sgnEnableParentWgt(true);
}

// Second half of the closing: the slide is started elsewhere and finished here when the panel
// reports its end. m_nCloseAction is the value that SlideIn, SlideOut and Finish are all given.
void QLocalAlarm::OnAnimationFinished() { Rigwright::DevCfgPanel::Finish(m_pFloatDlg, m_nCloseAction); }

}  // namespace DCM
