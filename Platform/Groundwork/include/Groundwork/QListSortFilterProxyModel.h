#pragma once
// The sort proxy of the module tables. A cell may carry its sort keys: the
// item data role kKeyCountRole (Qt::UserRole + 10) holds their number n and
// the roles kKeyCountRole + 1 to kKeyCountRole + n the keys, the cell's own
// text first. Two cells that both carry keys compare key by key, each pair
// as numbers when both are numbers and as texts (locale-aware) otherwise;
// other cells compare their display texts that way.

#include <QSortFilterProxyModel>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QListSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static constexpr int kKeyCountRole = Qt::UserRole + 10;

    explicit QListSortFilterProxyModel(QObject* parent = nullptr);
    ~QListSortFilterProxyModel() override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
