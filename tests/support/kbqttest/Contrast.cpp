/*
 * Measures text contrast from the pixels of a picture. CellTextArea works out where a cell's text
 * is drawn; GroundAround or DominantWithin gives the colour behind a text, and InkWithin needs
 * that ground to pick the pixel furthest from it by ContrastRatio. Areas are cut to the image
 * before pixels are read, and no state is kept between calls.
 */
#include "kbqttest/Contrast.h"

#include <QAbstractItemView>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace kbqttest {

namespace {

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1: 10 (0.0392) still falls on the
// straight part of the curve, 11 on the power part.
double Channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG 2 relative luminance.
double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

int TextWidth(const QFontMetrics& fm, const QString& text) { return fm.horizontalAdvance(text); }

}  // namespace

// The order of the colours does not matter. The 0.05 keeps black from dividing by zero: white on
// black is 1.05 / 0.05 = 21, equal colours give 1.
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor GroundAround(const QImage& image, const QRect& area) {
    const QRect rect = area.adjusted(-2, -2, 2, 2).intersected(image.rect());
    QHash<QRgb, QList<QRgb>> buckets;
    int most = 0;
    QRgb fullest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Skips all but the two outermost rows and columns, so that glyphs inside do not
            // outvote the ground.
            if (y > rect.top() + 1 && y < rect.bottom() - 1 && x > rect.left() + 1 && x < rect.right() - 1)
                continue;
            const QRgb rgb = image.pixel(x, y);
            // Keeps the upper four bits of each channel: #e9f0f8 and #e4f3fa both fall into
            // #e0f0f0.
            const QRgb bucket = rgb & 0xf0f0f0u;
            QList<QRgb>& members = buckets[bucket];
            members << rgb;
            if (members.size() > most) {
                most = members.size();
                fullest = bucket;
            }
        }
    }
    int r = 0, g = 0, b = 0;
    const QList<QRgb> members = buckets.value(fullest);
    for (QRgb rgb : members) {
        r += qRed(rgb);
        g += qGreen(rgb);
        b += qBlue(rgb);
    }
    // The mean of the members brings back the shade the mask cut off; without pixels the divisor
    // of 1 gives black.
    const int n = std::max(1, int(members.size()));
    return QColor(r / n, g / n, b / n);
}

QColor DominantWithin(const QImage& image, const QRect& area) {
    const QRect rect = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    QRgb fullest = 0;
    int most = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb rgb = image.pixel(x, y) | 0xff000000u;
            const int count = ++counts[rgb];
            // Settling a tie by value keeps the result independent of the scan order.
            if (count > most || (count == most && rgb < fullest)) {
                most = count;
                fullest = rgb;
            }
        }
    }
    return QColor(fullest);
}

QColor InkWithin(const QImage& image, const QRect& area, const QColor& ground) {
    const QRect rect = area.intersected(image.rect());
    // Starts from the ground at ratio 1, so an area that shows nothing but ground, or an empty
    // one, returns the ground itself.
    QColor ink = ground;
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c(image.pixel(x, y) | 0xff000000u);
            const double ratio = ContrastRatio(c, ground);
            if (ratio > best) {
                best = ratio;
                ink = c;
            }
        }
    }
    return ink;
}

QRect CellTextArea(const QAbstractItemView* view, const QModelIndex& index, const QRect& rect) {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant fontData = index.data(Qt::FontRole);
    const QFontMetrics fm(fontData.isValid() ? fontData.value<QFont>() : view->font());
    QStyle* style = view->style();
    const int focusMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // (Qt elides a text that leaves less than a pixel beside it.)
    int before = focusMargin + 1;
    if (index.data(Qt::DecorationRole).isValid())
        before += (view->iconSize().isValid() ? view->iconSize().width()
                                              : style->pixelMetric(QStyle::PM_SmallIconSize)) +
                  4;
    // With a focus margin metric of 2, no picture and a 16 pixel check box, the text starts 2 + 1
    // + 1 + 16 + 4 = 24 pixels in.
    if (index.data(Qt::CheckStateRole).isValid()) before += style->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    const QSize shown(std::min(TextWidth(fm, text), rect.width()), std::min(fm.height(), rect.height()));
    const QVariant align = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment alignment =
        align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
    return QStyle::alignedRect(view->layoutDirection(), alignment, shown,
                               rect.adjusted(before, 0, -focusMargin, 0));
}

}  // namespace kbqttest
