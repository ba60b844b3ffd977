#include "KBGui/KBDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace KBGUI {

namespace {

// The window's edge, inside its rectangle; the layout keeps it clear.
constexpr int kEdgeWidth = 1;
// How far in from the window's edge a press resizes, and how far along an
// edge from a corner it takes both edges of that corner. The grip stays clear
// of the title bar's close button.
constexpr int kGrip = 4;
constexpr int kCorner = 12;

Qt::CursorShape ResizeCursor(Qt::Edges edges) {
    const bool across = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool upDown = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (across && upDown) {
        const bool falling =
            (edges & Qt::LeftEdge) ? bool(edges & Qt::TopEdge) : bool(edges & Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return across ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

// Moves the dialog's window while the left button drags its title bar (or,
// with the title bar hidden, its own ground). The window manager moves it
// where it offers to (it then also snaps and keeps it on screen); without one
// (a bare X server, offscreen) the window follows the pointer here.
class KBDialog::TitleDrag : public QObject {
public:
    TitleDrag(KBDialog* dialog, QWidget* titleBar)
        : QObject(dialog), m_pDialog(dialog), m_pTitleBar(titleBar) {
        titleBar->installEventFilter(this);
        dialog->installEventFilter(this);
    }

    bool m_bEnabled = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return false;
        // The dialog's ground is a handle only while the title bar is away.
        if (watched == m_pDialog && !m_pTitleBar->isHidden()) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (type) {
            case QEvent::MouseButtonPress: {
                m_bDragging = false;
                if (mouse->button() != Qt::LeftButton || !m_bEnabled || !m_pDialog->isWindow()) return false;
                // Where the window is, read from the press itself: a window that
                // the window manager placed may not have told Qt yet, and a move
                // from a stale place would make it jump.
                m_grab = mouse->windowPos().toPoint();
                const QPoint shown = mouse->globalPos() - m_grab;
                if (m_pDialog->pos() != shown) m_pDialog->move(shown);
                if (QWindow* window = m_pDialog->windowHandle(); window && window->startSystemMove())
                    return true;
                m_bDragging = true;
                return true;
            }
            case QEvent::MouseMove:
                if (!m_bDragging) return false;
                if (!(mouse->buttons() & Qt::LeftButton)) {
                    m_bDragging = false;
                    return false;
                }
                m_pDialog->move(mouse->globalPos() - m_grab);
                return true;
            default:
                if (!m_bDragging || mouse->button() != Qt::LeftButton) return false;
                m_bDragging = false;
                return true;
        }
    }

private:
    KBDialog* m_pDialog;
    QWidget* m_pTitleBar;
    bool m_bDragging = false;
    // The pressed point on the window.
    QPoint m_grab;
};

// Resizes the dialog's window from its edges and corners. It watches the
// window itself, ahead of the widgets that reach the edge (title bar, form),
// so a press within the grip resizes whatever lies under it. The window
// follows the pointer here, never through the window manager's resize: Qt
// hands that one a press point worked out from where it believes the window
// is, which may be stale (the edge then ran ahead of the pointer by the
// window's whole distance from the screen's corner, one drag in two), and it
// lets the edge past the screen. The bounds are the dialog's least and
// greatest sizes, its layout's least and its form's greatest included (a
// form that fixes its own size fixes the dialog's), and the screen's area
// free of panels, which a grabbed edge does not leave.
class KBDialog::EdgeResize : public QObject {
public:
    explicit EdgeResize(KBDialog* dialog) : QObject(dialog), m_pDialog(dialog) {}

    bool m_bEnabled = true;

    // The dialog's window is made anew when it becomes a window again.
    void Watch() {
        QWindow* window = m_pDialog->isWindow() ? m_pDialog->windowHandle() : nullptr;
        if (window == m_pWindow) return;
        if (m_pWindow) m_pWindow->removeEventFilter(this);
        m_pWindow = window;
        m_grabbed = {};
        m_shown = {};
        if (window) window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_pWindow) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                return Press(*static_cast<QMouseEvent*>(event));
            case QEvent::MouseMove:
                return Move(*static_cast<QMouseEvent*>(event));
            case QEvent::MouseButtonRelease:
                if (!m_grabbed || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
                // The release may come from further than the last move.
                m_pDialog->setGeometry(Resized(static_cast<QMouseEvent*>(event)->globalPos() - m_pressed));
                m_grabbed = {};
                return true;
            case QEvent::Leave:
                ShowCursor({}, QPoint());
                return false;
            default:
                return false;
        }
    }

private:
    QSize Least() const {
        QSize least = m_pDialog->minimumSize();
        if (QLayout* layout = m_pDialog->layout()) least = least.expandedTo(layout->totalMinimumSize());
        return least;
    }

    // The dialog's own greatest size, and the one that its form's greatest
    // size gives it with the title bar and the edge round the form. A form
    // whose size policy is Fixed in a direction keeps its size hint there,
    // which the least size holds: the dialog is fixed at it, as it is by
    // equal least and greatest sizes (it would grow only an empty band).
    QSize Most() const {
        QSize most = m_pDialog->maximumSize();
        const QWidget* form = m_pDialog->m_pFormArea;
        const QSize around = m_pDialog->size() - form->size();
        const QSize formMost = form->maximumSize();
        if (formMost.width() < QWIDGETSIZE_MAX)
            most.setWidth(qMin(most.width(), formMost.width() + around.width()));
        if (formMost.height() < QWIDGETSIZE_MAX)
            most.setHeight(qMin(most.height(), formMost.height() + around.height()));
        const QSizePolicy policy = form->sizePolicy();
        if (policy.horizontalPolicy() == QSizePolicy::Fixed)
            most.setWidth(qMin(most.width(), Least().width()));
        if (policy.verticalPolicy() == QSizePolicy::Fixed)
            most.setHeight(qMin(most.height(), Least().height()));
        return most;
    }

    // The edges that a press at point (on the window) takes, of those that
    // may move: the sides in each direction the size may change in.
    Qt::Edges EdgesAt(const QPoint& point) const {
        if (!m_bEnabled || !m_pDialog->isWindow()) return {};
        const QRect window(QPoint(), m_pDialog->size());
        if (!window.contains(point) || window.adjusted(kGrip, kGrip, -kGrip, -kGrip).contains(point))
            return {};
        Qt::Edges edges;
        if (point.x() < kCorner) {
            edges |= Qt::LeftEdge;
        } else if (point.x() >= window.width() - kCorner) {
            edges |= Qt::RightEdge;
        }
        if (point.y() < kCorner) {
            edges |= Qt::TopEdge;
        } else if (point.y() >= window.height() - kCorner) {
            edges |= Qt::BottomEdge;
        }
        const QSize least = Least();
        const QSize most = Most();
        Qt::Edges movable;
        if (least.width() < most.width()) movable |= Qt::LeftEdge | Qt::RightEdge;
        if (least.height() < most.height()) movable |= Qt::TopEdge | Qt::BottomEdge;
        return edges & movable;
    }

    bool Press(const QMouseEvent& mouse) {
        m_grabbed = {};
        if (mouse.button() != Qt::LeftButton) return false;
        const Qt::Edges edges = EdgesAt(mouse.windowPos().toPoint());
        if (!edges) return false;
        // Where the window is, read from the press itself, as the drag does:
        // the pointer's place on the screen and on the window are the X
        // server's, Qt's idea of the window's place may be stale.
        m_grabbed = edges;
        m_pressed = mouse.globalPos();
        m_start = QRect(mouse.globalPos() - mouse.windowPos().toPoint(), m_pDialog->size());
        const QScreen* screen = QGuiApplication::screenAt(m_pressed);
        if (!screen) screen = m_pWindow->screen();
        m_area = screen ? screen->availableGeometry() : QRect();
        return true;
    }

    bool Move(const QMouseEvent& mouse) {
        if (!m_grabbed) {
            if (mouse.buttons() == Qt::NoButton)
                ShowCursor(EdgesAt(mouse.windowPos().toPoint()), mouse.windowPos().toPoint());
            return false;
        }
        if (!(mouse.buttons() & Qt::LeftButton)) {
            m_grabbed = {};
            return false;
        }
        m_pDialog->setGeometry(Resized(mouse.globalPos() - m_pressed));
        return true;
    }

    // The start rectangle with the grabbed edges moved by delta, the whole
    // drag's (a drag in steps ends where one jump to its end does), within
    // the dialog's bounds and the screen's area; the edges across from them
    // stay. An edge that started off the area is not drawn in, only kept
    // from going further out.
    QRect Resized(const QPoint& delta) const {
        const QSize least = Least();
        const QSize most = Most();
        const auto size = [](int wanted, int leastSize, int mostSize, int room, int start) {
            if (room < start) room = start;
            return qMax(leastSize, qMin(wanted, qMin(mostSize, room)));
        };
        const bool bounded = m_area.isValid();
        const int big = QWIDGETSIZE_MAX;
        QRect r = m_start;
        if (m_grabbed & Qt::LeftEdge) {
            const int room = bounded ? m_start.right() + 1 - m_area.left() : big;
            r.setLeft(m_start.right() + 1 -
                      size(m_start.width() - delta.x(), least.width(), most.width(), room, m_start.width()));
        }
        if (m_grabbed & Qt::RightEdge) {
            const int room = bounded ? m_area.right() + 1 - m_start.left() : big;
            r.setWidth(size(m_start.width() + delta.x(), least.width(), most.width(), room, m_start.width()));
        }
        if (m_grabbed & Qt::TopEdge) {
            const int room = bounded ? m_start.bottom() + 1 - m_area.top() : big;
            r.setTop(
                m_start.bottom() + 1 -
                size(m_start.height() - delta.y(), least.height(), most.height(), room, m_start.height()));
        }
        if (m_grabbed & Qt::BottomEdge) {
            const int room = bounded ? m_area.bottom() + 1 - m_start.top() : big;
            r.setHeight(
                size(m_start.height() + delta.y(), least.height(), most.height(), room, m_start.height()));
        }
        return r;
    }

    // The resize pointer over the grip; the widget's own pointer again when
    // it leaves it.
    void ShowCursor(Qt::Edges edges, const QPoint& point) {
        if (edges == m_shown || !m_pWindow) return;
        m_shown = edges;
        if (edges) {
            m_pWindow->setCursor(ResizeCursor(edges));
            return;
        }
        QWidget* under = m_pDialog->childAt(point);
        m_pWindow->setCursor((under ? under : m_pDialog)->cursor());
    }

    KBDialog* m_pDialog;
    QPointer<QWindow> m_pWindow;
    // The edges that follow the pointer; none while no resize runs here.
    Qt::Edges m_grabbed;
    // The edges whose pointer shows.
    Qt::Edges m_shown;
    QPoint m_pressed;
    QRect m_start;
    // The screen's area free of panels, where the press was.
    QRect m_area;
};

KBDialog::KBDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), m_edgeColor(0x7a, 0x85, 0x91) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);

    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setObjectName(QStringLiteral("KBDialogTitleBar"));
    // A taller dialog gives its height to the central widget, not the title.
    m_pTitleBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* titleLayout = new QHBoxLayout(m_pTitleBar);
    titleLayout->setContentsMargins(10, 4, 4, 4);
    m_pTitle = new QLabel(m_pTitleBar);
    m_pTitle->setObjectName(QStringLiteral("KBDialogTitle"));
    m_pClose = new QPushButton(m_pTitleBar);
    m_pClose->setObjectName(QStringLiteral("btnClose"));
    m_pClose->setFocusPolicy(Qt::NoFocus);
    m_pClose->setText(QStringLiteral("x"));
    // A reader speaks what it does, not the mark it shows.
    m_pClose->setAccessibleName(tr("Close"));
    m_pClose->setFixedSize(24, 24);
    // A page's padding for its buttons would leave the small close control
    // no room for its mark.
    m_pClose->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    titleLayout->addWidget(m_pTitle, 1);
    titleLayout->addWidget(m_pClose);
    layout->addWidget(m_pTitleBar);

    // Left unnamed: a Designer form built into it names its top widget only
    // while that has no name.
    m_pCentral = new QWidget(this);
    m_pFormArea = m_pCentral;
    layout->addWidget(m_pCentral, 1);

    m_pDrag = new TitleDrag(this, m_pTitleBar);
    m_pResize = new EdgeResize(this);
    UpdateEdge();

    connect(m_pClose, &QPushButton::clicked, this, [this] { OnCloseBtmClicked(); });
}

KBDialog::~KBDialog() = default;

void KBDialog::SetTitle(const QString& title) {
    m_pTitle->setText(title);
    setWindowTitle(title);
}

void KBDialog::SetTitleHide(bool hide) { m_pTitleBar->setVisible(!hide); }

void KBDialog::SetEdgeColor(const QColor& color) {
    m_edgeColor = color;
    update();
}

void KBDialog::SetTitleDragEnabled(bool enabled) { m_pDrag->m_bEnabled = enabled; }

void KBDialog::SetEdgeResizeEnabled(bool enabled) { m_pResize->m_bEnabled = enabled; }

void KBDialog::SetFormArea(QWidget* area) { m_pFormArea = area ? area : m_pCentral; }

void KBDialog::OnCloseBtmClicked() { reject(); }

// A dialog put inside another window (a page of the main window, say) is
// neither edged nor moved: its host frames it.
void KBDialog::UpdateEdge() {
    const int edge = isWindow() ? kEdgeWidth : 0;
    layout()->setContentsMargins(edge, edge, edge, edge);
    update();
}

bool KBDialog::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) UpdateEdge();
    if (event->type() == QEvent::Move && event->spontaneous()) CheckPlace();
    if (event->type() == QEvent::Hide) m_bPlacePending = false;
    const bool result = QDialog::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) m_pResize->Watch();
    // Where QDialog placed the window, before it is mapped.
    if (event->type() == QEvent::Show && !event->spontaneous() && isWindow()) {
        m_placed = pos();
        m_bPlacePending = true;
    }
    return result;
}

// The first place the window system tells after a showing: the screen's
// origin for a window shown elsewhere is the window's place inside the
// window manager's frame. Asked again, the window manager tells where the
// window really is, or moves it there.
void KBDialog::CheckPlace() {
    if (!m_bPlacePending) return;
    m_bPlacePending = false;
    if (pos() == QPoint(0, 0) && m_placed != QPoint(0, 0)) move(m_placed);
}

// Escape takes the close button's path, which a subclass may have made its
// own (a panel slides out, a dialog reports its outcome or stops its video);
// the bare reject would hide the dialog behind its owner's back.
void KBDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        OnCloseBtmClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KBDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!isWindow()) return;
    QPainter painter(this);
    painter.setPen(QPen(m_edgeColor, kEdgeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -kEdgeWidth, -kEdgeWidth));
}

void KBDialog::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

}  // namespace KBGUI
