// What a person reads on a page: every visible label, button, tab, header
// section and item-view text is whole (it fits its contents rectangle, wraps
// into its height, or is elided with the whole text in its tool tip) and,
// unless its control is disabled, stands out from its own background by at
// least 4.5:1 (the WCAG AA ratio for normal text).
#pragma once

#include <QColor>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAbstractItemView;
class QHeaderView;
class QLabel;
class QTabBar;
class QWidget;

namespace Groundwork {
class CustomItemViewWidget;
class RingDataBar;
}  // namespace Groundwork

namespace Readability {

// WCAG 2 contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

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
    void CheckTabBar(QTabBar* bar);
    void CheckHeader(QHeaderView* header);
    void CheckItemView(QAbstractItemView* view);
    // Texts the widgets paint themselves: a ring's title and the text items
    // of an event list's items.
    void CheckRing(Groundwork::RingDataBar* ring);
    void CheckEventItems(Groundwork::CustomItemViewWidget* view);
    // A painted text is whole when it fits its width or is elided with the
    // whole text in its tool tip.
    void CheckPainted(QWidget* widget, const QString& text, const QString& whole, const QFont& font,
                      int width, const QString& toolTip);
    void CheckContrast(QWidget* widget, const QString& text, const QColor& fg, const QRect& area);
    void Report(QWidget* widget, const QString& text, const QString& what);
    // The colour most of the window's pixels in the widget's rectangle show.
    QColor Background(QWidget* widget, const QRect& area) const;
    // The colour of the rectangle's pixels that stands out most from bg.
    QColor Ink(QWidget* widget, const QRect& area, const QColor& bg) const;
    QRect InWindow(QWidget* widget, const QRect& area) const;

    QString m_page;
    QWidget* m_window = nullptr;
    QImage m_image;
    QSet<QString> m_seen;
    QStringList m_problems;
    int m_checked = 0;
};

}  // namespace Readability
