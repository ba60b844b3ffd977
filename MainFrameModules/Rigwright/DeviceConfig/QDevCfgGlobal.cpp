/*
 * Implements stateless helpers plus two pieces of process-wide state, the last translation path
 * and the login flag per key. The widget search combines two of the other helpers: a candidate
 * must be uncovered and its screen rectangle must nearly match the wanted one. The time
 * conversions are a pair and must stay in step, since one undoes the mapping of the other. The
 * static data has no lock.
 */
#include "DeviceConfig/QDevCfgGlobal.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QScreen>
#include <QTime>
#include <QTimeEdit>
#include <QTranslator>
#include <QWidget>

#include <cstdlib>

#include "Keystone/TimeSect.h"

namespace DCM {

QString QDevCfgGlobal::sm_strTransFilepath;
QMap<QString, bool> QDevCfgGlobal::m_mapDevLogin;

namespace {

constexpr int kPlayWgtTolerance = 5;

QRect GlobalRect(QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// 24:00:00 ends a day; an edit cannot show it.
QTime ToEditTime(int hour, int minute, int second) {
    // QTime accepts hours 0 to 23, so QTime(24, 0, 0) would be invalid.
    if (hour == 24 && minute == 0 && second == 0) {
        return QTime(23, 59, 59);
    }
    return QTime(hour, minute, second);
}

// The mapping back cannot tell a real 23:59:59 from the end of the day: a section stored as
// 23:59:59 comes back as 24:00:00.
void FromEditTime(const QTime& time, int32_t& hour, int32_t& minute, int32_t& second) {
    if (time == QTime(23, 59, 59)) {
        hour = 24;
        minute = 0;
        second = 0;
        return;
    }
    hour = time.hour();
    minute = time.minute();
    second = time.second();
}

}  // namespace

QDevCfgGlobal::QDevCfgGlobal(QObject* parent) : QObject(parent) {}

QString QDevCfgGlobal::GetTransFilepath() { return sm_strTransFilepath; }

void QDevCfgGlobal::SetTransFilepath(QString strPath) {
    if (strPath != sm_strTransFilepath && !strPath.isEmpty()) {
        auto* translator = new QTranslator();
        if (translator->load(strPath)) {
            // Qt keeps the pointer without owning the translator, so it has to stay alive after
            // this call. Translators installed earlier remain, and Qt asks the newest one first.
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
    // As a path that failed to load is stored as well, a second call with the same path does not
    // try it again.
    sm_strTransFilepath = strPath;
}

// Tests root before its children, so an outer widget wins over an inner one of the same size. rect
// is in screen coordinates, as GlobalRect maps each candidate to the screen. Hidden children are
// skipped with everything below them.
QWidget* QDevCfgGlobal::FindPlayWgt(QWidget* root, QRect& rect) {
    if (root == nullptr) {
        return nullptr;
    }
    if (root->isActiveWindow() && root->isVisible() && !BeenCovered(root) &&
        SimilarRect(GlobalRect(root), rect, kPlayWgtTolerance)) {
        return root;
    }
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || !widget->isVisible()) {
            continue;
        }
        if (QWidget* found = FindPlayWgt(widget, rect)) {
            return found;
        }
    }
    return nullptr;
}

bool QDevCfgGlobal::BeenCovered(QWidget* widget) {
    // A child's geometry is relative to its parent, so the parent's own area starts at 0,0.
    const QRect own(0, 0, widget->width(), widget->height());
    for (QObject* child : widget->children()) {
        auto* cover = qobject_cast<QWidget*>(child);
        if (cover != nullptr && cover->isVisible() && own.contains(cover->geometry())) {
            return true;
        }
    }
    return false;
}

// The comparison is strict: with a tolerance of 5, left edges at 100 and 104 match, while 100 and
// 105 do not.
bool QDevCfgGlobal::SimilarRect(QRect a, QRect b, int tolerance) {
    return std::abs(a.left() - b.left()) < tolerance && std::abs(a.top() - b.top()) < tolerance &&
           std::abs(a.right() - b.right()) < tolerance && std::abs(a.bottom() - b.bottom()) < tolerance;
}

bool QDevCfgGlobal::ListenParent(QWidget* listener, QWidget* start, bool listen) {
    for (QWidget* widget = start; widget != nullptr; widget = widget->parentWidget()) {
        // When listening, an ancestor that is not a window has the listener removed, which clears
        // a filter left from before. Installing the same filter twice does not make it run twice.
        if (listen && widget->windowFlags().testFlag(Qt::Window)) {
            widget->installEventFilter(listener);
        } else {
            widget->removeEventFilter(listener);
        }
    }
    return true;
}

bool QDevCfgGlobal::TimeSectToTimeEdit(Quelt::TimeSect* sect, QTimeEdit* begin, QTimeEdit* end) {
    begin->setTime(ToEditTime(sect->beginHour, sect->beginMinute, sect->beginSecond));
    end->setTime(ToEditTime(sect->endHour, sect->endMinute, sect->endSecond));
    return true;
}

bool QDevCfgGlobal::TimeEditToTimeSect(QTimeEdit* begin, QTimeEdit* end, Quelt::TimeSect* sect) {
    FromEditTime(begin->time(), sect->beginHour, sect->beginMinute, sect->beginSecond);
    FromEditTime(end->time(), sect->endHour, sect->endMinute, sect->endSecond);
    return true;
}

bool QDevCfgGlobal::GetDevLogin(QString strKey) { return m_mapDevLogin.value(strKey, true); }

void QDevCfgGlobal::SetDevLogin(QString strKey, bool bLogin) { m_mapDevLogin.insert(strKey, bLogin); }

void QDevCfgGlobal::CenterWidget(QWidget* widget) {
    QScreen* screen = widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    widget->move((available.width() - widget->width()) / 2, (available.height() - widget->height()) / 2);
}

// Widens the widget by raising both limits: one fixed at 100 pixels with nPixels 20 becomes fixed
// at 120.
void QDevCfgGlobal::MoveComboxRight(QWidget* widget, int nPixels) {
    widget->setMinimumWidth(widget->minimumWidth() + nPixels);
    widget->setMaximumWidth(widget->maximumWidth() + nPixels);
}

void QDevCfgGlobal::UpdateWindow(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    widget->setUpdatesEnabled(true);
    widget->setAttribute(Qt::WA_Mapped);
    QDesktopWidget* desktop = QApplication::desktop();
    if (desktop == nullptr) {
        return;
    }
    widget->move((desktop->width() - widget->width()) / 2, (desktop->height() - widget->height()) / 2);
}

}  // namespace DCM
