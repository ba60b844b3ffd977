/*
 * Ties seven day editors to their lock buttons and keeps the hour scale in line with the first
 * bar. A drag arrives as three signals: the start hands the dragged editor to the other locked
 * days as their source, each move repaints them, and the release saves the plans and clears the
 * sources. The map from editor to lock button, filled in the constructor, decides which days take
 * part.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDefenceTimeEditor.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <array>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayEditor.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayItem.h"
#include "ui_QAlarmDefenceTimeEditor.h"

namespace {

constexpr int kDays = 7;

}  // namespace

QAlarmDefenceTimeEditor::QAlarmDefenceTimeEditor(QWidget* parent)
    : QWidget(parent), m_pUi(new Ui::QAlarmDefenceTimeEditor) {
    m_pUi->setupUi(this);
    // Made before the event filter goes in, as the repositioning done there uses this item.
    m_pTimeItem = new QAlarmDayItem(this);
    m_pUi->editor0->installEventFilter(this);
    RePosTimeItem();
    const QList<QPushButton*> locks = {m_pUi->btn0, m_pUi->btn1, m_pUi->btn2, m_pUi->btn3,
                                       m_pUi->btn4, m_pUi->btn5, m_pUi->btn6};
    // Listed in day order, which the labels' numbers do not follow: day 4 is label_16.
    const QList<QLabel*> names = {m_pUi->label_2,  m_pUi->label_3, m_pUi->label_4, m_pUi->label_5,
                                  m_pUi->label_16, m_pUi->label_6, m_pUi->label_7};
    for (int day = 0; day < kDays; ++day) {
        QAlarmDayEditor* editor = Day(day);
        editor->SetDayName(names.at(day)->text());
        m_mapLocks.insert(editor, locks.at(day));
        connect(editor, &QAlarmDayEditor::SignalCopySettingToOthers, this,
                &QAlarmDefenceTimeEditor::OnCopySettingToOthers);
        connect(editor, &QAlarmDayEditor::SignalEditStart, this, &QAlarmDefenceTimeEditor::OnEditStart);
        connect(editor, &QAlarmDayEditor::SignalEditing, this, &QAlarmDefenceTimeEditor::OnEditing);
        connect(editor, &QAlarmDayEditor::SignalEditReady, this, &QAlarmDefenceTimeEditor::OnEditReady);
        connect(locks.at(day), &QPushButton::clicked, this, &QAlarmDefenceTimeEditor::OnBtnClicked);
    }
    connect(m_pUi->btnAll, &QPushButton::clicked, this, &QAlarmDefenceTimeEditor::OnBtnClicked);
}

QAlarmDefenceTimeEditor::~QAlarmDefenceTimeEditor() { delete m_pUi; }

QAlarmDayEditor* QAlarmDefenceTimeEditor::Day(int day) const {
    const std::array<QAlarmDayEditor*, kDays> days = {m_pUi->editor0, m_pUi->editor1, m_pUi->editor2,
                                                      m_pUi->editor3, m_pUi->editor4, m_pUi->editor5,
                                                      m_pUi->editor6};
    // Null outside 0 to 6, so higher bits in a copy mask are passed over.
    return day >= 0 && day < kDays ? days[day] : nullptr;
}

bool QAlarmDefenceTimeEditor::IsLocked(QAlarmDayEditor* editor) const {
    QPushButton* lock = m_mapLocks.value(editor, nullptr);
    return lock != nullptr && lock->isChecked();
}

void QAlarmDefenceTimeEditor::UpdateData(const QList<QPair<int, int>>* days) {
    if (days == nullptr) return;
    for (int day = 0; day < kDays; ++day)
        if (QAlarmDayEditor* editor = Day(day)) editor->UpdateData(days[day]);
}

int QAlarmDefenceTimeEditor::GetData(QList<QPair<int, int>>* days) {
    if (days == nullptr) return -1;
    for (int day = 0; day < kDays; ++day) {
        days[day].clear();
        if (QAlarmDayEditor* editor = Day(day)) editor->GetData(days[day]);
    }
    return 0;
}

// Widens the scale by its margin and shifts it left by half of that, so that hour 0 stands over
// the bar's left edge. A bar 720 wide at x 100 gets a scale 740 wide at x 90, whose first tick is
// drawn at 10. One pixel row stays free between scale and bar.
void QAlarmDefenceTimeEditor::RePosTimeItem() {
    auto* display = m_pUi->editor0->findChild<QWidget*>(QStringLiteral("wndDisplay"));
    if (display == nullptr) return;
    const QPoint left = display->mapTo(this, QPoint(0, 0));
    const QPoint right = display->mapTo(this, QPoint(display->width(), 0));
    const int margin = m_pTimeItem->Margin();
    m_pTimeItem->resize(right.x() - left.x() + margin, m_pTimeItem->height());
    m_pTimeItem->move(left.x() - margin / 2, left.y() - 2 - m_pTimeItem->height() + 1);
    m_pTimeItem->update();
}

bool QAlarmDefenceTimeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pUi->editor0 && event->type() == QEvent::Resize) RePosTimeItem();
    return QWidget::eventFilter(watched, event);
}

void QAlarmDefenceTimeEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RePosTimeItem();
}

// Bit n of iDays stands for day n: 5 (binary 101) replaces the plans of days 0 and 2. Zero or a
// negative mask copies nothing.
void QAlarmDefenceTimeEditor::OnCopySettingToOthers(int iDays, AlarmDefenceTime_t periods) {
    for (int day = 0; iDays > 0; ++day, iDays >>= 1) {
        if ((iDays & 1) == 0) continue;
        if (QAlarmDayEditor* editor = Day(day)) editor->UpdateData(periods);
    }
}

// An unlocked day's drag stays its own, even while other days are locked.
void QAlarmDefenceTimeEditor::OnEditStart(QAlarmDayEditor* editor) {
    if (!IsLocked(editor)) return;
    for (auto it = m_mapLocks.begin(); it != m_mapLocks.end(); ++it)
        if (it.key() != editor && it.value()->isChecked()) it.key()->UpdateToEditing(editor);
}

void QAlarmDefenceTimeEditor::OnEditing(QAlarmDayEditor* editor) {
    if (!IsLocked(editor)) return;
    // The other locked days got their source at the start, so a repaint is enough to follow the
    // drag.
    for (auto it = m_mapLocks.begin(); it != m_mapLocks.end(); ++it)
        if (it.key() != editor && it.value()->isChecked()) it.key()->update();
}

void QAlarmDefenceTimeEditor::OnEditReady(QAlarmDayEditor* editor) {
    if (!IsLocked(editor)) {
        editor->Save();
        return;
    }
    // Includes the dragged editor itself. The map is ordered by pointer, so the check need not run
    // in weekday order.
    QList<QAlarmDayEditor*> locked;
    for (auto it = m_mapLocks.begin(); it != m_mapLocks.end(); ++it)
        if (it.value()->isChecked()) locked.append(it.key());
    // All locked days or none: the first day that would exceed the limit
    // shows the tip and stops the check.
    bool fits = true;
    for (QAlarmDayEditor* day : locked) {
        if (day->CheckValue()) continue;
        fits = false;
        break;
    }
    // Saving waits until every day has passed, so a refusal leaves all plans as they were. The
    // source is cleared after Save, which takes the drag from it, and also when nothing was saved.
    for (QAlarmDayEditor* day : locked) {
        if (fits) day->Save();
        day->UpdateToEditing(nullptr);
    }
}

void QAlarmDefenceTimeEditor::OnBtnClicked() {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) return;
    if (button == m_pUi->btnAll) {
        // setChecked does not emit clicked, so this slot is not entered again.
        for (QPushButton* lock : m_mapLocks) lock->setChecked(button->isChecked());
        return;
    }
    bool all = true;
    for (QPushButton* lock : m_mapLocks) all = all && lock->isChecked();
    m_pUi->btnAll->setChecked(all);
}
