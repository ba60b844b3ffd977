/*
 * Shows a strength from 0 to 3 as a row of three segments, where the setter clamps and stores the
 * value and the paint event reads it back.
 */
#include "Bellwork/CPasswordStrength.h"

#include <QPainter>

#include <algorithm>

namespace Bellkit {
namespace {

constexpr int kSegments = 3;
constexpr int kGap = 4;

QColor SegmentColor(int strength) {
    switch (strength) {
        case 1:
            return QColor(0xe0, 0x4f, 0x4f);
        case 2:
            return QColor(0xf0, 0xa0, 0x30);
        default:
            return QColor(0x3c, 0xb3, 0x71);
    }
}

}  // namespace

CPasswordStrength::CPasswordStrength(QWidget* parent) : QWidget(parent) {}

void CPasswordStrength::SetStrength(int nStrength) {
    const int strength = std::clamp(nStrength, 0, kSegments);
    if (strength == m_nStrength) {
        return;
    }
    m_nStrength = strength;
    update();
}

void CPasswordStrength::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // At a width of 100 the gaps take 8, so each segment gets 92 / 3 = 30 and the last 2 pixels
    // stay unpainted.
    const int segmentWidth = (width() - (kSegments - 1) * kGap) / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        const QRect segment(i * (segmentWidth + kGap), 0, segmentWidth, height());
        // At strength 2 the first two segments are both orange and the third is grey.
        painter.fillRect(segment, i < m_nStrength ? SegmentColor(m_nStrength) : QColor(0xcc, 0xcc, 0xcc));
    }
}

}  // namespace Bellkit
