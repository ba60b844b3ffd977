// What the two attendance-record extraction pages share: the range edits,
// the record table with its four columns, the names of the attendance
// methods, and the look of the progress bar.
#pragma once

#include <QString>

#include <map>

class QDateTimeEdit;
class QStandardItemModel;
class QTableView;
class QSortFilterProxyModel;

namespace KWDXLogic {
struct tagAccessAttendanceData;
}

namespace Rigwright {
namespace Attendance {

// The progress bar's style sheet.
extern const char kProgressBarStyle[];

// The end edit at today's 23:59:59, the start edit one calendar month
// earlier at 00:00:00.
void InitRange(QDateTimeEdit* start, QDateTimeEdit* end);
// The edits' background for the skin in effect ("White" in any case: white).
QString EditStyle();

// Four columns (time, user ID, name, method) with headers translated in the
// page's context; the table shows the model through the proxy.
void InitTable(const char* context, QStandardItemModel* model, QSortFilterProxyModel* proxy,
               QTableView* table);

// Attendance methods 2-13, 14-27 and 28-35 to their event types.
void FillMethodMap(std::map<int, int>& methods);
// The method's display name: "Hand" for 100, the event type's name for a
// mapped method (without its last two characters in the "zh_cn" client),
// "Unknown" otherwise.
QString MethodName(const char* context, const std::map<int, int>& methods, int method);

// Inserts the record as row of the model: the time (local
// "yyyy-MM-dd hh:mm:ss"), the person's user ID and name (empty for an
// unknown person), and the method's name.
void InsertRow(QStandardItemModel* model, int row, const KWDXLogic::tagAccessAttendanceData& record,
               const QString& methodName);

// The device's name; empty for an unknown device.
QString DeviceName(int64_t deviceId);

}  // namespace Attendance
}  // namespace Rigwright
