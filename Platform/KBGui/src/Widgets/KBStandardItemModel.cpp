/*
 * Adds nothing to QStandardItemModel here: both constructors pass their arguments straight on to
 * it.
 */
#include "KBGui/KBStandardItemModel.h"

namespace KBGUI {

KBStandardItemModel::KBStandardItemModel(QObject* parent) : QStandardItemModel(parent) {}

KBStandardItemModel::KBStandardItemModel(int rows, int columns, QObject* parent)
    : QStandardItemModel(rows, columns, parent) {}

KBStandardItemModel::~KBStandardItemModel() = default;

}  // namespace KBGUI
