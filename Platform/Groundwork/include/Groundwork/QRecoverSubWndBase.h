#pragma once
// What a module page hands the main window so that it can bring the page
// back at the next start ("Resume Last Page").

#include <QByteArray>
#include <QObject>

#include "Groundwork/eModuleIndex.h"
#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QRecoverSubWndBase : public QObject {
    Q_OBJECT
public:
    QRecoverSubWndBase(int winId, eModuleIndex module, const QByteArray& className, bool visible)
        : m_nWinId(winId), m_module(module), m_className(className), m_bVisible(visible) {}

    int WinId() const { return m_nWinId; }
    eModuleIndex Module() const { return m_module; }
    QByteArray ClassName() const { return m_className; }
    bool IsVisible() const { return m_bVisible; }

private:
    int m_nWinId;
    eModuleIndex m_module;
    QByteArray m_className;
    bool m_bVisible;
};
