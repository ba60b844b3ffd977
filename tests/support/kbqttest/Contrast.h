// How far two colours stand apart as a person reads them: the WCAG 2
// contrast ratio that every test of readable texts and visible parts uses.
#pragma once

class QColor;

namespace kbqttest {

// WCAG 2 contrast ratio of two colours (1 to 21): 4.5 is enough for normal
// text, 3 for the parts of a control.
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace kbqttest
