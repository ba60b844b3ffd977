/*
 * Sets up a list for display alone, without focus, focus frame or selection.
 */
#include "Groundwork/StyledListWidget.h"

StyledListWidget::StyledListWidget(QWidget* parent) : QListWidget(parent) {
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
}

StyledListWidget::~StyledListWidget() = default;
