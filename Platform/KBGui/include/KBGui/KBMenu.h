#pragma once
// The skinned popup menu.

#include <QMenu>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBMenu : public QMenu {
    Q_OBJECT
public:
    explicit KBMenu(QWidget* parent = nullptr) : QMenu(parent) {}
};

}  // namespace KBGUI
