/*
 * Passes the parent to QPushButton and adds no behaviour here.
 */
#include "Bellwork/WDXNoImpPushButton.h"

namespace Bellkit {

WDXNoImpPushButton::WDXNoImpPushButton(QWidget* parent) : QPushButton(parent) {}

WDXNoImpPushButton::~WDXNoImpPushButton() = default;

}  // namespace Bellkit
