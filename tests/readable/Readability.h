// What a person reads on a page: every visible label, button, tab, header
// section, item-view text and painted text is whole and, unless its control
// is disabled, stands out from its own background by at least 4.5:1 (the
// WCAG AA ratio for normal text); the state mark of a check box, radio
// button or checkable item and the picture of a button that shows only a
// picture stand out by at least 3:1 (the WCAG ratio for the parts of a
// control). A button without a text shows a sign of what it does, enabled or
// not, and looks otherwise when it cannot be pressed; so does a check box
// that no text, picture or label names, set or not.
//
// Whole means: it fits its contents rectangle, wraps into its height, or is
// elided with the whole text in its tool tip where the page has no room for
// it (an elided text beside enough blank room on its line, in a column of a
// view whose other columns or the page beside the view have that room to
// spare, or on one line of a table with the blank height below its rows to
// show it on more, is cut, tool tip or not). A text that a sibling stacked
// above its control covers in part is cut as well, and so is a button's
// caption closer to such a sibling's edge than a tab bar keeps a tab's
// caption from the tab's.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include "kbqttest/Contrast.h"

class QAbstractButton;
class QAbstractItemView;
class QFont;
class QFontMetrics;
class QHeaderView;
class QLabel;
class QTabBar;
class QWidget;

namespace Groundwork {
class CustomItemViewWidget;
class GraphDataBar;
class RingDataBar;
}  // namespace Groundwork

namespace Readability {

using kbqttest::ContrastRatio;

class Sweep {
public:
    // Checks the visible texts under root, as the screen shows them now;
    // each widget's text is reported once however many pages show it.
    void Check(const QString& page, QWidget* root);
    // "page | widget | "text" | what is wrong" lines.
    const QStringList& Problems() const { return m_problems; }
    int Checked() const { return m_checked; }

private:
    void CheckWidget(QWidget* widget);
    void CheckLabel(QLabel* label);
    void CheckButton(QAbstractButton* button);
    // The part of a label's or button's box that no sibling stacked above
    // covers, less clearance beside each sibling's edge, must hold its text
    // where the alignment puts it.
    void CheckCovered(QWidget* widget, const QString& text, const QRect& box, const QSize& needed,
                      Qt::Alignment align, int clearance);
    // A check box's, radio button's or checkable item's indicator (widget
    // coordinates) stands out from its ground, and its state mark, when
    // set, from the indicator's fill; where tells which item.
    void CheckIndicator(QWidget* widget, const QString& text, const QRect& indicator, bool checked,
                        const QString& where);
    // A button that shows only a picture: the picture's marks stand out from
    // its own ground.
    void CheckPicture(QAbstractButton* button);
    // A button without a text or icon: what its style sheet or paint code
    // draws inside its border holds a sign that stands out from the button's
    // face by 3:1 in the state it is in; a button disabled on its own shows
    // one when enabled too, and the two looks differ in lightness.
    void CheckSign(QAbstractButton* button);
    // A check box or radio button without a text, a picture or a label
    // that names it: its indicator is its only sign. It says what it does in
    // a tool tip, and what its style draws inside the indicator's outline
    // holds a sign that stands out from the indicator's fill by 3:1 whether
    // set or not (a plain box holds none when not set), and differs between
    // the two.
    void CheckToggleSign(QAbstractButton* button);
    void CheckTabBar(QTabBar* bar);
    void CheckHeader(QHeaderView* header);
    void CheckItemView(QAbstractItemView* view);
    // Texts the widgets paint themselves: a ring's title, a bar chart's
    // names and the text items of an event list's items.
    void CheckRing(Groundwork::RingDataBar* ring);
    void CheckBars(Groundwork::GraphDataBar* bars);
    void CheckEventItems(Groundwork::CustomItemViewWidget* view);
    // A painted text shown in box (widget coordinates) is whole when it fits
    // the box or is elided as CheckElided accepts; room is where the page
    // could give it more (window coordinates).
    void CheckPainted(QWidget* widget, const QString& text, const QString& whole, const QFont& font,
                      const QRect& box, const QString& toolTip, const QRect& room);
    // An elided text shown in box (widget coordinates) needs its whole text
    // in its tool tip, and no blank room on its line inside room (window
    // coordinates) for the part it leaves out.
    void CheckElided(QWidget* widget, const QString& shown, const QString& toolTip, const QFont& font,
                     const QRect& box, const QRect& room);
    void CheckContrast(QWidget* widget, const QString& text, const QColor& fg, const QRect& area);
    void Report(QWidget* widget, const QString& text, const QString& what);
    // The colour most of the window's pixels in the widget's rectangle show.
    QColor Background(QWidget* widget, const QRect& area) const;
    // The colour of the rectangle's pixels that stands out most from bg.
    QColor Ink(QWidget* widget, const QRect& area, const QColor& bg) const;
    // The colour most pixels inside the rectangle show.
    QColor Dominant(QWidget* widget, const QRect& area) const;
    QRect InWindow(QWidget* widget, const QRect& area) const;
    // Columns of area (window coordinates) outside skip that are blank on
    // the rows from top to bottom: one colour from top to bottom.
    int BlankColumns(const QRect& area, int top, int bottom, const QRect& skip) const;
    // How much wider than now a popup could grow inside the window it
    // belongs to; 0 for anything else.
    int PopupRoom(QWidget* widget) const;

    QString m_page;
    QWidget* m_window = nullptr;
    // The page being checked, in window coordinates.
    QRect m_pageRect;
    QImage m_image;
    QSet<QString> m_seen;
    QStringList m_problems;
    int m_checked = 0;
};

}  // namespace Readability
