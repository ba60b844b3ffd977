#pragma once
// The skinned dialog base of the module pages. Its background follows the
// style sheet. While it is a window of its own it has no system frame: the
// top kTitleHeight pixels act as its title bar (drag to move, double-click to
// switch between the maximised and the normal size) and Escape does not
// close it. Inside another widget (a tab of the main window) it is a plain
// widget.

#include <QPoint>
#include <QWidget>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QDlgSkin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 32;

    explicit QDlgSkin(QWidget* parent = nullptr);
    ~QDlgSkin() override;

    // Maximised <-> normal size; only for a window of its own.
    void SwitchWindowSize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool InTitle(const QPoint& pos) const;

    bool m_bDragging = false;
    QPoint m_dragOffset;
};
