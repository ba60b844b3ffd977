#pragma once
// The page's main action button (Search, Confirm): a push button whose look
// the skin gives by class.

#include <QPushButton>

#include "Bellwork_export.h"

namespace Bellkit {

class BELLWORK_EXPORT KBImpPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit KBImpPushButton(QWidget* parent = nullptr) : QPushButton(parent) {}
};

}  // namespace Bellkit
