#pragma once
// The skinned table views' item model: a standard item model.

#include <QStandardItemModel>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBStandardItemModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit KBStandardItemModel(QObject* parent = nullptr);
    KBStandardItemModel(int rows, int columns, QObject* parent = nullptr);
    ~KBStandardItemModel() override;
};

}  // namespace KBGUI
