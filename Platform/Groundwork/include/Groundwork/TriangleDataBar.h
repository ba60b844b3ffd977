#pragma once
// A line chart: a title above, y ticks from 0 in steps, one label per x
// position, and lines identified by their id. Selecting a line draws it
// thicker (and filled below when it has a fill colour).

#include <QList>
#include <QString>
#include <QWidget>

#include "Groundwork/DataBarCommon.h"
#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT TriangleDataBar : public QWidget {
    Q_OBJECT
public:
    explicit TriangleDataBar(QWidget* parent = nullptr);
    ~TriangleDataBar() override;

    void SetTitle(const QString& title);
    // New axes start a new chart: the lines set before are dropped.
    void SetAxisData(const AxisData& axis);
    // Replaces the line with the same id, or adds it.
    void SetLineData(const TriangleData& line);

    QString Title() const { return m_strTitle; }
    QList<TriangleData> Lines() const { return m_lines; }

public slots:
    void OnLineSelect(int lineId, bool select);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strTitle;
    AxisData m_axis;
    QList<TriangleData> m_lines;
    int m_nSelected = -1;
};

}  // namespace Groundwork
