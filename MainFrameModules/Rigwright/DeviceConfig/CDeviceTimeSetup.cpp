/*
 * Shows one device's time settings in a sliding panel and writes the user's changes back to the
 * device. RefreshData opens the panel with its controls disabled and InitInfo sends a read; the
 * reply passes through a signal to onGetInfo, which fills the controls, starts the shown clock and
 * enables editing. OK checks the daylight-saving period, copies the controls into the same record
 * and sends it, and a successful reply closes the panel. That record, m_pTimeConfig, is the shared
 * state: a read or save reply counts only when it carries this very pointer. The widget itself
 * stays hidden; the controls live in the floating panel, and the clock is nothing but the two edit
 * fields, moved on by a timer.
 */
#include "DeviceConfig/CDeviceTimeSetup.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "DeviceConfig/CDevCfgBackground.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/DevCfgFloatPanel.h"
#include "DeviceConfig/DevCfgTimeZones.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBRegionKeys.h"
#include "KBGui/KBSkin.h"
#include "Keystone/QueltMessages.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/TimeZone.h"
#include "kbl/DPrintLog.h"
#include "ui_CDeviceTimeSetup.h"

namespace Rigwright {

namespace {

constexpr int kPanelWidth = 500;
constexpr int kWaitSeconds = 30;
constexpr int kClockTickMs = 1000;
// What the overlay is waiting for. OnGetDevTimeTimeOut tells a read from a save by this value,
// because both share one overlay and one timeout signal.
constexpr int kPendingRead = 1;
constexpr int kPendingSave = 2;
// The row selected before a device has been read, and the zone code that the shown clock is taken
// to be in at that moment.
constexpr int kInitialZoneRow = 99;
constexpr int kInitialZoneCode = 13;
// The index of the LastWeek entry in kWeekNumbers, which the device record stores as week -1.
// WeekIndex and WeekOfIndex both depend on it.
constexpr int kLastWeekIndex = 4;
constexpr int kOneHourSecs = 3600;
constexpr int kOkButton = 1024;
// The first period that the 0 to 30 rule cannot hold; from here on ShowDeviceSettings switches to
// the wide rule.
constexpr int kLongPeriodMinutes = 31;
constexpr int kComboMargin = 20;
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2037;

// Without an AP marker Qt's hh counts 00 to 23, so text made with this format is in 24 hours
// whatever the panel displays.
const char* const kTimeFormat = "hh:mm:ss";
const char* const kDeviceTimeFormat = "yyyy-MM-dd hh:mm:ss";
// The index is at once the row of the date-format combo and the dateFormat value in the device
// record, so the order must not change.
const char* const kDateFormats[] = {"yyyy-MM-dd", "MM-dd-yyyy", "dd-MM-yyyy"};
// Whole numbers 1 to 65535, without leading zeros.
const char* const kPortPattern =
    "(6[0-4]\\d{3}|65[0-4]\\d{2}|655[0-2]\\d|6553[0-5]|[1-5]\\d{0,4}|[1-9]\\d{0,3}|[1-9]\\d{0,2}|[1-9]\\d{0,"
    "1}|[1-9])";
// One digit, 00 to 29, or 30.
const char* const kMinutesPattern = "(^\\d|[0-2]\\d|30$)";
// February has 29 days whatever the year.
const int kDaysPerMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Only marked for translation here; FillRuleCombos calls tr() on each. The index is the month less
// one, which the daylight-saving code relies on in both directions.
const char* const kMonths[] = {QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Jan"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Feb"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Mar"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Apr"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "May"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Jun"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Jul"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Aug"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Sep"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Oct"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Nov"),
                               QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Dec")};
// The order is fixed by WeekIndex and WeekOfIndex: entries 0 to 3 are weeks 1 to 4 and the last
// one is week -1.
const char* const kWeekNumbers[] = {QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "1st"),
                                    QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "2nd"),
                                    QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "3rd"),
                                    QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "4th"),
                                    QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "LastWeek")};
// Starts at Sunday because the index is stored unchanged as the record's weekday, where 0 is
// Sunday.
const char* const kWeekdays[] = {QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Sunday"),
                                 QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Monday"),
                                 QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Tuesday"),
                                 QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Wednesday"),
                                 QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Thursday"),
                                 QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Friday"),
                                 QT_TRANSLATE_NOOP("Rigwright::CDeviceTimeSetup", "Saturday")};

void ModuleNotification(const QString& text) { theApp.AddNotification(QString(), text, 1); }

// The application object holds this pointer and it may be null, so each user here tests it before
// sending.
Quelt::IXSDKDevConfigEx* DevConfigEx() {
    return static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
}

QString Utf8(const kbl::DStr& text) { return QString::fromUtf8(text.c_str()); }

// The week-number combo's index of a device week: -1 (the last week) is the
// last entry, 1 to 4 the first four.
int WeekIndex(int week) { return week < 0 ? kLastWeekIndex : (week == 0 ? 0 : week - 1); }

// The inverse of WeekIndex: index 0 gives week 1, index 3 gives week 4 and index 4 gives -1. Week
// 0 never comes from a selected entry, which leaves 0 free to mark date mode in the record.
int WeekOfIndex(int index) { return index == kLastWeekIndex ? -1 : index + 1; }

// "yyyy-MM-dd hh:mm:ss" read by position; false when it has not three date
// and three time parts.
bool ParseDeviceTime(const QString& text, QDate& date, QTime& time) {
    // The date has to fill ten characters. From "2024-03-05 07:08:09" this takes 2024, 03 and 05,
    // but from "2024-3-5 07:08:09" the third part would be "5 0", which toInt turns into 0.
    const QStringList dateParts = text.left(10).split(QLatin1Char('-'));
    const QStringList halves = text.split(QLatin1Char(' '));
    if (dateParts.size() != 3 || halves.size() < 2) {
        return false;
    }
    const QStringList timeParts = halves.at(1).split(QLatin1Char(':'));
    if (timeParts.size() != 3) {
        return false;
    }
    // Only the number of parts has been checked. A part that is not a number becomes 0, so a true
    // result can still come with an invalid date or time.
    date = QDate(dateParts[0].toInt(), dateParts[1].toInt(), dateParts[2].toInt());
    time = QTime(timeParts[0].toInt(), timeParts[1].toInt(), timeParts[2].toInt());
    return true;
}

QRegularExpressionValidator* MakeValidator(const char* pattern, QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), parent);
}

// Both combos of a pair take one fixed width: the begin combo's, or the
// widest item text and a margin when that is wider.
void FillComboPair(QComboBox* begin, QComboBox* end, const QStringList& items, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& item : items) {
        widest = std::max(widest, metrics.horizontalAdvance(item));
    }
    // The margin is added only when the text alone is wider than the combo. With a combo of 80
    // pixels, a widest text of 90 gives 110, while one of 75 leaves 80.
    const int width = widest > begin->width() ? widest + kComboMargin : begin->width();
    for (QComboBox* combo : {begin, end}) {
        combo->setFixedWidth(width);
        combo->addItems(items);
    }
}

}  // namespace

// Builds the panel before InitDialog runs, since the form is set up inside the panel's central
// widget. The filters on the panel and the parent let eventFilter follow their hiding and showing.
// The waiting overlay is set not to be cancelled with Escape, and its abnormal exit leads to
// OnGetDevTimeTimeOut.
CDeviceTimeSetup::CDeviceTimeSetup(QWidget* parent)
    : QWidget(parent),
      ui(new ::Ui::CDeviceTimeSetup),
      m_pClockTimer(nullptr),
      m_pTimeConfig(nullptr),
      m_bCanRequest(true),
      m_pFloatDlg(nullptr),
      m_pBackground(nullptr),
      m_nCloseAction(-1),
      m_nDeviceId(0),
      m_pWaiting(nullptr),
      m_nPendingRequest(0),
      m_nCurZoneCode(kInitialZoneCode),
      m_bTimeEdited(false),
      m_nCurZoneDescIndex(-1) {
    hide();
    m_pFloatDlg = DevCfgPanel::Create(parent, kPanelWidth, m_pBackground);
    connect(this, SIGNAL(sgnGetInfo(int, Quelt::DevConfigEx_SettingTime*)), this,
            SLOT(onGetInfo(int, Quelt::DevConfigEx_SettingTime*)));
    connect(this, SIGNAL(sgnSetInfo(int, Quelt::DevConfigEx_Base*)), this,
            SLOT(onSetInfo(int, Quelt::DevConfigEx_Base*)));
    connect(this, SIGNAL(sgnSetCurDateTime(int, QString)), this, SLOT(OnSetCurDateTime(int, QString)));
    InitDialog();
    m_pFloatDlg->installEventFilter(this);
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    m_pWaiting = new WaitingWidget_DevCfgCtrl(parent);
    m_pWaiting->SetPressESCToCancel(false);
    m_pWaiting->SetTimeOut(kWaitSeconds);
    connect(m_pWaiting, SIGNAL(sgnUnNormalExit()), this, SLOT(OnGetDevTimeTimeOut()));
}

// The record is released first, then the overlay is stopped before it is deleted. The form's
// controls are children of the panel and go with it, so deleting ui afterwards frees only the
// structure that holds the pointers to them.
CDeviceTimeSetup::~CDeviceTimeSetup() {
    if (m_pTimeConfig != nullptr) {
        m_pTimeConfig->Release();
        m_pTimeConfig = nullptr;
    }
    m_pWaiting->StopWaiting(true);
    delete m_pWaiting;
    m_pWaiting = nullptr;
    delete m_pFloatDlg;
    m_pFloatDlg = nullptr;
    delete ui;
}

void CDeviceTimeSetup::InitDialog() {
    ui->setupUi(m_pFloatDlg->GetCentralWidget());
    setObjectName(QStringLiteral("CDeviceTimeSetup"));
    m_pFloatDlg->SetCentralWidgetStyle(styleSheet());
    m_pFloatDlg->SetTitle(tr("Time Settings"));

    for (const char* format : kDateFormats) {
        ui->cmbDataFormat->addItem(QString::fromLatin1(format));
    }
    // Row 0 is 12 hours and row 1 is 24 hours. The display slot, the filling of the controls and
    // the saving all rely on these two positions.
    ui->cmbTimeFormat->addItems({tr("12 Hour Standard"), tr("24 Hour Standard")});
    ui->cmbTimeFormat->setCurrentIndex(1);

    InitTimeZone();
    QStringList rows;
    for (const TimeZoneRow& row : kTimeZoneRows) {
        rows << QString::fromUtf8(row.text);
    }
    ui->cmbTimeZone->addItems(rows);
    // Kept in the same order as the combo's rows, so that a row finds its key when saving and a
    // key finds its row when a device's settings are shown.
    for (const TimeZoneRow& row : kTimeZoneRows) {
        m_listZoneKeys.append(QString::fromUtf8(row.key));
    }
    connect(ui->cmbTimeZone, SIGNAL(currentIndexChanged(int)), this,
            SLOT(OnCurrentTimeZoneIndexChanged(int)));
    // The slot is already connected, so selecting the row below runs
    // OnCurrentTimeZoneIndexChanged. It compares the row's code with this one, which therefore has
    // to be set first.
    m_nCurZoneCode = kInitialZoneCode;
    ui->cmbTimeZone->setCurrentIndex(kInitialZoneRow);

    FillRuleCombos();
    ui->timeEdtBegin->setDisplayFormat(QStringLiteral("hh:mm"));
    ui->timeEdtEnd->setDisplayFormat(QStringLiteral("hh:mm"));
    ui->lineNTPPort->setValidator(MakeValidator(kPortPattern, this));

    const QString lineStyle = KBGUI::GetSkinVersion().contains(QLatin1String("White"), Qt::CaseInsensitive)
                                  ? QStringLiteral("background-color:#ffffff; border-top:1px solid #cccccc;")
                                  : QStringLiteral("background-color:#2e3236; border-top:1px solid #232629;");
    ui->lineDst->setStyleSheet(lineStyle);
    ui->lineNtp->setStyleSheet(lineStyle);

    // Within the week-mode widgets the week number and weekday are used and the day combos are
    // hidden. The widgets themselves are then hidden too, because the panel starts in date mode.
    ShowWeek(true);
    ui->wgtWeekBegin->hide();
    ui->wgtWeekEnd->hide();
    ui->dateEdtDSTBegin->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ui->dateEdtDSTEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ui->timeEdtDSTBegin->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    ui->timeEdtDSTEnd->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    // Qt emits clicked only for the user's action, not for setChecked, so ShowRuleMode can set
    // both boxes without running these slots again.
    connect(ui->checkBoxDate, SIGNAL(clicked()), this, SLOT(OnBtnDateClicked()));
    connect(ui->checkBoxWeek, SIGNAL(clicked()), this, SLOT(OnBtnWeekClicked()));
    ui->checkBoxDate->setChecked(true);

    m_pClockTimer = new QTimer(this);
    connect(m_pClockTimer, SIGNAL(timeout()), this, SLOT(OnTimeOut()));
    // Comes after the combos are filled: the first item added to an empty combo becomes current
    // and emits currentIndexChanged, which would run the slots while the panel is half built.
    ConnectControls();
    ui->cmbBYear->hide();
    ui->cmbEYear->hide();
    m_bTimeEdited = false;
    // F6 and Shift+F6 between the panel's sections as they read: the clock,
    // daylight saving (passed over where the device has none), NTP, and
    // the panel's buttons. NTP is otherwise six Tabs down.
    new KBGUI::KBRegionKeys(
        m_pFloatDlg, {{ui->cmbDataFormat, ui->cmbTimeFormat, ui->cmbTimeZone, ui->dateEdtSys, ui->timeEdtSys,
                       ui->btnSynpc},
                      {ui->chkDSTEnable, ui->widget, ui->wgtBeginTime, ui->wgtEndTime},
                      {ui->chkNTPEnable, ui->lineNTPServer, ui->lineNTPPort, ui->linePeriod},
                      {ui->btnOK, ui->btnCancel}});
}

// Groups the location keys by zone code, in table order. Several rows may share a code, and
// ShowDeviceSettings takes the first key of the group when a device reports a code without a key.
void CDeviceTimeSetup::InitTimeZone() {
    m_mapZoneKeys.clear();
    for (int row = 0; row < kTimeZoneRowCount; ++row) {
        m_mapZoneKeys[ZoneCodeOfRow(row)].push_back(QString::fromUtf8(kTimeZoneRows[row].key));
    }
}

void CDeviceTimeSetup::FillRuleCombos() {
    QStringList months, weekNumbers, weekdays, days, years;
    for (const char* month : kMonths) months << tr(month);
    for (const char* week : kWeekNumbers) weekNumbers << tr(week);
    for (const char* weekday : kWeekdays) weekdays << tr(weekday);
    for (int day = 1; day <= 31; ++day) days << QString::number(day);
    for (int year = kFirstYear; year <= kLastYear; ++year) years << QString::number(year);
    const QFontMetrics metrics = fontMetrics();
    FillComboPair(ui->cmbBMonth, ui->cmbEMonth, months, metrics);
    FillComboPair(ui->cmbBWeekNo, ui->cmbEWeekNo, weekNumbers, metrics);
    FillComboPair(ui->cmbBWeek, ui->cmbEWeek, weekdays, metrics);
    // The month combos start at January, so both day combos start with 31 entries; later month
    // changes refill them through OnSelchangeCmbMonth.
    ui->cmbBDay->addItems(days);
    ui->cmbEDay->addItems(days);
    ui->cmbBYear->addItems(years);
    ui->cmbEYear->addItems(years);
}

void CDeviceTimeSetup::ConnectControls() {
    for (QComboBox* combo : {ui->cmbBMonth, ui->cmbEMonth, ui->cmbBYear, ui->cmbEYear}) {
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(OnSelchangeCmbMonth(int)));
    }
    connect(ui->cmbDataFormat, SIGNAL(currentIndexChanged(int)), this, SLOT(OnSelchangeCmbDataFormat(int)));
    connect(ui->cmbTimeFormat, SIGNAL(currentIndexChanged(int)), this, SLOT(OnSelchangeCmbTimeFormat(int)));
    connect(ui->btnOK, SIGNAL(clicked()), this, SLOT(OnBtnOKClicked()));
    connect(ui->btnCancel, SIGNAL(clicked()), this, SLOT(OnBtnCancelClicked()));
    connect(ui->btnSynpc, SIGNAL(clicked()), this, SLOT(OnBtnClickedSynpc()));
    connect(ui->dateEdtSys, SIGNAL(sgnFocusChanged(bool)), this, SLOT(OnDateChanged(bool)));
    connect(ui->timeEdtSys, SIGNAL(sgnFocusChanged(bool)), this, SLOT(OnTimeChanged(bool)));
    connect(m_pFloatDlg, SIGNAL(SignalAnimationFinished()), this, SLOT(OnAnimationFinished()));
    // The panel's own close button takes the same way out as Cancel, so the parent is enabled
    // again in both cases.
    connect(m_pFloatDlg, SIGNAL(SignalBtnCloseClicked()), this, SLOT(OnBtnCancelClicked()));
}

// Stores the device id before InitInfo, which builds the login from it, and sends the read before
// the panel slides in. Disabling the parent here is undone by ClosePage, so every way of closing
// the panel has to pass through that method. exec comes last because all of this must be in place
// by the time the panel runs.
void CDeviceTimeSetup::RefreshData(int64_t iDevID) {
    const int type = CDeviceConfigManager::GetSelectedDevType(iDevID);
    m_nDeviceId = iDevID;
    SetPeriodRule(type != 2 && type != 3 && type != 5);
    InitInfo();
    DevCfgPanel::SlideIn(m_pFloatDlg, m_pBackground, m_nCloseAction);
    emit sgnEnableParentWgt(false);
    m_pFloatDlg->exec();
}

// The update period in minutes up to 30, or up to 65535 (recorders and the
// devices that report a longer period).
void CDeviceTimeSetup::SetPeriodRule(bool bMinutes) {
    ui->labelPeriod->setText(bMinutes ? tr("Minute(0-30)") : tr("Min(0-65535)"));
    ui->linePeriod->setValidator(MakeValidator(bMinutes ? kMinutesPattern : kPortPattern, this));
}

// Prepares the panel for a fresh read. Controls and clock are stopped before the early return, so
// a panel opened while a read is pending shows no editable values. That return also precedes the
// release below, which keeps the pending record alive for onGetInfo to recognise its reply.
void CDeviceTimeSetup::InitInfo() {
    EnableDlg(false);
    StopClock();  // until the device's clock is read again
    if (!m_bCanRequest) {
        return;  // the last read is still unanswered
    }
    if (m_pTimeConfig != nullptr) {
        m_pTimeConfig->Release();
        m_pTimeConfig = nullptr;
    }
    m_bTimeEdited = false;
    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    if (module == nullptr) {
        kbl::DPrintLog::instance()->Log("DeviceConfig/DeviceTimeSetup", __LINE__, "InitInfo", "",
                                        kbl::DPrintLog::Error, "%s",
                                        "InitInfo: Get Device config handle failed!");
    } else {
        Quelt::DevLogin_Info login;
        CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nDeviceId, login);
        // The reference is kept after sending, unlike the one in OnBtnClickedSynpc: the reply is
        // matched against this pointer, and SaveSettings later changes and sends the same record.
        m_pTimeConfig = Quelt::ConfigExFactory<Quelt::DevConfigEx_SettingTime>(login, false);
        module->SendGetConfigEx(m_pTimeConfig);
    }
    m_pWaiting->StartWaiting();
    m_nPendingRequest = kPendingRead;
    m_bCanRequest = false;
}

void CDeviceTimeSetup::DealCBMessage(Quelt::DevGetConfigExMsg* msg) {
    // A reply with another kind of configuration becomes null in the cast, and onGetInfo drops it
    // there.
    emit sgnGetInfo(msg->result, dynamic_cast<Quelt::DevConfigEx_SettingTime*>(msg->config));
}

void CDeviceTimeSetup::DealCBMessage(Quelt::DevSetConfigExMsg* msg) {
    emit sgnSetInfo(msg->result, msg->config);
}

// Takes the reply to OnBtnClickedSynpc. Only the text is passed on, as a QString of its own, so
// the slot does not need the record any more.
void CDeviceTimeSetup::DealCBSetCurrentTime(int nResult, Quelt::DevConfigEx_Base* pConfig) {
    const auto* record = dynamic_cast<Quelt::DevConfigEx_Operator_SetCurrentTime*>(pConfig);
    if (record != nullptr) {
        emit sgnSetCurDateTime(nResult, Utf8(record->currentTime));
    }
}

// Handles the answer to the read. The null test is needed besides the comparison, since
// m_pTimeConfig can be null as well and the two would then match. On an error result or a
// malformed device time the method returns early, and the controls stay disabled and the clock
// stopped, as InitInfo left them.
void CDeviceTimeSetup::onGetInfo(int nResult, Quelt::DevConfigEx_SettingTime* pConfig) {
    if (pConfig == nullptr || pConfig != m_pTimeConfig) {
        return;  // another request's reply: the overlay keeps waiting
    }
    m_pWaiting->StopWaiting(true);
    m_bCanRequest = true;
    if (nResult != 0) {
        m_bTimeEdited = false;
        return;
    }
    if (!ShowDeviceSettings(*m_pTimeConfig)) {
        return;
    }
    StartClock();
    EnableDlg(true);
    // Has to follow EnableDlg, which enables these controls along with the rest. Both values must
    // be 0, because a week-mode period is shown from its month without the year being read.
    if (m_pTimeConfig->dstBeginYear == 0 && m_pTimeConfig->dstBeginMonth == 0) {
        SetDSTEnable(false);  // the device offers no daylight-saving period
    }
    // Cleared after the filling and enabling, so that a focus change during those steps does not
    // count as the user's edit of the time.
    m_bTimeEdited = false;
    // The panel opened with every control waiting: the keyboard starts at
    // the first, Data Format.
    m_pFloatDlg->FocusFirstControl();
}

// Fills the controls; false when the device time is malformed (what follows
// it is then not shown). A device that gives its zone code alone gets the
// code's first location key.
bool CDeviceTimeSetup::ShowDeviceSettings(Quelt::DevConfigEx_SettingTime& config) {
    // Any format value other than 1 or 2 shows as row 0, the yyyy-MM-dd layout; SaveSettings
    // limits the row in the same way.
    ui->cmbDataFormat->setCurrentIndex(config.dateFormat == 1 || config.dateFormat == 2 ? config.dateFormat
                                                                                        : 0);
    ui->cmbTimeFormat->setCurrentIndex(config.hour12 == 0 ? 1 : 0);

    if (config.timeZoneDesc.empty()) {
        const auto keys = m_mapZoneKeys.find(config.timeZone);
        if (keys != m_mapZoneKeys.end() && !keys->second.empty()) {
            config.timeZoneDesc = keys->second.front().toUtf8().constData();
        }
    }
    // This can run OnCurrentTimeZoneIndexChanged, which may shift the clock still shown from
    // before. No harm comes of it, because the device's own date and time are set further down. An
    // unknown key gives -1 and leaves no row selected.
    ui->cmbTimeZone->setCurrentIndex(m_listZoneKeys.indexOf(Utf8(config.timeZoneDesc)));
    // Set after the combo, replacing what the slot stored: the time about to be shown is in the
    // zone of the device's code, so the next zone change must be reckoned from there.
    m_nCurZoneCode = config.timeZone;

    QDate date;
    QTime time;
    if (!ParseDeviceTime(Utf8(config.deviceTime), date, time)) {
        return false;
    }
    ui->dateEdtSys->setDate(date);
    ui->timeEdtSys->setTime(time);
    ui->chkDSTEnable->setChecked(config.dstEnable != 0);
    ShowDaylightSaving(config);

    ui->chkNTPEnable->setChecked(config.ntpEnable != 0);
    ui->lineNTPServer->setText(Utf8(config.ntpServer));
    ui->lineNTPPort->setText(QString::number(config.ntpPort));
    ui->linePeriod->setText(QString::number(config.ntpPeriod));
    // setText is not held to the validator, so a period of 60 is displayed even under the narrow
    // rule. The rule is widened here so that the user can also edit such a value. A period of 30
    // or less keeps the rule RefreshData chose.
    if (config.ntpPeriod >= kLongPeriodMinutes) {
        SetPeriodRule(false);
    }
    return true;
}

// A begin week of 0 means the period is given by dates; any other value means it is given by
// month, week number and weekday. The mode that is not in use is reset to its defaults, so that
// switching to it does not show values from an earlier device.
void CDeviceTimeSetup::ShowDaylightSaving(const Quelt::DevConfigEx_SettingTime& config) {
    if (config.dstBeginWeek == 0) {
        ShowRuleMode(true);
        RefreshTimeWeek();
        ui->dateEdtDSTBegin->setDate(QDate(config.dstBeginYear, config.dstBeginMonth, config.dstBeginDay));
        ui->timeEdtDSTBegin->setTime(QTime(config.dstBeginHour, config.dstBeginMinute, 0));
        ui->dateEdtDSTEnd->setDate(QDate(config.dstEndYear, config.dstEndMonth, config.dstEndDay));
        ui->timeEdtDSTEnd->setTime(QTime(config.dstEndHour, config.dstEndMinute, 0));
        return;
    }
    ui->timeEdtBegin->setTime(QTime(config.dstBeginHour, config.dstBeginMinute));
    ui->timeEdtEnd->setTime(QTime(config.dstEndHour, config.dstEndMinute));
    ShowRuleMode(false);
    RefreshTimeDate();
    // Months are 1 to 12 in the record and 0 to 11 in the combo, so March, 3, selects index 2. A
    // month of 0 gives -1, which leaves the combo empty.
    ui->cmbBMonth->setCurrentIndex(config.dstBeginMonth - 1);
    ui->cmbEMonth->setCurrentIndex(config.dstEndMonth - 1);
    ui->cmbBWeek->setCurrentIndex(config.dstBeginWeekday);
    ui->cmbEWeek->setCurrentIndex(config.dstEndWeekday);
    ui->cmbBWeekNo->setCurrentIndex(WeekIndex(config.dstBeginWeek));
    ui->cmbEWeekNo->setCurrentIndex(WeekIndex(config.dstEndWeek));
}

// Date mode or week mode: its check box and its pair of rule widgets.
void CDeviceTimeSetup::ShowRuleMode(bool bDate) {
    ui->checkBoxDate->setChecked(bDate);
    ui->checkBoxWeek->setChecked(!bDate);
    ui->wgtWeekBegin->setVisible(!bDate);
    ui->wgtWeekEnd->setVisible(!bDate);
    ui->wgtDayBegin->setVisible(bDate);
    ui->wgtDayEnd->setVisible(bDate);
}

// Both ends get the same month, week and weekday, from 00:00 to 02:00. The two hours between them
// exceed the one hour that CheckDataValid demands within a day, so the defaults pass.
void CDeviceTimeSetup::RefreshTimeWeek() {
    for (QComboBox* combo :
         {ui->cmbBMonth, ui->cmbBWeekNo, ui->cmbBWeek, ui->cmbEMonth, ui->cmbEWeekNo, ui->cmbEWeek}) {
        combo->setCurrentIndex(0);
    }
    ui->timeEdtBegin->setTime(QTime(0, 0));
    ui->timeEdtEnd->setTime(QTime(0, 0).addSecs(2 * kOneHourSecs));
}

// Gives 1 January 00:00 to 2 January 02:00 of the PC's current year, a period in order that
// CheckDataValid accepts.
void CDeviceTimeSetup::RefreshTimeDate() {
    const int year = QDate::currentDate().year();
    ui->dateEdtDSTBegin->setDate(QDate(year, 1, 1));
    ui->timeEdtDSTBegin->setTime(QTime(0, 0, 0));
    ui->dateEdtDSTEnd->setDate(QDate(year, 1, 2));
    ui->timeEdtDSTEnd->setTime(QTime(2, 0, 0));
}

// While the device's settings are read every control waits: one left
// enabled (the rule's Date and Week boxes, say) would take the keyboard as
// the panel opens, past the controls above it.
void CDeviceTimeSetup::EnableDlg(bool bEnable) {
    QWidget* const controls[] = {
        ui->cmbDataFormat, ui->cmbTimeFormat, ui->cmbTimeZone,     ui->dateEdtSys,      ui->timeEdtSys,
        ui->btnSynpc,      ui->btnOK,         ui->btnCancel,       ui->chkDSTEnable,    ui->checkBoxDate,
        ui->checkBoxWeek,  ui->cmbBMonth,     ui->cmbBWeekNo,      ui->cmbBDay,         ui->cmbBYear,
        ui->cmbBWeek,      ui->timeEdtBegin,  ui->dateEdtDSTBegin, ui->timeEdtDSTBegin, ui->cmbEMonth,
        ui->cmbEWeekNo,    ui->cmbEDay,       ui->cmbEYear,        ui->cmbEWeek,        ui->timeEdtEnd,
        ui->dateEdtDSTEnd, ui->timeEdtDSTEnd, ui->chkNTPEnable,    ui->lineNTPServer,   ui->lineNTPPort,
        ui->linePeriod};
    for (QWidget* control : controls) {
        control->setEnabled(bEnable);
    }
}

void CDeviceTimeSetup::SetDSTEnable(bool bEnable) {
    QWidget* const controls[] = {ui->chkDSTEnable, ui->cmbBMonth, ui->cmbBWeekNo,   ui->cmbBDay,
                                 ui->cmbBYear,     ui->cmbBWeek,  ui->timeEdtBegin, ui->cmbEMonth,
                                 ui->cmbEWeekNo,   ui->cmbEDay,   ui->cmbEYear,     ui->cmbEWeek,
                                 ui->timeEdtEnd};
    for (QWidget* control : controls) {
        control->setEnabled(bEnable);
    }
}

void CDeviceTimeSetup::OpenDTSCfg() { SetDSTCfgVisible(true); }

void CDeviceTimeSetup::CloseDTSCfg() { SetDSTCfgVisible(false); }

void CDeviceTimeSetup::SetDSTCfgVisible(bool visible) {
    QWidget* const widgets[] = {ui->chkDSTEnable, ui->labelType,    ui->labBTime,   ui->labETIME,
                                ui->widget,       ui->wgtBeginTime, ui->wgtEndTime, ui->lineDst};
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

// Each rule box comes and goes with the label that names it.
void CDeviceTimeSetup::ShowWeek(bool show) {
    const QList<QWidget*> weekly = {ui->cmbBWeek,   ui->lblBWeek,   ui->cmbEWeek,   ui->lblEWeek,
                                    ui->cmbBWeekNo, ui->lblBWeekNo, ui->cmbEWeekNo, ui->lblEWeekNo};
    for (QWidget* widget : weekly) widget->setVisible(show);
    const QList<QWidget*> daily = {ui->cmbBDay, ui->lblBDay, ui->cmbEDay, ui->lblEDay};
    for (QWidget* widget : daily) widget->setVisible(!show);
}

void CDeviceTimeSetup::SetItemsVisible(bool visible) {
    QWidget* const widgets[] = {ui->labDataFormat, ui->cmbDataFormat, ui->labTimeFormat, ui->cmbTimeFormat};
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

// Rows of the month's calendar run Monday to Sunday; the first holds day 1.
void CDeviceTimeSetup::translateDate(int year, int month, int day, bool begin) {
    const QDate date(year, month, day);
    if (m_pTimeConfig == nullptr || !date.isValid()) {
        return;
    }
    const int firstWeekday = QDate(year, month, 1).dayOfWeek();  // 1 Monday ... 7 Sunday
    const int row = (day - 1 + firstWeekday - 1) / 7 + 1;
    const int week = row >= 5 ? -1 : row;
    const int weekday = date.dayOfWeek() % 7;  // 0 Sunday
    if (begin) {
        m_pTimeConfig->dstBeginWeek = week;
        m_pTimeConfig->dstBeginWeekday = weekday;
    } else {
        m_pTimeConfig->dstEndWeek = week;
        m_pTimeConfig->dstEndWeekday = weekday;
    }
}

void CDeviceTimeSetup::ShowDeviceClock(const QDateTime& clock) {
    ui->dateEdtSys->setDate(clock.date());
    ui->timeEdtSys->setTime(clock.time());
}

// The device clock ticks only while the panel shows it: a hidden field that
// changes each second still tells a screen reader of every change. A clock
// stopped by the panel's hiding goes on when the panel shows again.
void CDeviceTimeSetup::StartClock() {
    // Remembered even when the panel is hidden and the timer does not start; eventFilter reads it
    // when the panel shows again.
    m_bClockWanted = true;
    if (m_pFloatDlg->isVisible()) m_pClockTimer->start(kClockTickMs);
}

void CDeviceTimeSetup::StopClock() {
    m_bClockWanted = false;
    m_pClockTimer->stop();
}

// Moves the clock on by reading the two fields and adding one second; no other copy of the time is
// kept. Going through seconds since the epoch carries the change over midnight and month ends, so
// 2024-02-28 23:59:59 becomes 2024-02-29 00:00:00.
void CDeviceTimeSetup::OnTimeOut() {
    const QDateTime shown(ui->dateEdtSys->date(), ui->timeEdtSys->time());
    ShowDeviceClock(QDateTime::fromSecsSinceEpoch(shown.toSecsSinceEpoch() + 1));
}

// Called as the date or the time field gains or loses the focus. The clock stops while a field has
// it, because the next tick would overwrite what is being typed, and then goes on from the time
// left in the fields. Entering a field is enough to mark the time as edited, even if nothing is
// changed.
void CDeviceTimeSetup::OnDateChanged(bool focused) {
    m_bTimeEdited = true;
    if (focused) {
        StopClock();
    } else {
        StartClock();
    }
}

void CDeviceTimeSetup::OnTimeChanged(bool focused) { OnDateChanged(focused); }

void CDeviceTimeSetup::OnSelchangeCmbDataFormat(int nIndex) {
    // The combo reports -1 when nothing is selected, which must not index the table. Only the
    // display changes; the time sent to the device always has the year first.
    if (nIndex >= 0 && nIndex < static_cast<int>(std::size(kDateFormats))) {
        ui->dateEdtSys->setDisplayFormat(QString::fromLatin1(kDateFormats[nIndex]));
    }
}

void CDeviceTimeSetup::OnSelchangeCmbTimeFormat(int nIndex) {
    if (nIndex != 0 && nIndex != 1) {
        return;
    }
    const bool hours24 = nIndex == 1;
    ui->timeEdtSys->setDisplayFormat(hours24 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm:ss AP"));
    QTimeEdit* const edits[] = {ui->timeEdtBegin, ui->timeEdtEnd, ui->timeEdtDSTBegin, ui->timeEdtDSTEnd};
    for (QTimeEdit* edit : edits) {
        edit->setDisplayFormat(hours24 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm AP"));
    }
}

// Refills the day list of one end of the period. Four combos share this slot, so the sender
// decides the end, and the month is read from its combo because the argument may be a year's
// index. Choosing February for the end gives cmbEDay the days 1 to 29. The refill puts the day
// back to 1, and with no month selected the list stays empty.
void CDeviceTimeSetup::OnSelchangeCmbMonth(int) {
    QObject* from = sender();
    if (from == nullptr) {
        return;
    }
    const bool begin = from == ui->cmbBMonth || from == ui->cmbBYear;
    QComboBox* days = begin ? ui->cmbBDay : ui->cmbEDay;
    const int month = (begin ? ui->cmbBMonth : ui->cmbEMonth)->currentIndex();
    days->clear();
    if (month < 0 || month >= 12) {
        return;
    }
    for (int day = 1; day <= kDaysPerMonth[month]; ++day) {
        days->addItem(QString::number(day));
    }
}

void CDeviceTimeSetup::OnBtnClickedRadio() {}

void CDeviceTimeSetup::OnBtnDateClicked() {
    // A click that clears the box leaves the mode shown as it is; only one that ticks it switches.
    if (ui->checkBoxDate->isChecked()) {
        ShowRuleMode(true);
    }
}

void CDeviceTimeSetup::OnBtnWeekClicked() {
    if (ui->checkBoxWeek->isChecked()) {
        ShowRuleMode(false);
    }
}

// A date-mode period is checked as full date-times: the end must lie more
// than an hour after the begin on the same day, and not before it otherwise.
bool CDeviceTimeSetup::CheckDataValid() {
    // SaveSettings uses the record without a test of its own, so this refusal has to come before
    // it.
    if (m_pTimeConfig == nullptr) {
        return false;
    }
    QString fault;
    if (ui->checkBoxDate->isChecked()) {
        // Compared as written, in no zone: a begin inside the PC's own
        // daylight-saving gap is as good as any other.
        const QDateTime begin(ui->dateEdtDSTBegin->date(), ui->timeEdtDSTBegin->time(), Qt::UTC);
        const QDateTime end(ui->dateEdtDSTEnd->date(), ui->timeEdtDSTEnd->time(), Qt::UTC);
        // From 01:00 to 02:00 is exactly 3600 seconds and is refused, while 01:00 to 02:01 passes.
        // An end earlier on the same day gives a negative number and gets this message as well.
        if (begin.date() == end.date() && begin.secsTo(end) <= kOneHourSecs) {
            fault = tr("The end time must larter than the begin time one hour!");
        } else if (end < begin) {
            fault = tr("The end time of daylight saving time must be later than the start time!");
        }
    } else if (ui->checkBoxWeek->isChecked()) {
        // Only a begin and end with the same month, week number and weekday are compared by time.
        // A begin month later than the end month is accepted, as a yearly rule can run across New
        // Year.
        const bool sameDay = ui->cmbBWeek->currentIndex() == ui->cmbEWeek->currentIndex() &&
                             ui->cmbBMonth->currentIndex() == ui->cmbEMonth->currentIndex() &&
                             ui->cmbBWeekNo->currentIndex() == ui->cmbEWeekNo->currentIndex();
        const QTime begin = ui->timeEdtBegin->time();
        const QTime end = ui->timeEdtEnd->time();
        if (sameDay && begin <= end && begin.secsTo(end) <= kOneHourSecs) {
            fault = tr("The end time must larter than the begin time one hour!");
        }
    }
    if (fault.isEmpty()) {
        return true;
    }
    KBGUI::KBMessageBox::ShowInformation(this, tr("Prompt"), fault, kOkButton);
    return false;
}

void CDeviceTimeSetup::OnBtnOKClicked() {
    if (CheckDataValid()) {
        SaveSettings();
    }
}

// Copies the controls into the record that was read and sends that record back, so fields the
// panel does not show keep the values the device gave. Nothing is sent while a read is unanswered,
// since the record is then still waiting to be filled.
void CDeviceTimeSetup::SaveSettings() {
    if (!m_bCanRequest) {
        return;
    }
    Quelt::DevConfigEx_SettingTime& config = *m_pTimeConfig;
    const int dateFormat = ui->cmbDataFormat->currentIndex();
    const bool hours24 = ui->cmbTimeFormat->currentIndex() == 1;
    const int formatIndex = dateFormat == 1 || dateFormat == 2 ? dateFormat : 0;
    // The capital HH stands for 24 hours and hh for 12: row 2 with the 12-hour standard gives
    // "dd-MM-yyyy hh:mm:ss".
    config.timeFormat = (QString::fromLatin1(kDateFormats[formatIndex]) +
                         (hours24 ? QStringLiteral(" HH:mm:ss") : QStringLiteral(" hh:mm:ss")))
                            .toUtf8()
                            .constData();
    config.dateFormat = static_cast<uint8_t>(formatIndex);
    config.hour12 = hours24 ? 0 : 1;
    // The time is written in one fixed layout whatever formats are chosen, the same one
    // ParseDeviceTime reads. Three in the afternoon is sent as 15:00:00 even when the panel shows
    // it with PM.
    config.deviceTime = (ui->dateEdtSys->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                         ui->timeEdtSys->time().toString(QString::fromLatin1(kTimeFormat)))
                            .toUtf8()
                            .constData();
    const int row = ui->cmbTimeZone->currentIndex();
    config.timeZone = ZoneCodeOfRow(row);
    if (row >= 0 && row < m_listZoneKeys.size()) {
        config.timeZoneDesc = m_listZoneKeys.at(row).toUtf8().constData();
    }
    config.dstEnable = ui->chkDSTEnable->isChecked() ? 1 : 0;
    ReadDaylightSaving(config);
    config.ntpEnable = ui->chkNTPEnable->isChecked() ? 1 : 0;
    config.ntpServer = ui->lineNTPServer->text().toUtf8().constData();
    config.ntpPort = ui->lineNTPPort->text().toInt();
    config.ntpPeriod = ui->linePeriod->text().toInt();
    // Tells whether the user has entered the date or time field since the settings were shown; the
    // ticking clock alone does not set it.
    config.timeModified = m_bTimeEdited ? 1 : 0;
    StopClock();

    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    if (module == nullptr) {
        return;
    }
    // A negative result means the request did not go out, so the failure is reported at once and
    // the overlay is not started.
    if (module->SendSetConfigEx(m_pTimeConfig) < 0) {
        ModuleNotification(tr("Failed to save data&amp;time info!"));
        return;
    }
    m_pWaiting->StartWaiting();
    m_nPendingRequest = kPendingSave;
}

// The period of the mode shown; with neither mode box checked the record
// keeps the device's period.
void CDeviceTimeSetup::ReadDaylightSaving(Quelt::DevConfigEx_SettingTime& config) const {
    if (ui->checkBoxDate->isChecked()) {
        const QDate begin = ui->dateEdtDSTBegin->date();
        const QDate end = ui->dateEdtDSTEnd->date();
        // Week 0 marks the record as date mode, and ShowDaylightSaving decides by it at the next
        // read. Without this, a device that had a week rule would show that mode again.
        config.dstBeginWeek = 0;
        config.dstEndWeek = 0;
        config.dstBeginYear = begin.year();
        config.dstBeginMonth = begin.month();
        config.dstBeginDay = begin.day();
        config.dstBeginHour = ui->timeEdtDSTBegin->time().hour();
        config.dstBeginMinute = ui->timeEdtDSTBegin->time().minute();
        config.dstEndYear = end.year();
        config.dstEndMonth = end.month();
        config.dstEndDay = end.day();
        config.dstEndHour = ui->timeEdtDSTEnd->time().hour();
        config.dstEndMinute = ui->timeEdtDSTEnd->time().minute();
        return;
    }
    if (!ui->checkBoxWeek->isChecked()) {
        return;
    }
    // The reverse of what ShowDaylightSaving does: month index 2 becomes March, 3, and the
    // LastWeek entry becomes -1. The year and day in the record are left as they were, since a
    // week rule does not use them.
    config.dstBeginHour = ui->timeEdtBegin->time().hour();
    config.dstBeginMinute = ui->timeEdtBegin->time().minute();
    config.dstEndHour = ui->timeEdtEnd->time().hour();
    config.dstEndMinute = ui->timeEdtEnd->time().minute();
    config.dstBeginWeek = WeekOfIndex(ui->cmbBWeekNo->currentIndex());
    config.dstBeginMonth = ui->cmbBMonth->currentIndex() + 1;
    config.dstBeginWeekday = ui->cmbBWeek->currentIndex();
    config.dstEndWeek = WeekOfIndex(ui->cmbEWeekNo->currentIndex());
    config.dstEndMonth = ui->cmbEMonth->currentIndex() + 1;
    config.dstEndWeekday = ui->cmbEWeek->currentIndex();
}

// Handles the answer to a save, recognised by the record as in onGetInfo. On failure the panel
// stays open with the user's entries still in it; only success closes it.
void CDeviceTimeSetup::onSetInfo(int nResult, Quelt::DevConfigEx_Base* pConfig) {
    if (pConfig == nullptr || pConfig != m_pTimeConfig) {
        return;
    }
    m_bCanRequest = true;
    m_pWaiting->StopWaiting(true);
    if (nResult != 0) {
        ModuleNotification(tr("Failed to save data&amp;time info!"));
        return;
    }
    ModuleNotification(tr("Save data&time info successful!"));
    ClosePage();
}

// Sends the PC's current time in a record of its own, so the reply cannot be taken for that of the
// settings. The panel keeps no reference to it and shows no overlay; the fields change only when
// OnSetCurDateTime receives a successful reply.
void CDeviceTimeSetup::OnBtnClickedSynpc() {
    Quelt::IXSDKDevConfigEx* module = DevConfigEx();
    if (module == nullptr) {
        return;
    }
    Quelt::DevLogin_Info login;
    CDeviceConfigManager::CreateSelectedDevLoginInfo(m_nDeviceId, login);
    auto* record = Quelt::ConfigExFactory<Quelt::DevConfigEx_Operator_SetCurrentTime>(login, false);
    record->currentTime =
        QDateTime::currentDateTime().toString(QString::fromLatin1(kDeviceTimeFormat)).toUtf8().constData();
    module->SendOperatorEx(record);
    record->Release();
}

void CDeviceTimeSetup::OnSetCurDateTime(int ret, QString strDateTime) {
    QDate date;
    QTime time;
    if (ret != 0 || !ParseDeviceTime(strDateTime, date, time)) {
        return;
    }
    // Starting the timer afresh gives the new time a full second before the first tick, instead of
    // what was left of the old interval.
    StopClock();
    ui->dateEdtSys->setDate(date);
    ui->timeEdtSys->setTime(time);
    StartClock();
}

void CDeviceTimeSetup::OnGetDevTimeTimeOut() {
    ModuleNotification(tr("Waiting for the device time out, please try again!"));
    // Without the device's settings there is nothing to edit, so a read that times out closes the
    // panel. After a save that times out it stays open and keeps the user's entries.
    if (m_nPendingRequest == kPendingRead) {
        ClosePage();
    }
}

void CDeviceTimeSetup::OnBtnCancelClicked() { ClosePage(); }

// The closing has two steps: SlideOut starts it here, and OnAnimationFinished completes it through
// DevCfgPanel::Finish when the panel reports the end of its animation. m_nCloseAction is handed to
// both.
void CDeviceTimeSetup::ClosePage() {
    DevCfgPanel::SlideOut(m_pFloatDlg, m_nCloseAction);
    emit sgnEnableParentWgt(true);
}

void CDeviceTimeSetup::OnAnimationFinished() { DevCfgPanel::Finish(m_pFloatDlg, m_nCloseAction); }

// Closes the panel when the page around it hides, and pauses the clock while the panel itself is
// hidden. The events are only observed: the base class's result is returned, so they still reach
// their widgets.
bool CDeviceTimeSetup::eventFilter(QObject* watched, QEvent* event) {
    QWidget* parent = parentWidget();
    const bool watchedParent = parent != nullptr && (watched == parent || watched == parent->parentWidget());
    if (watchedParent && DevCfgPanel::IsHideEvent(event)) {
        ClosePage();
    }
    if (watched == m_pFloatDlg && DevCfgPanel::IsHideEvent(event)) {
        // Stops the timer directly and not through StopClock, which would also clear
        // m_bClockWanted and so keep the clock from going on at the next Show.
        m_pClockTimer->stop();
    } else if (watched == m_pFloatDlg && event->type() == QEvent::Show && m_bClockWanted) {
        m_pClockTimer->start(kClockTickMs);
    }
    return QWidget::eventFilter(watched, event);
}

// The shown device clock keeps showing the same instant in the chosen zone.
// It goes through the PC's local time, so a daylight-saving change of the
// PC's own zone between the two instants shows in the result. A row outside
// the table, or a device zone code TIME_ZONE_HOUR does not know, moves
// nothing.
void CDeviceTimeSetup::OnCurrentTimeZoneIndexChanged(int row) {
    const int code = ZoneCodeOfRow(row);
    // Rows that share a zone code differ only in their location, so changing between them leaves
    // the clock alone; SaveSettings still stores the new row's key.
    if (code < 0 || code == m_nCurZoneCode) {
        return;
    }
    const int oldCode = m_nCurZoneCode;
    // Stored before the old code is tested, so that after an unknown device code the next change
    // is reckoned from a known one.
    m_nCurZoneCode = code;
    if (!IsKnownZoneCode(oldCode)) {
        return;
    }
    const float shiftHours = Quelt::TIME_ZONE_HOUR[code] - Quelt::TIME_ZONE_HOUR[oldCode];
    // Zones may differ by parts of an hour: a difference of 5.5 hours gives 19800 seconds, which
    // moves a shown 10:00 to 15:30.
    const auto shift = static_cast<int64_t>(shiftHours * 3600.0f);
    const QDateTime shown(ui->dateEdtSys->date(), ui->timeEdtSys->time());
    const auto seconds = static_cast<uint32_t>(shown.toSecsSinceEpoch());
    // A shift to the west is negative and becomes a large unsigned number, but the sum wraps round
    // to the right value: -3600 turns into 4294963696, and adding it modulo 2^32 takes off exactly
    // 3600 seconds.
    const uint32_t moved = seconds + static_cast<uint32_t>(shift);
    ShowDeviceClock(QDateTime::fromSecsSinceEpoch(moved));
}

void CDeviceTimeSetup::OnCurrentTimeZoneDescIndexChanged(int index) { m_nCurZoneDescIndex = index; }

}  // namespace Rigwright
