#include "DeviceConfig/DevCfgFocusFrame.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QVector>

namespace Rigwright {
namespace DevCfgFocus {

namespace {

constexpr int kRingWidth = 2;

// The control that the focus widget belongs to: the outermost widget below
// the dialog that takes the focus by Tab itself, a view apart.
QWidget* Control(QWidget* focus, QWidget* dialog) {
    QWidget* control = focus;
    for (QWidget* up = focus->parentWidget(); up != nullptr && up != dialog; up = up->parentWidget()) {
        if ((up->focusPolicy() & Qt::TabFocus) && qobject_cast<QAbstractScrollArea*>(up) == nullptr) {
            control = up;
        }
    }
    return control;
}

// A child of the dialog itself, above the form: a ring round a control in a
// tight row would be cut off by the row's widget. A QFocusFrame, so that
// readers pass it over and the sheets colour it as one.
class FocusRing : public QFocusFrame {
public:
    explicit FocusRing(QWidget* dialog) : QFocusFrame(dialog), m_pDialog(dialog) {}

    void Follow(QWidget* control) {
        for (QWidget* watched : m_watched) {
            if (watched != nullptr) watched->removeEventFilter(this);
        }
        m_watched.clear();
        m_pControl = control;
        // The control and the widgets it sits in: any of them may move it.
        for (QWidget* up = control; up != nullptr && up != m_pDialog; up = up->parentWidget()) {
            up->installEventFilter(this);
            m_watched.append(up);
        }
        Place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                Place();
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setClipRegion(QRegion(rect()) -
                              QRegion(rect().adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth)));
        painter.fillRect(rect(), palette().windowText());
    }

private:
    void Place() {
        if (m_pControl == nullptr || !m_pControl->isVisibleTo(m_pDialog)) {
            hide();
            return;
        }
        const QRect area(m_pControl->mapTo(m_pDialog, QPoint(0, 0)), m_pControl->size());
        setGeometry(area.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
        raise();
        show();
    }

    QWidget* m_pDialog;
    QPointer<QWidget> m_pControl;
    QVector<QPointer<QWidget>> m_watched;
};

}  // namespace

void FrameFocus(QWidget* dialog) {
    auto* ring = new FocusRing(dialog);
    QObject::connect(qApp, &QApplication::focusChanged, ring, [dialog, ring](QWidget*, QWidget* now) {
        const bool inside =
            now != nullptr && dialog->isAncestorOf(now) && (now->focusPolicy() & Qt::TabFocus);
        ring->Follow(inside ? Control(now, dialog) : nullptr);
    });
}

}  // namespace DevCfgFocus
}  // namespace Rigwright
