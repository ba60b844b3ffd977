// One day row of the weekly defence-time editor: a bar that paints the day's
// sections over a 24-hour scale (with the hour marks along its top when the
// scale is on), turns mouse positions into seconds of day and reports
// presses, moves, releases and leaving with its day number. It knows nothing
// of records or modes; during a stroke the editor has it show the stroke's
// extent as a tool tip. GUI thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;

namespace DCM {

class QRecPlanControl_DefendTime : public QWidget {
    Q_OBJECT

public:
    // A painted section, in seconds of day.
    struct TimeScecion {
        int32_t begin = 0;
        int32_t end = 0;
    };

    explicit QRecPlanControl_DefendTime(QWidget* parent = nullptr);
    ~QRecPlanControl_DefendTime() override;

    void LoadSkin();
    void SetDay(int nDay);
    int GetDay() const { return m_nDay; }
    // Repaints at once.
    void ShowTimeScale(bool bShow);
    void SetTimeSection(const std::vector<TimeScecion>& sections);
    const std::vector<TimeScecion>& GetTimeSection() const { return m_sections; }
    // Widens the extent of the running stroke and shows it above the press
    // point.
    void SetDrawOrEraseTimeSection(bool bDraw, int begin, int end);
    // The stroke's extent as last shown: (86400, 0) when there is none.
    int GetDragMin() const { return m_nDragMin; }
    int GetDragMax() const { return m_nDragMax; }
    QString GetDragText() const { return m_strDragText; }

    // The bar's scale: the day runs over width - 4 pixels from x = 3.
    static int SecondToPixel(int second, int width);
    static int PixelToSecond(int x, int width);
    // The tool-tip text of a stroke's extent.
    static QString DragText(bool bDraw, int begin, int end);
    // The half-hour ticks and hour labels of a scale strip: whole-hour ticks
    // from hourTop, half-hour ticks from halfTop, both down to bottom; the
    // labels on the baseline.
    static void DrawHourScale(QPainter& painter, int width, int hourTop, int halfTop, int bottom,
                              int baseline);

signals:
    void sgnOnLBtnDown(int nDay, int nSecond);
    void sgnOnLBtnUp(int nDay, int nSecond);
    void sgnOnMouseMove(int nDay, int nSecond, bool bLBtnDown);
    void sgnOnMouseLeave(int nDay);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawBackground(QPainter& painter);
    void DrawInfos(QPainter& painter);
    void DrawScale(QPainter& painter);
    // The second under x, within the day.
    int ClampedSecond(int x) const;

    int m_nDay;
    bool m_bShowScale;
    QPixmap m_sectionPixmap;
    std::vector<TimeScecion> m_sections;
    int m_nDragMin;
    int m_nDragMax;
    int m_nPressX;
    QString m_strDragText;
};

}  // namespace DCM
