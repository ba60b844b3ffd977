/*
 * Sorts rows by a list of keys that the model supplies under custom roles. lessThan fetches both
 * lists and compares them pair by pair until one pair differs.
 */
#include "Groundwork/QListSortFilterProxyModel.h"

#include <QCollator>

namespace {

QVariantList Keys(const QModelIndex& index) {
    QVariantList keys;
    // The role holds the number of keys, and the roles after it hold the keys. Without a count,
    // the display text is the single key.
    const int count = index.data(QListSortFilterProxyModel::kKeyCountRole).toInt();
    for (int i = 1; i <= count; ++i) keys << index.data(QListSortFilterProxyModel::kKeyCountRole + i);
    if (keys.isEmpty()) keys << index.data(Qt::DisplayRole);
    return keys;
}

// <0, 0 or >0 as a orders before, with or after b.
int Compare(const QVariant& a, const QVariant& b) {
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toString().toDouble(&aNumber);
    const double y = b.toString().toDouble(&bNumber);
    // Two numbers compare by value, so "9" comes before "10"; if either is not a number, both
    // compare as text.
    if (aNumber && bNumber) return x < y ? -1 : (y < x ? 1 : 0);
    static const QCollator collator;
    return collator.compare(a.toString(), b.toString());
}

}  // namespace

QListSortFilterProxyModel::QListSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

QListSortFilterProxyModel::~QListSortFilterProxyModel() = default;

bool QListSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariantList a = Keys(left);
    const QVariantList b = Keys(right);
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int order = Compare(a.at(i), b.at(i));
        if (order != 0) return order < 0;
    }
    // With all shared keys equal, the shorter list comes first.
    return a.size() < b.size();
}
