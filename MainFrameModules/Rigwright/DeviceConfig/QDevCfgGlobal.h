// Static helpers that device-configuration components share: the
// translation file, the search for an uncovered video widget, time-section
// conversion, per-device login flags and window placement.
#pragma once

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

class QTimeEdit;
class QWidget;

namespace Quelt {
struct TimeSect;
}

namespace DCM {

class QDevCfgGlobal : public QObject {
public:
    explicit QDevCfgGlobal(QObject* parent = nullptr);

    static QString GetTransFilepath();
    // Installs the translation file when it differs from the last one and
    // loads; the path is stored in every case.
    static void SetTransFilepath(QString strPath);

    // The first visible widget from root down (depth first) that sits in the
    // active window, is not covered and lies within 5 pixels of rect on every
    // side; null when there is none.
    static QWidget* FindPlayWgt(QWidget* root, QRect& rect);
    // true when a visible child lies wholly inside the widget.
    static bool BeenCovered(QWidget* widget);
    static bool SimilarRect(QRect a, QRect b, int tolerance);
    // Installs (listen) or removes the listener as event filter on the
    // windows among start and its ancestors.
    static bool ListenParent(QWidget* listener, QWidget* start, bool listen);

    // The end of a day, 24:00:00, shows as 23:59:59 in an edit and back.
    static bool TimeSectToTimeEdit(Quelt::TimeSect* sect, QTimeEdit* begin, QTimeEdit* end);
    static bool TimeEditToTimeSect(QTimeEdit* begin, QTimeEdit* end, Quelt::TimeSect* sect);

    // true for a key never set.
    static bool GetDevLogin(QString strKey);
    static void SetDevLogin(QString strKey, bool bLogin);

    static void CenterWidget(QWidget* widget);
    static void MoveComboxRight(QWidget* widget, int nPixels);
    static void UpdateWindow(QWidget* widget);

private:
    static QString sm_strTransFilepath;
    static QMap<QString, bool> m_mapDevLogin;
};

}  // namespace DCM
