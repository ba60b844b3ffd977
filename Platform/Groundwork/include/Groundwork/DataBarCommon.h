#pragma once
// Records of the three painted charts (RingDataBar, GraphDataBar,
// TriangleDataBar): the ring's click areas, one bar of the bar chart, one
// line of the line chart and the line chart's axes.

#include <QColor>
#include <QString>
#include <QVector>

#include <cstdint>

#include "Groundwork_export.h"

namespace Groundwork {

// Where a ring was clicked: on the value's arc (or its legend row), on the
// rest of the ring (or its legend row), in the ring's middle, or elsewhere.
enum RingAreaType_e { RingArea_Other = 0, RingArea_Value = 1, RingArea_Rest = 2, RingArea_Centre = 3 };

// One bar: value out of total, a name on the left and a value text on the
// right. Bars are drawn top to bottom by order.
struct GROUNDWORK_EXPORT SingleBarParam {
    QString name;
    QString valueText;
    // Identifies the bar for SetItemData.
    int index = 0;
    int total = 0;
    int value = 0;
    // 1: the value text is shown.
    uint8_t flag = 0;
    int order = 0;
    // Width of the name column.
    int labelWidth = 60;
    // Longest bar; a narrower chart shortens it.
    int barWidth = 190;
    // Width of the value-text column.
    int limit = 120;
};

// One line: a value per x position.
struct GROUNDWORK_EXPORT TriangleData {
    // secondColor follows the skin in effect: "#FFFFFF" for "White", else
    // "#2e3236".
    TriangleData();

    QVector<int> values;
    QColor lineColor;
    // Fill of the point marks; invalid: the chart's background.
    QColor secondColor;
    // Fill under the line while it is selected; invalid: none.
    QColor thirdColor;
    uint8_t flag = 0;
    // Identifies the line; setting a line replaces the one with its id.
    int lineId = 0;
};

// The line chart's axes: x labels one per position; y ticks from 0 in steps.
struct GROUNDWORK_EXPORT AxisData {
    QVector<QString> xLabels;
    int xCount = 0;
    int xStep = 1;
    // Texts of the y ticks; empty: the tick values.
    QVector<QString> yLabels;
    int yCount = 0;
    int yStep = 1;
};

}  // namespace Groundwork
