// What the two attendance-record extraction pages share: the range edits,
// the record table with its four columns, the names of the attendance
// methods, and the look of the progress bar.
#pragma once

#include <QString>

#include <functional>
#include <map>

class QBoxLayout;
class QDateTimeEdit;
class QEvent;
class QObject;
class QProgressBar;
class QStandardItemModel;
class QTreeView;
class QWidget;

namespace Bellkit {
class CFloatDialog;
}
namespace KBGUI {
class KBProgressBar;
class KBSortFilterProxyModel;
class KBStandardItemModel;
}  // namespace KBGUI

namespace KWDXLogic {
struct tagAccessAttendanceData;
}

namespace Rigwright {
namespace Attendance {

// The floating panel an attendance page runs its form on: made with the
// page's parent as its parent, slid in and run modally when the page opens,
// slid out when it closes, and rejected once it has slid out, which ends the
// modal run. Its close button calls onCloseButton.
class Panel {
public:
    Panel(QWidget* page, int width, const QString& title, std::function<void()> onCloseButton);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    Bellkit::CFloatDialog* Dialog() const { return m_pFloatDlg; }
    // Slides in and runs modally; returns once the panel has closed.
    void Run();
    // Slides out.
    void Close();
    // Whether the event hides the page's parent (which closes the panel).
    static bool HidesParent(const QWidget* page, const QObject* watched, const QEvent* event);

private:
    void OnAnimationFinished();

    Bellkit::CFloatDialog* m_pFloatDlg;
    int m_nCloseMode = -1;  // 0 once closed: the end of the slide rejects
};

// The page's progress bar, hidden, at position 2 of the progress row.
KBGUI::KBProgressBar* NewProgressBar(QWidget* page, QBoxLayout* row);
// Shows a hidden progress bar and disables the range edits.
void ShowProgress(QProgressBar* bar, QWidget* start, QWidget* end);

// The end edit at today's 23:59:59, the start edit one calendar month
// earlier at 00:00:00.
void InitRange(QDateTimeEdit* start, QDateTimeEdit* end);
// The edits' background for the skin in effect ("White" in any case: white).
QString EditStyle();

// Four columns (time, user ID, name, method) with headers translated in the
// page's context; the table shows the model through the proxy.
// The page owns the models it makes.
void InitTable(const char* context, QObject* page, KBGUI::KBStandardItemModel*& model,
               KBGUI::KBSortFilterProxyModel*& proxy, QTreeView* table);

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
