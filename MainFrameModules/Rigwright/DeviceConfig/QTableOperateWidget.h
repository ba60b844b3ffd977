// A row of operation buttons for a table cell, centred, 10 pixels apart,
// in the order they were added.
#pragma once

#include <QVector>
#include <QWidget>

class PixmapButtonEx;
class QHBoxLayout;

namespace DCM {

class QTableOperateWidget : public QWidget {
    Q_OBJECT
public:
    explicit QTableOperateWidget(QWidget* parent = nullptr);
    ~QTableOperateWidget() override;

    // The button becomes the widget's child.
    void AddButtnon(PixmapButtonEx* button);
    void GetButtons(QVector<PixmapButtonEx*>& buttons);

private:
    QVector<PixmapButtonEx*> m_vecButtons;
    QHBoxLayout* m_pLayout;
};

}  // namespace DCM
