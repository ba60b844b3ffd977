#pragma once
// Test seams of the device-tree control. No deliverable includes this header.

#include <functional>

#include "KWDXComponent_export.h"

class QAbstractItemModel;
class QAccessibleEvent;
class QString;

namespace KWDXComponent {
namespace Testing {

// The offscreen platform has no accessibility bus, and QAccessible drops
// every event while no screen reader listens. With a spy set, the device
// trees tell of their rows as though one listened, and hand the spy each
// event they send; an empty function ends it.
KWDXCOMPONENT_EXPORT void SpyAccessibleEvents(std::function<void(QAccessibleEvent*)> spy);

// The search a device tree's view shows the result of, given the view's
// model; false when the model is no device tree's.
KWDXCOMPONENT_EXPORT bool ShownSearch(const QAbstractItemModel* shown, QString* search);

}  // namespace Testing
}  // namespace KWDXComponent
