#include "DeviceConfig/CDevCfgFireWall.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QStandardItem>
#include <QStringList>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/CommonFun.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "DeviceConfig/CDevCfgNetConfig.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DevCfgFloatPanel.h"
#include "DeviceConfig/TableListOperateBtn.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBGui/KBRegionKeys.h"
#include "KBGui/KBStandardItemModel.h"
#include "KBGui/KBTableView.h"
#include "Keystone/QueltMessages.h"
#include "Keystone/QueltSdk.h"
#include "kbl/DPrintLog.h"
#include "ui_CDevCfgFireWall.h"

namespace Rigwright {

const QString CDevCfgFireWall::strAllowTip = QObject::tr(
    "Only the source host corresponding to the IP/Mac in the table below is allowed to access the "
    "corresponding port number of the device through network connection");
const QString CDevCfgFireWall::strForbidTip = QObject::tr(
    "The source host corresponding to the IP/Mac in the table below is forbidden to access the "
    "corresponding port number of the device through network connection");

namespace {

constexpr int kPanelWidth = 450;
constexpr int kWaitSeconds = 10;
constexpr int kCentred = 0x84;
constexpr int kColumnCheck = 0;
constexpr int kColumnAddress = 1;
constexpr int kColumnPort = 2;
constexpr int kColumnOperation = 3;
constexpr int kModeUnknown = -1;
constexpr int kModeOff = 0;
constexpr int kModeAllow = 1;
constexpr int kModeForbid = 2;
const char* const kNoMac = "0:0:0:0:0:0";
const char* const kNoAddress = "0.0.0.0";
const QString kNone = QStringLiteral("/");

Quelt::IXSDKDevConfigEx* DevConfigEx() {
    return static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
}

void Log(int line, const char* text) {
    kbl::DPrintLog::instance()->Log("DeviceConfig/DevCfgFireWall", line, "GetFireWallCfg", "Rigwright",
                                    kbl::DPrintLog::Error, "%s", text);
}

// "a" for one value, "a-b" for a range; "/" when either is missing.
QString RangeText(const QString& first, const QString& last, bool missing) {
    if (missing) return kNone;
    return first == last ? first : first + "-" + last;
}

// The two ends of a range text; false for "/" or a text of more parts.
bool SplitRange(const QString& text, QString& first, QString& last) {
    if (text == kNone) return false;
    const QStringList parts = text.split('-');
    if (parts.size() == 1) {
        first = last = text;
        return true;
    }
    if (parts.size() != 2) return false;
    first = parts[0];
    last = parts[1];
    return true;
}

// Makes a row of a view current when the view next takes the keyboard
// (at once where it has it), then goes. The row is made current after the
// view has told a reader that it took the keyboard (Qt tells it after the
// focus event, and after the view's own choice of a current row), and anew
// where it already was, so that the row is what the reader reads last.
class CurrentOnFocus : public QObject {
public:
    CurrentOnFocus(QAbstractItemView* view, const QModelIndex& row)
        : QObject(view), m_view(view), m_row(row) {
        // A row still waiting gives way to this one.
        for (QObject* child : view->children()) {
            if (child != this && dynamic_cast<CurrentOnFocus*>(child) != nullptr) {
                view->removeEventFilter(child);
                child->deleteLater();
            }
        }
        if (view->hasFocus()) {
            Take();
        } else {
            view->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            m_view->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [this] { Take(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Take() {
        m_view->removeEventFilter(this);
        if (m_row.isValid()) {
            m_view->selectionModel()->clearCurrentIndex();
            m_view->setCurrentIndex(m_row);
        }
        deleteLater();
    }

    QAbstractItemView* m_view;
    QPersistentModelIndex m_row;
};

QStandardItem* CentredItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::Alignment(kCentred));
    return item;
}

}  // namespace

CDevCfgFireWall::CDevCfgFireWall(QWidget* parent)
    : QWidget(parent),
      m_pUi(new Ui::CDevCfgFireWall),
      m_nDevId(-1),
      m_pFireWallCfg(nullptr),
      m_pModel(nullptr),
      m_pFloatDlg(nullptr),
      m_pBackground(nullptr),
      m_pWaitingWidget(nullptr),
      m_nCloseFlag(-1) {
    hide();
    m_pFloatDlg = DevCfgPanel::Create(parent, kPanelWidth, m_pBackground);
    setObjectName(QStringLiteral("CDevCfgFireWall"));
    Bellkit::CommonFun::SetStyleSheet(this, objectName() + ".qss", QStringLiteral("Rigwright"));
    InitView();
    if (parent != nullptr) parent->installEventFilter(this);
    m_pWaitingWidget = new WaitingWidget_DevCfgCtrl(parent);
    m_pWaitingWidget->SetPressESCToCancel(false);
    m_pWaitingWidget->SetTimeOut(kWaitSeconds);
    connect(m_pWaitingWidget, &WaitingWidget_DevCfgCtrl::sgnUnNormalExit, this,
            &CDevCfgFireWall::OnGetDevTimeTimeOut);
    connect(this, &CDevCfgFireWall::sgnSetInfo, this, &CDevCfgFireWall::OnSetInfo);
    connect(this, &CDevCfgFireWall::sgnGetInfo, this, &CDevCfgFireWall::OnGetInfo);
}

CDevCfgFireWall::~CDevCfgFireWall() {
    if (m_pFireWallCfg != nullptr) m_pFireWallCfg->Release();
    m_pWaitingWidget->StopWaiting(true);
    delete m_pWaitingWidget;
    delete m_pFloatDlg;
    delete m_pUi;
}

void CDevCfgFireWall::InitView() {
    m_pUi->setupUi(m_pFloatDlg->GetCentralWidget());
    m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    m_pFloatDlg->SetTitle(tr("Firewall"));
    m_pUi->btnEnable->setCheckable(true);
    // The switch takes Space, as a check box; Enter saves from it too (the
    // panel opens with the keyboard on it).
    m_pUi->btnEnable->setAutoDefault(false);
    InitTable();
    connect(m_pUi->btnAdd, &QAbstractButton::clicked, this, &CDevCfgFireWall::OnBtnAddClicked);
    connect(m_pUi->btnDelete, &QAbstractButton::clicked, this, &CDevCfgFireWall::OnBtnDeleteClicked);
    connect(m_pUi->m_groupListChoice, &QButtonGroup::idClicked, this, &CDevCfgFireWall::OnRadioGroupClicked);
    connect(m_pUi->btnOK, &QAbstractButton::clicked, this, &CDevCfgFireWall::OnBtnOKClicked);
    connect(m_pUi->btnCancel, &QAbstractButton::clicked, this, &CDevCfgFireWall::OnBtnCancelClicked);
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, this,
            &CDevCfgFireWall::OnAnimationFinished);
    connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, this,
            &CDevCfgFireWall::OnBtnCancelClicked);
    connect(m_pUi->btnEnable, &QAbstractButton::clicked, this, &CDevCfgFireWall::OnBtnEnableClicked);
    // F6 and Shift+F6 between the panel's sections as they read: the switch
    // and the list in force, the rules (Add first; passed over while the
    // filter is off), and the panel's buttons. Add is otherwise two Tabs
    // down from the switch the panel opens on.
    new KBGUI::KBRegionKeys(m_pFloatDlg, {{m_pUi->btnEnable, m_pUi->radioAllow, m_pUi->radioForbid},
                                          {m_pUi->ctnTable},
                                          {m_pUi->btnOK, m_pUi->btnCancel}});
}

void CDevCfgFireWall::InitTable() {
    m_pModel = new KBGUI::KBStandardItemModel(this);
    m_pModel->setColumnCount(4);
    KBGUI::KBTableView* view = m_pUi->m_tabFireWall;
    view->setModel(m_pModel);
    const QString headers[4] = {QString(), tr("Source Host IP/MAC"), tr("Port"), tr("Operation")};
    for (int column = 0; column < 4; ++column) {
        m_pModel->setHeaderData(column, Qt::Horizontal, headers[column], Qt::EditRole);
        m_pModel->setHeaderData(column, Qt::Horizontal, kCentred, Qt::TextAlignmentRole);
        m_pModel->setHeaderData(column, Qt::Horizontal, true, KBGUI::KBTableView::HeaderPaintRole);
    }
    m_pModel->setHeaderData(kColumnCheck, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    view->setColumnWidth(kColumnCheck, 40);
    view->setColumnWidth(kColumnAddress, 180);
    view->setMouseTracking(true);
    // The keyboard reaches the rules (the arrows inside, Space ticks a rule
    // for Delete); a click takes no focus, as it never did.
    view->setFocusPolicy(Qt::TabFocus);
    view->setDragEnabled(false);
    view->setAutoScroll(true);
    view->setSortingEnabled(false);
    view->setAlternatingRowColors(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->header()->setSectionsClickable(true);
}

void CDevCfgFireWall::Notify(const QString& text) { theApp.AddNotification(QString(), text, 1); }

// --- Opening and reading ---

void CDevCfgFireWall::RefreshData(qint64 nDevId) {
    m_nDevId = nDevId;
    m_pUi->bgDevCfgFireWall->setEnabled(true);
    m_pUi->ctnTable->setEnabled(true);
    ClearTable();
    GetFireWallCfg();
    DevCfgPanel::SlideIn(m_pFloatDlg, m_pBackground, m_nCloseFlag);
    emit sgnEnableParentWgt(false);
    m_pFloatDlg->exec();
}

void CDevCfgFireWall::ResetInfo() {
    m_pUi->bgDevCfgFireWall->setEnabled(true);
    m_pUi->ctnTable->setEnabled(true);
    ClearTable();
    GetFireWallCfg();
}

void CDevCfgFireWall::GetFireWallCfg() {
    if (m_pFireWallCfg != nullptr) {
        m_pFireWallCfg->Release();
        m_pFireWallCfg = nullptr;
    }
    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    if (module == nullptr) {
        Log(__LINE__, "InitInfo: Get Device config handle failed!");
        return;
    }
    Quelt::DevLogin_Info login;
    CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nDevId, login);
    m_pFireWallCfg = Quelt::ConfigExFactory<Quelt::DevConfigEx_FireWallFilterRule>(login, false);
    if (m_pFireWallCfg == nullptr) {
        Log(__LINE__, "InitInfo: Alloc memory failed!");
        return;
    }
    if (module->SendGetConfigEx(m_pFireWallCfg) < 0) {
        Notify(tr("Failed to get fire wall config Info!"));
        return;
    }
    m_pWaitingWidget->StartWaiting();
}

void CDevCfgFireWall::DealCBMessage(Quelt::DevGetConfigExMsg* msg) {
    emit sgnGetInfo(msg->result, msg->config);
}

void CDevCfgFireWall::DealCBMessage(Quelt::DevSetConfigExMsg* msg) {
    emit sgnSetInfo(msg->result, msg->config);
}

void CDevCfgFireWall::ShowMode(bool bEnable, bool bForbid) {
    m_pUi->btnEnable->setChecked(bEnable);
    (bForbid ? m_pUi->radioForbid : m_pUi->radioAllow)->setChecked(true);
    m_pUi->labTip->setText(bForbid ? strForbidTip : strAllowTip);
    if (bForbid) {
        ShowForbidList();
    } else {
        ShowAllowList();
    }
}

void CDevCfgFireWall::OnGetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig) {
    if (pConfig == nullptr || pConfig != m_pFireWallCfg) return;
    m_pWaitingWidget->StopWaiting(true);
    if (nResult != 0) {
        Notify(tr("Failed to get fire wall config Info!"));
        return;
    }
    switch (m_pFireWallCfg->nMode) {
        case kModeOff:
            ShowMode(false, false);
            m_pUi->ctnTable->setEnabled(false);
            break;
        case kModeAllow:
            ShowMode(true, false);
            break;
        case kModeForbid:
            ShowMode(true, true);
            break;
        case kModeUnknown:
            m_pUi->bgDevCfgFireWall->setEnabled(false);
            break;
        default:
            break;
    }
}

// --- The table ---

void CDevCfgFireWall::SetDeleteWidget(int nRow) {
    auto* operation = new TableListOperateBtn(this);
    connect(operation->m_pBtnListDelete, &QAbstractButton::clicked, this,
            &CDevCfgFireWall::OnBtnClickListDelete);
    m_pUi->m_tabFireWall->setIndexWidget(m_pModel->index(nRow, kColumnOperation), operation);
}

void CDevCfgFireWall::InsertItem(const Quelt::NetFilterAddrInfo_t& info) {
    m_pModel->insertRow(0);
    QStandardItem* check = CentredItem(QString());
    check->setCheckable(true);
    check->setCheckState(Qt::Unchecked);
    check->setData(info.nRuleType, Qt::UserRole);

    const bool mac = info.strMac != kNoMac;
    QString address = QString::fromUtf8(info.strMac.c_str());
    QString port = kNone;
    if (!mac) {
        address =
            RangeText(QString::fromUtf8(info.strStartIp.c_str()), QString::fromUtf8(info.strEndIp.c_str()),
                      info.strStartIp == kNoAddress || info.strEndIp == kNoAddress);
        port = RangeText(QString::number(info.nStartPort), QString::number(info.nEndPort),
                         info.nStartPort == 0 || info.nEndPort == 0);
    }
    // The keyboard is on the row's tick: a reader reads the rule there, with
    // words where the port column shows the mark of every port.
    check->setData(port == kNone ? tr("%1, all ports").arg(address) : tr("%1, port %2").arg(address, port),
                   Qt::AccessibleTextRole);
    m_pModel->setItem(0, kColumnCheck, check);
    QStandardItem* addressItem = CentredItem(address);
    addressItem->setData(mac ? 0 : 1, Qt::UserRole);
    m_pModel->setItem(0, kColumnAddress, addressItem);
    m_pModel->setItem(0, kColumnPort, CentredItem(port));
    SetDeleteWidget(0);
}

void CDevCfgFireWall::AddOperatorWidgetToList() {
    for (int row = 0; row < m_pModel->rowCount(); ++row) SetDeleteWidget(row);
}

void CDevCfgFireWall::RemoveRow(int nRow) {
    const QModelIndex cell = m_pModel->index(nRow, kColumnOperation);
    if (QWidget* operation = m_pUi->m_tabFireWall->indexWidget(cell)) {
        operation->setParent(nullptr);
        m_pUi->m_tabFireWall->setIndexWidget(cell, nullptr);
        operation->deleteLater();
    }
    m_pModel->removeRow(nRow);
}

void CDevCfgFireWall::ClearTable() {
    while (m_pModel->rowCount() > 0) RemoveRow(m_pModel->rowCount() - 1);
}

void CDevCfgFireWall::ShowAllowList() {
    ClearTable();
    if (m_pFireWallCfg == nullptr) return;
    for (const Quelt::NetFilterAddrInfo_t& info : m_pFireWallCfg->vecAllowList) InsertItem(info);
}

void CDevCfgFireWall::ShowForbidList() {
    ClearTable();
    if (m_pFireWallCfg == nullptr) return;
    for (const Quelt::NetFilterAddrInfo_t& info : m_pFireWallCfg->vecForbidList) InsertItem(info);
}

void CDevCfgFireWall::GetCurFilterInfo(std::vector<Quelt::NetFilterAddrInfo_t>& infos) {
    // Rows are inserted at the top, so the device's first rule is the bottom
    // row: collecting bottom-up gives the list back in the device's order,
    // with added rules after it.
    for (int row = m_pModel->rowCount() - 1; row >= 0; --row) {
        Quelt::NetFilterAddrInfo_t info;
        info.nRuleType = m_pModel->item(row, kColumnCheck)->data(Qt::UserRole).toInt();
        info.strStartIp = info.strEndIp = kNoAddress;
        info.nStartPort = info.nEndPort = 0;
        info.strMac = kNoMac;
        const QStandardItem* address = m_pModel->item(row, kColumnAddress);
        if (address->data(Qt::UserRole).toInt() == 0) {
            info.strMac = address->text().toUtf8().toStdString();
            infos.push_back(info);
            continue;
        }
        QString first;
        QString last;
        if (SplitRange(address->text(), first, last)) {
            info.strStartIp = first.toUtf8().toStdString();
            info.strEndIp = last.toUtf8().toStdString();
        }
        if (SplitRange(m_pModel->item(row, kColumnPort)->text(), first, last)) {
            info.nStartPort = first.toUInt();
            info.nEndPort = last.toUInt();
        }
        infos.push_back(info);
    }
}

void CDevCfgFireWall::OnBtnClickListDelete() {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) return;
    // The row whose cell holds the button, whether or not the view has laid
    // its cells out since the rows last changed.
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        if (m_pUi->m_tabFireWall->indexWidget(m_pModel->index(row, kColumnOperation)) ==
            button->parentWidget()) {
            RemoveRow(row);
            return;
        }
    }
}

void CDevCfgFireWall::OnBtnDeleteClicked() {
    QList<QStandardItem*> ticked;
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        QStandardItem* check = m_pModel->item(row, kColumnCheck);
        if (check != nullptr && check->checkState() == Qt::Checked) ticked << check;
    }
    for (QStandardItem* check : ticked) RemoveRow(check->row());
}

void CDevCfgFireWall::OnBtnAddClicked() {
    // Add reached by keys (a click gives the button no focus).
    const bool byKeys = m_pUi->btnAdd->hasFocus();
    CDevCfgNetConfig dialog;
    dialog.raise();
    if (dialog.exec() != 1) return;
    Quelt::NetFilterAddrInfo_t info;
    dialog.GetNetFilterInfo(info);
    InsertItem(info);
    if (!byKeys) return;
    // The keyboard goes on to the rule just added (the top row): a reader
    // reads it there, and Enter saves from it, as from the panel's fields.
    // The panel is active again only once the dialog has gone, and a view
    // tells a reader of its current row only while it has the keyboard: the
    // row becomes current as the keyboard arrives.
    KBGUI::KBTableView* view = m_pUi->m_tabFireWall;
    view->selectionModel()->clearCurrentIndex();
    new CurrentOnFocus(view, m_pModel->index(0, kColumnCheck));
    view->setFocus(Qt::TabFocusReason);
}

void CDevCfgFireWall::OnBtnEnableClicked() { m_pUi->ctnTable->setEnabled(m_pUi->btnEnable->isChecked()); }

void CDevCfgFireWall::OnRadioGroupClicked(int nId) {
    if (nId == m_pUi->m_groupListChoice->id(m_pUi->radioAllow)) {
        m_pUi->labTip->setText(strAllowTip);
        ShowAllowList();
    } else if (nId == m_pUi->m_groupListChoice->id(m_pUi->radioForbid)) {
        m_pUi->labTip->setText(strForbidTip);
        ShowForbidList();
    }
}

// --- Saving ---

void CDevCfgFireWall::OnBtnOKClicked() {
    if (m_pFireWallCfg == nullptr) return;
    std::vector<Quelt::NetFilterAddrInfo_t> rules;
    GetCurFilterInfo(rules);
    const bool forbid = m_pUi->radioForbid->isChecked();
    if (m_pUi->btnEnable->isChecked()) {
        if (rules.empty()) {
            Notify(tr("Enable fire wall, current list can not be empty!"));
            return;
        }
        m_pFireWallCfg->nMode = forbid ? kModeForbid : kModeAllow;
    } else {
        m_pFireWallCfg->nMode = kModeOff;
    }
    (forbid ? m_pFireWallCfg->vecForbidList : m_pFireWallCfg->vecAllowList) = rules;
    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    if (module == nullptr || module->SendSetConfigEx(m_pFireWallCfg) < 0) {
        Notify(tr("Failed to set fire wall config Info!"));
        return;
    }
    m_pWaitingWidget->StartWaiting();
}

void CDevCfgFireWall::OnSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig) {
    if (pConfig == nullptr || pConfig != m_pFireWallCfg) return;
    m_pWaitingWidget->StopWaiting(true);
    if (nResult != 0) {
        Notify(tr("Failed to set fire wall config Info!"));
        return;
    }
    Notify(tr("Set fire wall config Info successful."));
    OnBtnCancelClicked();
}

void CDevCfgFireWall::OnGetDevTimeTimeOut() {
    Notify(tr("Waiting for the device time out, please try again!"));
}

// --- Closing ---

void CDevCfgFireWall::OnBtnCancelClicked() {
    if (m_pFloatDlg == nullptr) return;
    DevCfgPanel::SlideOut(m_pFloatDlg, m_nCloseFlag);
    emit sgnEnableParentWgt(true);
}

void CDevCfgFireWall::OnAnimationFinished() {
    if (m_pFloatDlg != nullptr) DevCfgPanel::Finish(m_pFloatDlg, m_nCloseFlag);
}

bool CDevCfgFireWall::eventFilter(QObject* watched, QEvent* event) {
    QWidget* parent = parentWidget();
    const bool watchedParent = parent != nullptr && (watched == parent || watched == parent->parentWidget());
    if (watchedParent && DevCfgPanel::IsHideEvent(event)) {
        OnBtnCancelClicked();
    }
    return false;
}

}  // namespace Rigwright
