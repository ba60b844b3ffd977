#include "KBGui/KBDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace KBGUI {

namespace {

// The window's edge, inside its rectangle; the layout keeps it clear.
constexpr int kEdgeWidth = 1;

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

KBDialog::KBDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), m_edgeColor(0x7a, 0x85, 0x91) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);

    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setObjectName(QStringLiteral("KBDialogTitleBar"));
    auto* titleLayout = new QHBoxLayout(m_pTitleBar);
    titleLayout->setContentsMargins(10, 4, 4, 4);
    m_pTitle = new QLabel(m_pTitleBar);
    m_pTitle->setObjectName(QStringLiteral("KBDialogTitle"));
    m_pClose = new QPushButton(m_pTitleBar);
    m_pClose->setObjectName(QStringLiteral("btnClose"));
    m_pClose->setFocusPolicy(Qt::NoFocus);
    m_pClose->setText(QStringLiteral("x"));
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
    layout->addWidget(m_pCentral, 1);

    m_pDrag = new TitleDrag(this, m_pTitleBar);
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
    return QDialog::event(event);
}

void KBDialog::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }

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
