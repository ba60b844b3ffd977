// A read-only view of one day's time sections: a bar for the 24 hours with
// the enabled sections painted over it and the hour numbers 0 to 24 below.
// It holds the six sections of a day in the platform SDK's record form.
// No page of the client creates it. GUI thread only.
#pragma once

#include <QRectF>
#include <QVector>
#include <QWidget>

#include "Keystone/TimeSect.h"

namespace DCM {

class QTimeSectionWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSections = 6;

    explicit QTimeSectionWidget(QWidget* parent = nullptr);
    ~QTimeSectionWidget() override;

    // Empties the day and copies the first count sections (at most six).
    void SetTimeSect(Quelt::DevTimeSect* pSections, int nCount);
    // Copies the first count sections (at most six) out, over zeroed ones.
    void GetTimeSect(Quelt::DevTimeSect* pSections, int nCount);
    // Appends one rectangle per drawable section of the bar.
    void GetPaintRects(QRectF bar, QVector<QRectF>& rects);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Quelt::DevTimeSect m_sections[kSections];
};

}  // namespace DCM
