// How far two colours stand apart as a person reads them: the WCAG 2
// contrast ratio that every test of readable texts and visible parts uses,
// and a text's ink and ground read from a picture of the screen.
#pragma once

class QAbstractItemView;
class QColor;
class QImage;
class QModelIndex;
class QRect;

namespace kbqttest {

// WCAG 2 contrast ratio of two colours (1 to 21): 4.5 is enough for normal
// text, 3 for the parts of a control.
double ContrastRatio(const QColor& a, const QColor& b);

// The ground of a text shown in area of the image: the colour the ring two
// pixels wide just around area shows most (glyphs rarely reach it; the
// shades of a gradient fall into a few coarse buckets, of which the fullest
// wins).
QColor GroundAround(const QImage& image, const QRect& area);
// The colour most of area's pixels show (of two as many, the lower value):
// the ground of a text that fills area.
QColor DominantWithin(const QImage& image, const QRect& area);
// The colour of area's pixels that stands out most from ground: its ink.
QColor InkWithin(const QImage& image, const QRect& area, const QColor& ground);

// Where the view draws the text of the cell shown in rect (its rectangle in
// the viewport, or the part of it that shows): past its check box and
// picture and the style's focus margin, as wide and high as the text
// (one line), aligned as the cell asks.
QRect CellTextArea(const QAbstractItemView* view, const QModelIndex& index, const QRect& rect);

}  // namespace kbqttest
