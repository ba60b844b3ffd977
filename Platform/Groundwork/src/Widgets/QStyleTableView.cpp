/*
 * Sets up a table without row headers, grid or highlighted header sections, but with a sort
 * indicator.
 */
#include "Groundwork/QStyleTableView.h"

#include <QHeaderView>

QStyleTableView::QStyleTableView(QWidget* parent) : QTableView(parent) {
    verticalHeader()->hide();
    setShowGrid(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(true);
}

QStyleTableView::~QStyleTableView() = default;
