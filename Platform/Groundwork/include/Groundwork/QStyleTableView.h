#pragma once
// The skinned table of the module pages: a table view without row headers
// and without grid lines, whose look comes from the style sheet.

#include <QTableView>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QStyleTableView : public QTableView {
    Q_OBJECT
public:
    explicit QStyleTableView(QWidget* parent = nullptr);
    ~QStyleTableView() override;
};
