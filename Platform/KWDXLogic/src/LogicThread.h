// The library's one event thread "KWDXLogic", shared by the device manager
// and the access-control service, so that their events keep one order.
#pragma once

#include <functional>

namespace KWDXLogic {

void PostLogicTask(std::function<void()> task);

}  // namespace KWDXLogic
