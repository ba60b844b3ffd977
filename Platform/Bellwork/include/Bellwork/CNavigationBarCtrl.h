// A row of checkable item buttons of which one is current. A bar taller
// than wide stacks its items instead and shows their icons, the texts as
// tool tips.
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

#include "Bellwork_export.h"

class QBoxLayout;
class QPushButton;

namespace Bellkit {

class BELLWORK_EXPORT CNavigationBarCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CNavigationBarCtrl(QWidget* parent = nullptr);

    // The widget that a shade covers while the bar is busy (kept only).
    void SetShadeWidgetParent(QWidget* parent) { m_pShadeParent = parent; }
    // true: items share the bar's width; false: items keep their text width.
    void SetAutoType(bool autoWidth);
    // Appends an item; returns its index.
    int AddItem(const QString& text, const QIcon& icon = QIcon());
    // Makes the item current without emitting SignalClickedItem; an index
    // out of range changes nothing.
    void SetCurrentIndex(int index);
    int GetCurrentIndex() const { return m_nCurrent; }
    int GetItemCount() const { return m_items.size(); }
    // Lays the items out again for the bar's current width.
    void SizeChange();

signals:
    void SignalClickedItem(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_pLayout = nullptr;
    QList<QPushButton*> m_items;
    QWidget* m_pShadeParent = nullptr;
    int m_nCurrent = -1;
    bool m_bAutoWidth = true;
};

}  // namespace Bellkit
