/*
 * Shows one day as a bar of periods and lets the mouse draw or erase them in quarter-hour steps.
 * Hovering picks the mode, a press and drag set the two times of a stroke, and signals announce
 * its start, progress and end. This class does not save the stroke itself on release: whoever
 * receives the signals calls SaveData or Save, and may use UpdateToEditing to make other days
 * follow the same stroke. Periods are pairs of seconds from midnight, at most six after a stroke.
 * The detail dialog is the other way to change them.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayEditor.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QtMath>

#include <algorithm>

#include "AlarmConfig/AlarmSchemeEditor/QAlarmDefenceTimeEditor/QAlarmDayDetailEditor.h"
#include "Bellwork/CommonFun.h"
#include "KBGui/KBSkin.h"
#include "ui_QAlarmDayEditor.h"

namespace {

// The day ends at 23:59:59, so a period up to midnight ends at 86399 and not at 86400.
constexpr int kLastSecond = 86399;
constexpr int kQuarter = 900;
// Six periods: twelve boundaries.
constexpr int kMaxBoundaries = 12;
// One line for each hour of the day and one to close the last hour.
constexpr int kScaleLines = 25;
constexpr int kCursorSize = 18;
const char kDrawCursor[] = "DrawTime.png";
const char kEraseCursor[] = "CleanTime.png";

int MouseX(const QMouseEvent* event) { return qFloor(event->localPos().x() + 0.5); }

}  // namespace

QAlarmDayEditor::QAlarmDayEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmDayEditor) {
    m_pUi->setupUi(this);
    m_pDisplay = m_pUi->wndDisplay;
    const bool white = KBGUI::GetSkinVersion() == QLatin1String("White");
    m_periodColor = QColor(white ? "#5DE6A3" : "#3AAA24");
    m_scaleColor = QColor(white ? "#E5E5E5" : "#DDDDDD");
    m_pDisplay->installEventFilter(this);
    qRegisterMetaType<AlarmDefenceTime_t>("AlarmDefenceTime_t");
    qRegisterMetaType<QAlarmDayEditor*>("QAlarmDayEditor*");
    connect(m_pUi->btnDetail, &QPushButton::clicked, this, &QAlarmDayEditor::OnDetail);
    // Queued, so the tip appears once the mouse handling that asked for it has returned.
    connect(this, &QAlarmDayEditor::SignalInternalShowTip, this, &QAlarmDayEditor::OnShowTip,
            Qt::QueuedConnection);
}

QAlarmDayEditor::~QAlarmDayEditor() { delete m_pUi; }

void QAlarmDayEditor::UpdateData(const QList<QPair<int, int>>& periods) {
    m_periods = periods;
    m_pDisplay->update();
}

void QAlarmDayEditor::SetDayName(const QString& day) {
    m_pUi->btnDetail->setAccessibleName(tr("Edit %1 Periods").arg(day));
}

void QAlarmDayEditor::GetData(QList<QPair<int, int>>& periods) const { periods = m_periods; }

int QAlarmDayEditor::PosToTime(int x, int width) {
    if (x < 0 || width < 1) return 0;
    if (x > width) return kLastSecond;
    // The product is taken in 64 bits, as 86399 times a large x would overflow an int. At width
    // 240, x = 60 gives 21599, the fraction being cut off.
    return static_cast<int>(static_cast<qint64>(kLastSecond) * x / width);
}

int QAlarmDayEditor::TimeToPos(int seconds, int width) {
    if (seconds < 0 || width < 1) return 0;
    if (seconds > kLastSecond) return width;
    return static_cast<int>(static_cast<qint64>(width) * seconds / kLastSecond);
}

// Direction 0 rounds down to a quarter hour and 1 rounds up: 1000 gives 900 or 1800. k keeps a
// time already on a quarter where it is, so 1800 stays 1800. Rounding 86399 up would give 86400,
// which the min brings back to the day's last second.
int QAlarmDayEditor::FixTime(int seconds, int direction) {
    const int k = direction > 0 && seconds % kQuarter == 0 ? 1 : 0;
    return std::min(kLastSecond, kQuarter * (seconds / kQuarter + direction - k));
}

// Walks the times in ascending order, as QMap keeps them, and notes where the running sum leaves
// zero and where it returns. Touching periods join: 0 to 900 and 900 to 1800 give weight 0 at 900,
// so the result is 0 and 1800. Weights that add up to zero, as those of whole periods do, end on a
// closing boundary.
QList<int> QAlarmDayEditor::SweepBoundaries(const QMap<int, int>& weights) {
    QList<int> boundaries;
    int sum = 0;
    for (auto it = weights.begin(); it != weights.end(); ++it) {
        if (sum == 0) {
            boundaries.append(it.key());
            sum = it.value();
            continue;
        }
        sum += it.value();
        if (sum == 0) boundaries.append(it.key());
    }
    return boundaries;
}

// Takes the two times in either order, so dragging left works like dragging right, and widens them
// to whole quarters. A press at 1000 without a move covers 900 to 1800.
QPair<int, int> QAlarmDayEditor::Span() const {
    return qMakePair(FixTime(std::min(m_nPressTime, m_nCurTime), 0),
                     FixTime(std::max(m_nPressTime, m_nCurTime), 1));
}

int QAlarmDayEditor::DisplayWidth() const { return m_pDisplay->width(); }

bool QAlarmDayEditor::SaveData(bool checkOnly) {
    // The stroke, its mode and its time come from the mirrored editor when there is one, but they
    // are applied to this day's own periods.
    const QAlarmDayEditor* source = m_pMirror != nullptr ? m_pMirror : this;
    const QPair<int, int> span = source->Span();
    const int begin = span.first;
    const int end = span.second;
    // An empty span, such as a press exactly on a quarter without a move, changes nothing and
    // counts as success.
    if (begin == end) return true;
    QList<int> boundaries;
    if (source->m_bEraseMode) {
        for (const QPair<int, int>& p : m_periods) {
            const int b = p.first;
            const int e = p.second;
            if (b >= end || e <= begin) {
                boundaries << b << e;
            } else if (b >= begin && e <= end) {
                continue;
            } else if (b >= begin) {
                boundaries << end << e;
            } else if (e <= end) {
                boundaries << b << begin;
            } else {
                // Erasing inside a period splits it: 0 to 7200 without 1800 to 3600 leaves 0 to
                // 1800 and 3600 to 7200. Erasing can thus raise the count too, so the limit below
                // holds for both modes.
                boundaries << b << begin << end << e;
            }
        }
    } else {
        QMap<int, int> weights;
        for (const QPair<int, int>& p : m_periods) {
            weights[p.first] += 1;
            weights[p.second] -= 1;
        }
        weights[begin] += 1;
        weights[end] -= 1;
        boundaries = SweepBoundaries(weights);
    }
    // The limit is tested on the merged result, so a stroke that joins periods is accepted even
    // when six exist already.
    if (boundaries.size() > kMaxBoundaries) {
        const int x = TimeToPos(source->m_nCurTime, DisplayWidth());
        emit SignalInternalShowTip(m_pDisplay->mapToGlobal(QPoint(x, 0)), tr("6 regions at most."));
        return false;
    }
    if (boundaries.size() % 2 != 0) return false;
    // Nothing has been changed up to here, so a check, like a refused stroke, leaves the periods
    // as they were.
    if (checkOnly) return true;
    m_periods.clear();
    for (int i = 0; i < boundaries.size(); i += 2)
        m_periods.append(qMakePair(boundaries.at(i), boundaries.at(i + 1)));
    return true;
}

void QAlarmDayEditor::Save() {
    SaveData(false);
    m_pDisplay->update();
}

void QAlarmDayEditor::UpdateToEditing(QAlarmDayEditor* source) {
    // An editor that is its own source needs no mirror. Otherwise the pointer is kept after the
    // stroke, until the next call, so the source must live as long as this editor may paint or
    // save.
    if (source == this) {
        m_pMirror = nullptr;
        return;
    }
    m_pMirror = source;
    m_pDisplay->update();
}

void QAlarmDayEditor::DrawData() {
    const int w = DisplayWidth();
    const int h = m_pDisplay->height();
    // The bar is composed off screen because erasing clears pixels to transparent; done on the
    // widget, that would wipe its background as well.
    QImage image(m_pDisplay->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        for (const QPair<int, int>& p : m_periods) {
            // Stored times need not lie on quarters, as the dialog takes seconds, so they are
            // widened to the quarter grid for drawing alone.
            const int from = TimeToPos(FixTime(p.first, 0), w);
            const int to = TimeToPos(FixTime(p.second, 1), w);
            if (to > from) painter.fillRect(from, 0, to - from, h, m_periodColor);
        }
        const QAlarmDayEditor* source = m_pMirror != nullptr ? m_pMirror : this;
        if (source->m_bPressed) {
            const QPair<int, int> span = source->Span();
            const int a = TimeToPos(span.first, w);
            const int b = TimeToPos(span.second, w);
            const int lo = std::min(a, b);
            const int hi = std::max(a, b);
            if (hi > lo) {
                if (source->m_bEraseMode) {
                    painter.setCompositionMode(QPainter::CompositionMode_Clear);
                    painter.fillRect(lo, 0, hi - lo, h, Qt::transparent);
                    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                } else {
                    painter.fillRect(lo, 0, hi - lo, h, m_periodColor);
                }
            }
        }
        // The scale is drawn last so that periods and erased spans do not cover it. At width 240
        // the lines stand 10 pixels apart, and the last, at 240, is drawn at 239 to stay inside.
        painter.setPen(m_scaleColor);
        for (int j = 0; j < kScaleLines; ++j) {
            int x = j * w / 24;
            if (x >= w) x = w - 1;
            painter.drawLine(x, 0, x, h - 1);
        }
    }
    // Painting on the display is allowed here because the event filter calls this during the
    // display's own paint event.
    QPainter onScreen(m_pDisplay);
    onScreen.drawImage(0, 0, image);
}

bool QAlarmDayEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pDisplay) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint:
            DrawData();
            return true;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // A disabled display swallows mouse events without acting on them.
            if (m_pDisplay->isEnabled()) HandleMouse(event);
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void QAlarmDayEditor::HandleMouse(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int t = PosToTime(MouseX(mouse), DisplayWidth());
    if (event->type() == QEvent::MouseMove && !m_bPressed) {
        // The mode is chosen while hovering and kept through the drag, so a stroke begun on a
        // period erases all along its way. Both ends of the widened period count as on it.
        m_bEraseMode = std::any_of(m_periods.begin(), m_periods.end(), [t](const QPair<int, int>& p) {
            return FixTime(p.first, 0) <= t && t <= FixTime(p.second, 1);
        });
        SetCursorImage(m_bEraseMode ? kEraseCursor : kDrawCursor);
        return;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        m_bPressed = true;
        m_nPressTime = t;
        m_nCurTime = t;
        m_pDisplay->update();
        emit SignalEditStart(this);
        return;
    }
    if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        m_nCurTime = t;
        m_pDisplay->update();
        emit SignalEditing(this);
        return;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && m_bPressed) {
        // The pressed flag drops before the signal, so a repaint no longer shows the preview. The
        // times and the erase mode must still stand while it is sent, as SaveData reads them; the
        // mode is reset only afterwards.
        m_bPressed = false;
        m_nCurTime = t;
        emit SignalEditReady(this);
        m_pDisplay->update();
        m_bEraseMode = false;
        SetCursorImage(kDrawCursor);
    }
}

void QAlarmDayEditor::SetCursorImage(const char* file) {
    const QPixmap image(Bellkit::CommonFun::GetSkinPath(QStringLiteral("Alertwright"), QString()) +
                        QLatin1String(file));
    if (image.isNull()) return;
    // The hot spot is the image's lower left corner, (0, 17) in an 18 pixel square.
    m_pDisplay->setCursor(QCursor(image.copy(0, 0, kCursorSize, kCursorSize), 0, kCursorSize - 1));
}

// The day is the last digit of the object's name: one ending in 3 gives 1 << 3 = 8. A name without
// a final digit counts as day 0, and 7 to 9 give an empty mask.
int QAlarmDayEditor::OwnDayMask() const {
    const QString name = objectName();
    const int day = name.isEmpty() || !name.back().isDigit() ? 0 : name.back().digitValue();
    return day <= 6 ? 1 << day : 0;
}

void QAlarmDayEditor::OnDetail() {
    auto* dialog = new QAlarmDayDetailEditor(this);
    dialog->UpdateData(m_periods);
    dialog->SetTitle(tr("Defence Time"));
    const int own = OwnDayMask();
    dialog->SetDays(own);
    if (dialog->exec() == QDialog::Accepted) {
        const int days = dialog->GetDays();
        // With its own day ticked, this editor takes the rows and passes them to the other ticked
        // days: own 8 and days 14 leave 6 for the others. With its own day unticked, the rows go
        // through a separate list and its own periods stay.
        if ((days & own) != 0) {
            dialog->GetData(m_periods);
            m_pDisplay->update();
            if ((days & ~own) != 0) emit SignalCopySettingToOthers(days & ~own, m_periods);
        } else if (days != 0) {
            QList<QPair<int, int>> periods;
            dialog->GetData(periods);
            emit SignalCopySettingToOthers(days, periods);
        }
    }
    // The dialog is a child of this editor, so without the delete one would remain for every click
    // until the editor goes.
    delete dialog;
}

void QAlarmDayEditor::OnShowTip(QPoint globalPos, QString text) { QToolTip::showText(globalPos, text); }
