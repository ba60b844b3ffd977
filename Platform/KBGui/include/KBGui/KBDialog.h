// Skinned dialog base: a frameless window whose own title bar (title and
// close button) is the only one it has, above a central widget that the
// subclass fills. Dragging the title bar moves the window, dragging its edges
// and corners resizes it where its size is not fixed (the edge follows the
// pointer, within the screen's area free of panels); a thin edge sets it
// apart from what lies behind it.
//
// Its place is the one QDialog gives it as it is shown (over its parent,
// else on the screen), or the one it was moved to. Some window managers
// (openbox) put a frameless window there but tell Qt it lies at 0,0: Qt
// would then tell a screen reader and a magnifier the boxes of its controls
// relative to the window instead of the screen. When the first place the
// window system tells after a showing is the screen's origin for a window
// shown elsewhere, the dialog asks for its place once more, which the window
// manager answers with where the window really is.
#pragma once

#include <QColor>
#include <QDialog>

#include "KBGui_export.h"

class QLabel;
class QPushButton;

namespace KBGUI {

class KBGUI_EXPORT KBDialog : public QDialog {
    Q_OBJECT
    // The edge drawn round the window (a skin may set qproperty-edgeColor);
    // the default stands out 3:1 from the light and the dark grounds alike.
    Q_PROPERTY(QColor edgeColor READ EdgeColor WRITE SetEdgeColor)
public:
    // flags: the window type (Qt::Dialog when none) and hints are kept; the
    // window manager's frame is always left off, the title bar replaces it.
    explicit KBDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KBDialog() override;

    QWidget* GetCentralWidget() const { return m_pCentral; }
    void SetTitle(const QString& title);
    // Without its title bar the dialog is moved by dragging its own ground
    // (where no control takes the press); Escape still closes it.
    void SetTitleHide(bool hide);

    QColor EdgeColor() const { return m_edgeColor; }
    void SetEdgeColor(const QColor& color);

public slots:
    // The title bar's close button; rejects unless a subclass decides otherwise.
    virtual void OnCloseBtmClicked();

protected:
    // false: dragging leaves the window where it is, for a panel whose owner
    // keeps it in place.
    void SetTitleDragEnabled(bool enabled);
    // false: the edges leave the size alone, for a panel whose owner sizes it.
    // Without this a window resizes from its edges in each direction its
    // size may change in (its least size, its layout's included, below its
    // greatest, its form's included); one of fixed size does not, nor one
    // whose form's size policy is Fixed in that direction.
    void SetEdgeResizeEnabled(bool enabled);
    // The widget that a subclass sets its form up on, when it is not the
    // central widget: a form that fixes or caps its size fixes or caps the
    // dialog's.
    void SetFormArea(QWidget* area);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class TitleDrag;
    class EdgeResize;

    void UpdateEdge();
    // The window system's word on where the window is, against the place it
    // was shown at.
    void CheckPlace();

    QWidget* m_pTitleBar = nullptr;
    QLabel* m_pTitle = nullptr;
    QPushButton* m_pClose = nullptr;
    QWidget* m_pCentral = nullptr;
    QWidget* m_pFormArea = nullptr;
    TitleDrag* m_pDrag = nullptr;
    EdgeResize* m_pResize = nullptr;
    QColor m_edgeColor;
    // The place the window was shown at, until the window system first tells
    // where the window is or the window is hidden.
    QPoint m_placed;
    bool m_bPlacePending = false;
};

}  // namespace KBGUI
