/*
 * Supplies the attendance pages with a modal sliding panel and with helpers that prepare the range
 * edits, the progress bar and the record table. Panel ties a close mode to the slide animation:
 * Run clears it, Close sets it, and the end of the slide ends the modal loop only if it was set.
 * For the records, InitTable has to run before InsertRow, because rows are written into the four
 * columns it creates, and MethodName expects the map that FillMethodMap fills.
 */
#include "DeviceConfig/DevCfgAttendance.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

#include "Bellwork/CFloatDialog.h"

#include "WDXMoudleManager.h"
#include "DeviceConfig/DevCfgFloatPanel.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBSkin.h"
#include "KBGui/KBStandardItemModel.h"
#include "KBGui/KBWidgets.h"
#include "KWDXLogic/AccessControl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/ACSUserDataManager.h"

namespace Rigwright {
namespace Attendance {

namespace {

// Lies outside the ranges that FillMethodMap covers (2 to 35), so the map lookup does not replace
// the name chosen for it.
constexpr int kMethodByHand = 100;
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

}  // namespace

const char kProgressBarStyle[] =
    "QProgressBar chunk{background-color: #0569FF;border-radius: 6px;width: 1px;};QProgressBar{\t\t\t"
    "background-color: rgb(35, 38, 41);border-radius: 6px;width: 1px;};";

Panel::Panel(QWidget* page, int width, const QString& title, std::function<void()> onCloseButton)
    : m_pFloatDlg(new Bellkit::CFloatDialog(page->parentWidget())) {
    m_pFloatDlg->SetTitle(title);
    m_pFloatDlg->SetFixWidth(width);
    // The page's style sheet is read once here, so it must be set before the Panel is made.
    m_pFloatDlg->SetCentralWidgetStyle(page->styleSheet());
    // The dialog is the context object, so the connection ends when the destructor deletes it. The
    // captured pointer stays right because a Panel cannot be copied.
    QObject::connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalAnimationFinished, m_pFloatDlg,
                     [this] { OnAnimationFinished(); });
    QObject::connect(m_pFloatDlg, &Bellkit::CFloatDialog::SignalBtnCloseClicked, m_pFloatDlg,
                     std::move(onCloseButton));
}

Panel::~Panel() { delete m_pFloatDlg; }

void Panel::Run() {
    // Must come before the slide: a 0 left from an earlier Close would make the end of the opening
    // slide reject the dialog at once.
    m_nCloseMode = -1;
    m_pFloatDlg->AnimaShow(true);
    m_pFloatDlg->exec();
}

void Panel::Close() { DevCfgPanel::SlideOut(m_pFloatDlg, m_nCloseMode); }

// The end of the opening slide leaves the panel running.
void Panel::OnAnimationFinished() { DevCfgPanel::Finish(m_pFloatDlg, m_nCloseMode); }

// Relies on the caller having an event filter on the page's parent. The null test keeps a page
// without a parent from matching a null watched object.
bool Panel::HidesParent(const QWidget* page, const QObject* watched, const QEvent* event) {
    return DevCfgPanel::IsHideEvent(event) && page->parent() != nullptr && watched == page->parent();
}

KBGUI::KBProgressBar* NewProgressBar(QWidget* page, QBoxLayout* row) {
    auto* bar = new KBGUI::KBProgressBar(page);
    bar->setStyleSheet(QString::fromLatin1(kProgressBarStyle));
    bar->hide();
    row->insertWidget(2, bar);
    return bar;
}

void ShowProgress(QProgressBar* bar, QWidget* start, QWidget* end) {
    // isHidden tells whether the bar itself was hidden, not whether it is on screen, so repeated
    // calls do nothing even while the page is not visible.
    if (bar->isHidden()) {
        bar->show();
        start->setEnabled(false);
        end->setEnabled(false);
    }
}

void InitRange(QDateTimeEdit* start, QDateTimeEdit* end) {
    const QDate today = QDate::currentDate();
    end->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    // addMonths falls back to the last valid day of a shorter month: on 31 March the range starts
    // on 28 or 29 February.
    start->setDateTime(QDateTime(today.addMonths(-1), QTime(0, 0, 0)));
}

QString EditStyle() {
    return KBGUI::GetSkinVersion().contains(QLatin1String("White"), Qt::CaseInsensitive)
               ? QStringLiteral("background-color:#ffffff;")
               : QStringLiteral("background-color:#232629;");
}

void InitTable(const char* context, QObject* page, KBGUI::KBStandardItemModel*& model,
               KBGUI::KBSortFilterProxyModel*& proxy, QTreeView* table) {
    model = new KBGUI::KBStandardItemModel(page);
    proxy = new KBGUI::KBSortFilterProxyModel(page);
    // The columns must exist before the titles are set, since Qt's standard model refuses header
    // data for a section it does not have.
    model->setColumnCount(4);
    const char* const headers[] = {QT_TRANSLATE_NOOP("CDevCfgExtractAttendceEx", "Time"),
                                   QT_TRANSLATE_NOOP("CDevCfgExtractAttendceEx", "User ID"),
                                   QT_TRANSLATE_NOOP("CDevCfgExtractAttendceEx", "Name"),
                                   QT_TRANSLATE_NOOP("CDevCfgExtractAttendceEx", "Attendance Method")};
    const int widths[] = {150, 100, 100, 150};
    for (int column = 0; column < 4; ++column) {
        // The titles are marked for translation in one fixed context but looked up in the
        // caller's, so another context needs its own entries or shows the English text.
        model->setHeaderData(column, Qt::Horizontal, QCoreApplication::translate(context, headers[column]));
    }
    proxy->setSourceModel(model);
    table->setModel(proxy);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The keyboard reaches the records (the arrows inside); a click takes
    // no focus, as it never did.
    table->setFocusPolicy(Qt::TabFocus);
    // A column is at least as wide as its title needs; the last one takes
    // what the table has left.
    table->header()->setStretchLastSection(true);
    for (int column = 0; column < 4; ++column) {
        // The size hint comes from the header's model, so this has to follow setModel and the
        // titles. A title needing 130 pixels widens a 100 pixel column to 130.
        table->setColumnWidth(column, std::max(widths[column], table->header()->sectionSizeHint(column)));
    }
}

void FillMethodMap(std::map<int, int>& methods) {
    // Each range is a constant shift: 2 to 13 become 107 to 118, 14 to 27 become 147 to 160, and
    // 28 to 35 become 5001 to 5008.
    for (int method = 2; method <= 13; ++method) methods[method] = method + 105;
    for (int method = 14; method <= 27; ++method) methods[method] = method + 133;
    for (int method = 28; method <= 35; ++method) methods[method] = method + 4973;
}

QString MethodName(const char* context, const std::map<int, int>& methods, int method) {
    QString name = QCoreApplication::translate(context, "Unknown");
    if (method == kMethodByHand) {
        name = QCoreApplication::translate(context, "Hand");
    }
    // The map is consulted last and wins over both names above.
    const auto it = methods.find(method);
    if (it != methods.end()) {
        name = QCommon::GetAlarmNameByType(it->second, 0);
        // The Chinese names end in a word for "event", which a method does
        // not carry.
        if (QSystem::GetInstance()->language == QLatin1String("zh_cn")) {
            name.chop(2);
        }
    }
    return name;
}

void InsertRow(QStandardItemModel* model, int row, const KWDXLogic::tagAccessAttendanceData& record,
               const QString& methodName) {
    KWDXModel::_PERSON person;
    if (auto* persons = static_cast<KWDXModel::ACSUserDataManager*>(theApp.pUserDataManager)) {
        // Without a user manager the person stays as constructed and the row is still inserted, so
        // the record's time and method are not lost.
        persons->GetPersonByID(record.nPersonId, person, true);
    }
    // The row must exist before setData, because index() is invalid for a row the model does not
    // have.
    model->insertRow(row);
    const QString cells[] = {
        QDateTime::fromMSecsSinceEpoch(record.nAttendanceTime).toString(QLatin1String(kTimeFormat)),
        person.strUserId, person.strName, methodName};
    for (int column = 0; column < 4; ++column) {
        model->setData(model->index(row, column), cells[column], Qt::EditRole);
    }
}

QString DeviceName(int64_t deviceId) {
    QString name;
    KWDXLogic::IDeviceManager* devices = theApp.pDeviceManager;
    if (KWDXLogic::IDevice* device = devices != nullptr ? devices->GetDevice(deviceId) : nullptr) {
        // The name is copied into the QString before Release gives back the reference obtained
        // from GetDevice.
        name = QString::fromUtf8(device->GetName());
        device->Release();
    }
    return name;
}

}  // namespace Attendance
}  // namespace Rigwright
