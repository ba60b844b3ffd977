// Whether a list of devices lists the devices it must: the ids its rows carry
// against the ids expected, each once, in any order. A count alone passes a
// list that dropped as many rows as it should have, but the wrong ones.
#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace bench {

// Empty when the model's rows (their idRole) are the expected ids; else what
// differs: how many are listed that should not be (a device listed twice
// among them) and how many are missing, with the first of each.
inline QString ListedIdsDiffer(const QAbstractItemModel& model, int idRole, std::vector<int64_t> expected) {
    std::vector<int64_t> listed;
    listed.reserve(static_cast<size_t>(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row)
        listed.push_back(model.index(row, 0).data(idRole).toLongLong());
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    if (listed == expected) return QString();
    std::vector<int64_t> extra, missing;
    std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(),
                        std::back_inserter(missing));
    const auto first = [](const std::vector<int64_t>& ids) {
        return ids.empty() ? QString() : QStringLiteral(" (first %1)").arg(ids.front());
    };
    return QStringLiteral("it lists %1 rows for %2 devices: %3 listed that should not be, %4 missing")
        .arg(listed.size())
        .arg(expected.size())
        .arg(QString::number(extra.size()) + first(extra), QString::number(missing.size()) + first(missing));
}

}  // namespace bench
