/*
 * Shows a grid of selectable video panes, and a row of buttons for choosing how many are visible.
 * The panes report presses and drops to QVideoWindow, which keeps the selection and tells the
 * owner by signals; swapping windows or playing a dropped node is left to the receiver.
 * QSplitControl only emits the chosen split, so the owner has to pass it to SetWndSplitInfo.
 */
#include "Groundwork/QVideoWindow.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Groundwork/QRealPlayCtrl.h"

namespace {

constexpr int kMaxWindows = 64;
// A node's data is handed on as raw bytes; a window's is its index as decimal text.
const char kNodeMime[] = "application/x-kwdx-node";
const char kWindowMime[] = "application/x-kb-video-window";

}  // namespace

namespace Groundwork {

tagSplitInfo CWndSplitInfo::GetSplitInfo(int entry) const { return WndSplitInfo(entry); }

// One window: its text in the middle; presses select it, a drag carries its
// index, and it takes node and window drops.
class VideoPane : public QLabel {
public:
    VideoPane(QVideoWindow* owner, int index) : QLabel(owner), m_pOwner(owner), m_nIndex(index) {
        setObjectName(QStringLiteral("VideoWnd%1").arg(index));
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setAcceptDrops(true);
        setMinimumSize(20, 20);
        SetSelected(false);
    }
    // Border and text colour share one style sheet, so a change to either sets both again.
    void SetSelected(bool selected) {
        setStyleSheet(
            QStringLiteral("QLabel { background: #202020; border: 1px solid %1; color: %2; }")
                .arg(selected ? QStringLiteral("#3fa0ff") : QStringLiteral("#505050"), m_color.name()));
    }
    void SetMessage(const QString& text, const QColor& color) {
        m_color = color;
        setText(text);
        // Applies the new colour and asks the owner for the selection, so that the border stays
        // right.
        SetSelected(m_pOwner->GetSelWndIndex() == m_nIndex);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Stored before the owner is told, because a slot may open a menu and return late.
        m_pressPos = event->pos();
        m_pOwner->OnPanePressed(m_nIndex, event->button(), event->globalPos());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        // A small tremor during a click must not start a drag.
        if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(QVideoWindow::WindowMimeData(m_nIndex));
        drag->exec(Qt::MoveAction);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Without acceptance here, Qt sends no drop event to the pane.
        if (event->mimeData()->hasFormat(QLatin1String(kNodeMime)) ||
            event->mimeData()->hasFormat(QLatin1String(kWindowMime)))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        m_pOwner->OnPaneDrop(m_nIndex, event->mimeData());
        event->acceptProposedAction();
    }

private:
    QVideoWindow* m_pOwner;
    int m_nIndex;
    QColor m_color = Qt::white;
    QPoint m_pressPos;
};

}  // namespace Groundwork

using Groundwork::VideoPane;

QVideoWindow::QVideoWindow(QWidget* parent, int windows, bool, bool) : QWidget(parent) {
    // Leaves the widget without grid or panes; SetWndSplitInfo checks for that.
    if (windows <= 0) return;
    m_pGrid = new QGridLayout(this);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    m_pGrid->setSpacing(2);
    // All panes are created at once and merely hidden or shown later. Indexes thus stay valid, and
    // a pane keeps its message while it is out of view.
    for (int i = 0; i < kMaxWindows; ++i) {
        auto* pane = new VideoPane(this, i);
        pane->hide();
        m_panes << pane;
    }
    m_nShown = std::min(windows, kMaxWindows);
    m_nSelected = 0;
    m_panes.first()->SetSelected(true);
    Relayout();
}

QVideoWindow::~QVideoWindow() = default;

void QVideoWindow::SetWndSplitInfo(const tagSplitInfo* split) {
    if (split == nullptr || m_panes.isEmpty()) return;
    // Must be set before the selection is corrected, because SetSelectRangeEnable tests against
    // it. Going from 16 windows to 4 with window 9 selected selects window 3 and emits (9, 3).
    m_nShown = std::clamp(split->nSplit[2], 1, kMaxWindows);
    Relayout();
    if (m_nSelected >= m_nShown) SetSelectRangeEnable(m_nShown - 1, true);
}

void QVideoWindow::Relayout() {
    for (VideoPane* pane : qAsConst(m_panes)) {
        // Each pane leaves its old cell first, since the column count may change.
        m_pGrid->removeWidget(pane);
        pane->hide();
    }
    // The smallest square that fits: 5 windows give 3 columns, so window 4 goes to row 1, column
    // 1.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(m_nShown))));
    for (int i = 0; i < m_nShown; ++i) {
        m_pGrid->addWidget(m_panes.at(i), i / columns, i % columns);
        m_panes.at(i)->show();
    }
}

void QVideoWindow::SetSelectRangeEnable(int window, bool enable) {
    // Selecting the current window again emits nothing, and enable == false does not deselect.
    if (!enable || window < 0 || window >= m_nShown || window == m_nSelected) return;
    const int previous = m_nSelected;
    m_nSelected = window;
    if (previous >= 0) m_panes.at(previous)->SetSelected(false);
    m_panes.at(window)->SetSelected(true);
    // Emitted last, when the index and both borders already show the new selection.
    emit sgnScreenFoucsChanged(previous, window);
}

void QVideoWindow::SetMsgOfVideoWnd(int window, const QString& text, const QColor& color) {
    // Checked against all panes, not just the visible ones, so a hidden window can be given its
    // text in advance.
    if (window < 0 || window >= m_panes.size()) return;
    m_panes.at(window)->SetMessage(text, color);
}

QString QVideoWindow::GetMsgOfVideoWnd(int window) const {
    return window >= 0 && window < m_panes.size() ? m_panes.at(window)->text() : QString();
}

QWidget* QVideoWindow::GetVideoWnd(int window) const {
    return window >= 0 && window < m_panes.size() ? m_panes.at(window) : nullptr;
}

QMimeData* QVideoWindow::WindowMimeData(int window) {
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kWindowMime), QByteArray::number(window));
    return mime;
}

void QVideoWindow::OnPanePressed(int window, Qt::MouseButton button, const QPoint& pos) {
    // Selection comes first, so a menu opened on the right click acts on the pressed window.
    SetSelectRangeEnable(window, true);
    if (button == Qt::RightButton) emit sgnRClick(window, pos.x(), pos.y());
}

void QVideoWindow::OnPaneDrop(int window, const QMimeData* mime) {
    if (mime == nullptr) return;
    if (mime->hasFormat(QLatin1String(kWindowMime))) {
        bool ok = false;
        const int from = mime->data(QLatin1String(kWindowMime)).toInt(&ok);
        // Only reports the pair; the panes are not moved here. Dropping a window on itself is
        // reported as well.
        if (ok && from >= 0 && from < m_nShown) emit sgnChangeWndOrder(from, window);
        return;
    }
    if (!mime->hasFormat(QLatin1String(kNodeMime))) return;
    // The node lands on the window it was dropped on.
    SetSelectRangeEnable(window, true);
    QByteArray data = mime->data(QLatin1String(kNodeMime));
    // The first argument points to a local array, so a slot must run directly and copy what it
    // wants to keep. The second is a number carried in a pointer and must not be dereferenced.
    emit sgnAcceptDropEvent(&data, reinterpret_cast<void*>(static_cast<intptr_t>(kDropFromTree)));
}

QSplitControl::QSplitControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // Table entries 0, 1, 4 and 5: one, four, nine and sixteen windows.
    for (int entry : {0, 1, 4, 5}) {
        const tagSplitInfo split = Groundwork::WndSplitInfo(entry);
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("btnSplit%1").arg(split.nSplit[2]));
        // The text is also the key by which SetCurSplit and Button find a button, so it has to
        // remain the bare count.
        button->setText(QString::number(split.nSplit[2]));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        const int windows = split.nSplit[2];
        button->setAccessibleName(windows == 1 ? tr("1 window") : tr("%1 windows").arg(windows));
        button->setFixedSize(28, 24);
        connect(button, &QToolButton::clicked, this, [this, split] { emit SignalChangeSplit(split); });
        layout->addWidget(button);
        m_buttons << button;
    }
}

void QSplitControl::SetCurSplit(const tagSplitInfo& split) {
    for (QAbstractButton* button : qAsConst(m_buttons)) {
        // An exclusive group won't let its checked button be unchecked. Lifting the rule for a
        // moment lets a split without a button, such as 6, clear them all. setChecked does not
        // emit clicked, so no split signal follows.
        button->setAutoExclusive(false);
        button->setChecked(button->text() == QString::number(split.nSplit[2]));
        button->setAutoExclusive(true);
    }
}

QAbstractButton* QSplitControl::Button(int count) const {
    for (QAbstractButton* button : m_buttons)
        if (button->text() == QString::number(count)) return button;
    return nullptr;
}
