// What the tests of a big list read by a screen reader share: a list of
// devices by name and type, each row read when asked for.
#pragma once

#include <QAbstractTableModel>
#include <QString>

namespace listtest {

class DeviceRows : public QAbstractTableModel {
public:
    explicit DeviceRows(int rows, QObject* parent = nullptr) : QAbstractTableModel(parent), m_rows(rows) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
        const int device = m_first + index.row();
        return index.column() == 0 ? QStringLiteral("Device %1").arg(device)
                                   : (device % 2 ? QStringLiteral("Recorder") : QStringLiteral("Camera"));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Type");
    }

    // A device comes before the first.
    void AddFirst() {
        beginInsertRows(QModelIndex(), 0, 0);
        --m_first;
        ++m_rows;
        endInsertRows();
    }

private:
    int m_rows;
    int m_first = 0;
};

}  // namespace listtest
