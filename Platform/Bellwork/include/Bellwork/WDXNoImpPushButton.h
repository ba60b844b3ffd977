#pragma once
// The secondary push button of the shared modules (Cancel beside Save): a
// plain push button whose class name the skin style sheets select on.

#include <QPushButton>

#include "Bellwork_export.h"

namespace Bellkit {

class BELLWORK_EXPORT WDXNoImpPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit WDXNoImpPushButton(QWidget* parent = nullptr);
    ~WDXNoImpPushButton() override;
};

}  // namespace Bellkit
