/*
 * Edits a day's periods as six rows of times, with a box for each weekday the rows should apply
 * to. The caller fills it with UpdateData and SetDays, runs it, and after acceptance reads GetData
 * and GetDays. Rows are turned into seconds from midnight and merged by
 * QAlarmDayEditor::SweepBoundaries, so overlapping rows come back as one period. The "all" box and
 * the day boxes keep each other in step through their click handlers.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayDetailEditor.h"

#include <QLabel>
#include <QMap>
#include <QTime>

#include <algorithm>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayEditor.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"
#include "ui_QAlarmDayDetailEditor.h"

namespace {

constexpr int kRows = 6;
const QTime kMidnight(0, 0, 0);

}  // namespace

QAlarmDayDetailEditor::QAlarmDayDetailEditor(QWidget* parent)
    : KBGUI::KBCustomDialog(parent), m_pUi(new Ui::QAlarmDayDetailEditor) {
    auto* page = new QWidget(GetCentralWidget());
    m_pUi->setupUi(page);
    AddCentralWidget(page);
    // Rows of time fields and day boxes have no use for more room: a larger
    // dialog would only stretch the fields and open empty bands between
    // them, so the dialog keeps the size of its form.
    GetCentralWidget()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The place in this list is the day's bit in the mask of SetDays and GetDays: Sunday is bit 0,
    // Saturday bit 6.
    m_days = {m_pUi->chkSunday,   m_pUi->chkMonday, m_pUi->chkTuesday, m_pUi->chkWednesday,
              m_pUi->chkThursday, m_pUi->chkFriday, m_pUi->chkSaturday};
    connect(this, &KBGUI::KBCustomDialog::SignalOkButtonClicked, this,
            &QAlarmDayDetailEditor::OnBtnOkClicked);
    connect(this, &KBGUI::KBCustomDialog::SignalCancelButtonClicked, this,
            &QAlarmDayDetailEditor::OnBtnCancelClicked);
    // clicked comes from the user and not from setChecked, so the two handlers can set each
    // other's boxes without calling each other in a circle.
    connect(m_pUi->chkAll, &QCheckBox::clicked, this, &QAlarmDayDetailEditor::OnChkAll);
    for (QCheckBox* day : m_days)
        connect(day, &QCheckBox::clicked, this, &QAlarmDayDetailEditor::OnUpdateChkAll);
    // Chinese runs the number on without a blank.
    const QString blank =
        QSystem::GetInstance()->language == QLatin1String("zh_cn") ? QString() : QStringLiteral(" ");
    const QList<QLabel*> labels = {m_pUi->label_1, m_pUi->label_2, m_pUi->label_3,
                                   m_pUi->label_4, m_pUi->label_5, m_pUi->label_6};
    for (int row = 0; row < labels.size(); ++row) {
        labels.at(row)->setText(tr("Period") + blank + QString::number(row + 1));
        // The begin edit is named by the row's label; the end edit, beside a
        // dash, by its own.
        if (QTimeEdit* end = RowEdit(row + 1, false))
            end->setAccessibleName(tr("End of %1").arg(labels.at(row)->text()));
    }
    // Qt holds a resize to the minimum size, so asking for one pixel brings the dialog down to
    // what its form needs.
    resize(1, 1);
}

QAlarmDayDetailEditor::~QAlarmDayDetailEditor() { delete m_pUi; }

// Finds the edit by its object name: the last character is the row and the rest tells begin from
// end, so "timeEditBegin3" is the begin of row 3. A new time edit in the form whose name ends in a
// row's digit would be taken for an end edit, so names matter here.
QTimeEdit* QAlarmDayDetailEditor::RowEdit(int row, bool begin) const {
    for (QTimeEdit* edit : findChildren<QTimeEdit*>()) {
        const QString name = edit->objectName();
        if (name.isEmpty() || name.back().digitValue() != row) continue;
        if (name.chopped(1) == QLatin1String("timeEditBegin") ? begin : !begin) return edit;
    }
    return nullptr;
}

void QAlarmDayDetailEditor::UpdateData(const QList<QPair<int, int>>& periods) {
    if (periods.size() > kRows) return;
    for (int row = 1; row <= periods.size(); ++row) {
        QTimeEdit* begin = RowEdit(row, true);
        QTimeEdit* end = RowEdit(row, false);
        // Periods are seconds from midnight: 30600 shows as 08:30:00. Rows beyond the given
        // periods keep the times they have.
        if (begin != nullptr) begin->setTime(kMidnight.addSecs(periods.at(row - 1).first));
        if (end != nullptr) end->setTime(kMidnight.addSecs(periods.at(row - 1).second));
    }
}

int QAlarmDayDetailEditor::GetData(QList<QPair<int, int>>& periods) const {
    periods.clear();
    QMap<int, int> weights;
    for (int row = 1; row <= kRows; ++row) {
        QTimeEdit* beginEdit = RowEdit(row, true);
        QTimeEdit* endEdit = RowEdit(row, false);
        if (beginEdit == nullptr || endEdit == nullptr) continue;
        const int begin = kMidnight.secsTo(beginEdit->time());
        const int end = kMidnight.secsTo(endEdit->time());
        // A row with equal times counts as unused and adds no period.
        if (begin >= end) continue;
        // Each row adds one at its begin and takes one off at its end. Rows 08:00 to 12:00 and
        // 10:00 to 14:00 give +1 at 28800 and 36000 and -1 at 43200 and 50400, which the sweep
        // merges into 28800 to 50400.
        weights[begin] += 1;
        weights[end] -= 1;
    }
    const QList<int> boundaries = QAlarmDayEditor::SweepBoundaries(weights);
    if (boundaries.size() % 2 != 0) return -1;
    for (int i = 0; i < boundaries.size(); i += 2)
        periods.append(qMakePair(boundaries.at(i), boundaries.at(i + 1)));
    return 0;
}

bool QAlarmDayDetailEditor::CheckTimeZoneValid() {
    for (int row = 1; row <= kRows; ++row) {
        QTimeEdit* begin = RowEdit(row, true);
        QTimeEdit* end = RowEdit(row, false);
        if (begin == nullptr || end == nullptr) return false;
        // Equal times pass, since GetData skips such a row. The check stops at the first bad row,
        // so one notification appears at a time.
        if (end->time() >= begin->time()) continue;
        KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(
            tr("At %1 row, the end time is earlier than the start time.").arg(row));
        return false;
    }
    return true;
}

void QAlarmDayDetailEditor::SetDays(int mask) {
    for (int day = 0; day < m_days.size(); ++day) m_days.at(day)->setChecked((mask & (1 << day)) != 0);
    // setChecked sends no click, so the "all" box has to be brought up to date by hand.
    OnUpdateChkAll();
}

int QAlarmDayDetailEditor::GetDays() const {
    int mask = 0;
    for (int day = 0; day < m_days.size(); ++day)
        if (m_days.at(day)->isChecked()) mask |= 1 << day;
    return mask;
}

void QAlarmDayDetailEditor::OnBtnOkClicked() {
    if (CheckTimeZoneValid()) {
        accept();
    } else {
        // A rejected dialog does not return Accepted, so QAlarmDayEditor::OnDetail takes nothing
        // from its rows.
        reject();
    }
}

void QAlarmDayDetailEditor::OnBtnCancelClicked() { close(); }

void QAlarmDayDetailEditor::OnChkAll() {
    // A click on a three-state box goes from unchecked to partial; this carries it on to checked,
    // so the user gets all or none. Partial is left to OnUpdateChkAll, for instance with three of
    // the seven days ticked.
    if (m_pUi->chkAll->checkState() == Qt::PartiallyChecked) m_pUi->chkAll->setCheckState(Qt::Checked);
    const bool all = m_pUi->chkAll->checkState() == Qt::Checked;
    for (QCheckBox* day : m_days) day->setChecked(all);
}

void QAlarmDayDetailEditor::OnUpdateChkAll() {
    const int ticked = static_cast<int>(
        std::count_if(m_days.begin(), m_days.end(), [](const QCheckBox* day) { return day->isChecked(); }));
    Qt::CheckState state = Qt::PartiallyChecked;
    if (ticked == 0) state = Qt::Unchecked;
    if (ticked == m_days.size()) state = Qt::Checked;
    m_pUi->chkAll->setCheckState(state);
}
