// One day of a device recording-schedule editor: a bar with one row per
// record type (four, five with the smart row), the day's sections drawn as
// strips of their type's colour, an optional 24-hour scale on top, and mouse
// input reported as day, type row and second of day. It changes nothing
// itself: a weekly editor listens and hands the day back with
// SetTimeSection. No page of the client creates it. GUI thread only.
//
// A press selects the row drawn under it; a press on the scale strip, where
// no row is drawn, is ignored.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <vector>

class QPainter;

namespace DCM {

class QRecPlanControl_DevCfg : public QWidget {
    Q_OBJECT

public:
    struct TimeScecion {
        int nType = 0;   // type row, 0 to 4
        int nBegin = 0;  // seconds of day
        int nEnd = 0;
    };

    explicit QRecPlanControl_DevCfg(QWidget* parent = nullptr);
    ~QRecPlanControl_DevCfg() override;

    void SetDay(int nDay);
    void ShowTimeScale(bool bShow);
    void SetTimeSection(const std::vector<TimeScecion>& sections);
    void SetSmartVisible(bool bVisible);
    void SetDrawOrEraseTimeSection(bool bDraw, int nBegin, int nEnd);
    QString GetDragText() const { return m_strDragText; }

    // The row under y by the drawn geometry; -1 above the rows.
    int RowAt(int y) const;

signals:
    void sgnOnLBtnDown(int nDay, int nType, int nSecond);
    void sgnOnLBtnUp(int nDay, int nType, int nSecond);
    void sgnOnMouseMove(int nDay, int nType, int nSecond, bool bLBtnDown);
    void sgnOnMouseLeave(int nDay);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Top() const;
    int Rows() const;
    double RowHeight() const;
    int ClampedSecond(int x) const;
    void LoadRowPictures();

    int m_nDay;
    bool m_bShowScale;
    int m_nPressRow;
    QPixmap m_rowPixmaps[5];
    std::vector<TimeScecion> m_sections;
    bool m_bSmartVisible;
    int m_nDragBegin;
    int m_nDragEnd;
    int m_nPressX;
    QString m_strDragText;
};

}  // namespace DCM
