#pragma once
// A bar chart of values out of totals: a title above, then one row per bar
// (name, bar, value text), top to bottom by order. Rows that do not fit are
// reached with the mouse wheel.

#include <QList>
#include <QString>
#include <QWidget>

#include "Groundwork/DataBarCommon.h"
#include "Groundwork_export.h"

namespace Groundwork {

class GROUNDWORK_EXPORT GraphDataBar : public QWidget {
    Q_OBJECT
public:
    explicit GraphDataBar(QWidget* parent = nullptr);
    ~GraphDataBar() override;

    void SetTitle(const QString& title);
    // Space between two rows, in pixels.
    void SetLayoutSpace(int space);
    // Replaces every bar. layoutType 0 (the one layout there is) puts one
    // bar per row.
    void AddItems(const QList<SingleBarParam>& bars, int layoutType);
    // Updates the bar with the same index in place; another index is ignored.
    void SetItemData(const SingleBarParam& bar);

    QString Title() const { return m_strTitle; }
    int LayoutSpace() const { return m_nSpace; }
    QList<SingleBarParam> Items() const { return m_bars; }
    // How many times AddItems laid the bars out.
    int LayoutCount() const { return m_nLayouts; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int RowsShown() const;

    QString m_strTitle;
    int m_nSpace = 5;
    QList<SingleBarParam> m_bars;
    int m_nLayouts = 0;
    int m_nFirstRow = 0;
};

}  // namespace Groundwork
