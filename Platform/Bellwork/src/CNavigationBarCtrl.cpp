#include "Bellwork/CNavigationBarCtrl.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QVariant>

namespace Bellkit {

CNavigationBarCtrl::CNavigationBarCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CNavigationBarCtrl"));
    m_pLayout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->addStretch(1);
}

void CNavigationBarCtrl::SetAutoType(bool autoWidth) {
    m_bAutoWidth = autoWidth;
    SizeChange();
}

int CNavigationBarCtrl::AddItem(const QString& text, const QIcon& icon) {
    auto* button = new QPushButton(icon, text, this);
    button->setProperty("itemText", text);
    button->setToolTip(text);
    // Named by its text also where it shows only its icon; Tab reaches it,
    // and Enter in a dialog never lands on it.
    button->setAccessibleName(text);
    button->setAutoDefault(false);
    button->setCheckable(true);
    const int index = m_items.size();
    button->setObjectName(QStringLiteral("navItem%1").arg(index));
    m_pLayout->insertWidget(index, button);
    m_items.append(button);
    connect(button, &QPushButton::clicked, this, [this, index] {
        SetCurrentIndex(index);
        emit SignalClickedItem(index);
    });
    if (m_nCurrent < 0) SetCurrentIndex(0);
    SizeChange();
    return index;
}

void CNavigationBarCtrl::SetCurrentIndex(int index) {
    if (index < 0 || index >= m_items.size()) return;
    m_nCurrent = index;
    for (int i = 0; i < m_items.size(); ++i) m_items[i]->setChecked(i == index);
}

void CNavigationBarCtrl::SizeChange() {
    if (m_items.isEmpty()) return;
    // A bar taller than wide (a column beside a page) stacks its items, each
    // as wide as the bar, showing the icon; the text stays as tool tip.
    const bool vertical = height() > width();
    m_pLayout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const int share = m_bAutoWidth ? width() / m_items.size() : 0;
    for (QPushButton* b : m_items) {
        const QString text = b->property("itemText").toString();
        if (vertical) {
            b->setText(b->icon().isNull() ? text : QString());
            b->setIconSize(QSize(32, 32));
            b->setMinimumWidth(0);
            b->setFixedSize(width(), width());
        } else {
            b->setText(text);
            b->setMinimumHeight(0);
            b->setMaximumHeight(QWIDGETSIZE_MAX);
            if (share > 0)
                b->setFixedWidth(share);
            else
                b->setMinimumWidth(b->sizeHint().width());
        }
    }
}

void CNavigationBarCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    SizeChange();
}

}  // namespace Bellkit
