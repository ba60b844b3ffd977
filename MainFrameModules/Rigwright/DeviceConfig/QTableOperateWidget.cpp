/*
 * Lays out a row of buttons centred between two expanding spacers, and keeps them in a list in the
 * order they were added.
 */
#include "DeviceConfig/QTableOperateWidget.h"

#include <QHBoxLayout>
#include <QSpacerItem>

#include "Groundwork/PixmapButtonEx.h"

namespace DCM {

QTableOperateWidget::QTableOperateWidget(QWidget* parent) : QWidget(parent), m_pLayout(new QHBoxLayout()) {
    m_pLayout->setSpacing(10);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_pLayout);
    m_pLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QTableOperateWidget::~QTableOperateWidget() = default;

// Between the two spacers, after the buttons added before.
void QTableOperateWidget::AddButtnon(PixmapButtonEx* button) {
    m_vecButtons.append(button);
    // The list size after the append is the layout index: the first button goes to 1, just after
    // the left spacer at 0, and pushes the right spacer on.
    m_pLayout->insertWidget(m_vecButtons.size(), button);
}

void QTableOperateWidget::GetButtons(QVector<PixmapButtonEx*>& buttons) { buttons = m_vecButtons; }

}  // namespace DCM
