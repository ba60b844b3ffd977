// F6 and Shift+F6 between the regions of a page, as desktop programs move
// the keyboard between a window's panes: a page names its regions in the
// order it is read (a tree and its search field, a column of lists, a row of
// buttons), and F6 puts the keyboard in the next region that shows a control
// taking it, Shift+F6 in the previous one, round and round the page. In a
// region the keyboard lands on the control it last had there, where that
// still takes it, else on the region's first control in the window's Tab
// order. A control that Tab or Shift+Tab only passed through (reached by
// the key and left by it, no other key pressed there) is not one it had:
// the controls passed on the way out of a region leave it where the work
// was. Tab order stays as it was.
//
// The keys belong to the page: they work while the keyboard is on the page
// or a control of it, in its window, and never while another page or window
// has it. A focused tree, list, field or tab bar does not take them (none
// of Qt's controls has a use for F6), and the focus they move is an ordinary
// keyboard focus change: the focus sign shows as after Tab, and a screen
// reader is told of the control as after Tab.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include "KBGui_export.h"

class QWidget;

namespace KBGUI {

class KBGUI_EXPORT KBRegionKeys : public QObject {
public:
    // A region: the widgets whose controls (they and their children) it
    // holds, anywhere in the page.
    using Region = QList<QWidget*>;

    // Gives page the keys, for regions in reading order; a child of page.
    // Null widgets in a region are passed over.
    KBRegionKeys(QWidget* page, const QList<Region>& regions);

    // What F6 (forward) or Shift+F6 does; false where no region shows a
    // control that takes the keyboard.
    bool Move(bool forward);

    // The region that holds widget; -1 for none.
    int RegionOf(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The control the keyboard goes to in the region; null where it shows none.
    QWidget* Landing(int region) const;
    void Keep(QWidget* widget);

    QWidget* m_page;
    QList<Region> m_regions;
    QVector<QPointer<QWidget>> m_last;
    // While Tab or Shift+Tab is being handled: the focus it moves passes.
    bool m_tabbing = false;
};

}  // namespace KBGUI
