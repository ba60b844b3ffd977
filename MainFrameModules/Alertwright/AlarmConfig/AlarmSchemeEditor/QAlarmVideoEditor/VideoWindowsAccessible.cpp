/*
 * Gives a screen reader a list for the split window named wndSplitWindow and a list item for each
 * of its pane labels. Qt calls the installed factory, MakeInterface, with a class name and an
 * object, and gets one of the two interface classes or null. Both read selection, binding and
 * focus from the QVideoWindow at each query, so nothing needs refreshing when these change. Child
 * index, window number and the index sent by AnnounceVideoWindow are the same number, from 0.
 */
#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/VideoWindowsAccessible.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>

#include "AlarmConfig/AlarmSchemeEditor/KeyboardRoutes.h"
#include "Groundwork/QVideoWindow.h"

namespace Alertwright {

namespace {

const char kWindows[] = "wndSplitWindow";

QVideoWindow* WindowsOf(QObject* object) {
    auto* windows = qobject_cast<QVideoWindow*>(object);
    return windows != nullptr && windows->objectName() == QLatin1String(kWindows) ? windows : nullptr;
}

QString Tr(const char* text) { return QCoreApplication::translate("QAlarmVideoEditor", text); }

class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* pane, QVideoWindow* windows, int window)
        : QAccessibleWidget(pane, QAccessible::ListItem), m_windows(windows), m_window(window) {}

    QString text(QAccessible::Text t) const override {
        // Windows count from 0 in code and from 1 for the user: window 2 reads "Window 3".
        if (t == QAccessible::Name) return Tr("Window %1").arg(m_window + 1);
        if (t == QAccessible::Description) {
            const QString bound = m_windows->GetMsgOfVideoWnd(m_window);
            return bound.isEmpty() ? Tr("Not bound") : bound;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool selected = m_windows->GetSelWndIndex() == m_window;
        state.selectable = true;
        state.selected = selected;
        state.focusable = true;
        // The keyboard focus sits on the split window, not on the pane label, so it is worked out
        // from the selection.
        state.focused = selected && m_windows->hasFocus();
        return state;
    }

private:
    QVideoWindow* m_windows;
    int m_window;
};

class WindowsAccessible : public QAccessibleWidget {
public:
    explicit WindowsAccessible(QVideoWindow* windows) : QAccessibleWidget(windows, QAccessible::List) {}

    int childCount() const override { return Windows()->GetShowWindowNum(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return QAccessible::queryAccessibleInterface(Windows()->GetVideoWnd(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; child != nullptr && i < childCount(); ++i)
            if (child->object() == Windows()->GetVideoWnd(i)) return i;
        return -1;
    }

private:
    QVideoWindow* Windows() const { return static_cast<QVideoWindow*>(widget()); }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("QVideoWindow"))
        if (QVideoWindow* windows = WindowsOf(object)) return new WindowsAccessible(windows);
    // On null, Qt tries its other factories and then the base class's name, so other labels and
    // split windows keep their usual interface.
    if (className != QLatin1String("QLabel")) return nullptr;
    QVideoWindow* windows = WindowsOf(object->parent());
    if (windows == nullptr) return nullptr;
    // Runs until there is no pane rather than to the shown count: Qt caches an interface per
    // object, so a pane first queried while not shown must get its item too.
    for (int window = 0; windows->GetVideoWnd(window) != nullptr; ++window)
        if (windows->GetVideoWnd(window) == object)
            return new WindowAccessible(static_cast<QWidget*>(object), windows, window);
    return nullptr;
}

}  // namespace

void InstallVideoWindowsAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void AnnounceVideoWindow(QVideoWindow* windows, int window) {
    // A negative child index means the widget itself in a Qt event, so it would announce the list
    // instead of a window.
    if (windows == nullptr || window < 0) return;
    QAccessibleEvent focus(windows, QAccessible::Focus);
    focus.setChild(window);
    TellReader(&focus);
}

}  // namespace Alertwright
