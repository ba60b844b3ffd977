// Test seams of the alarm-scheme pages. No deliverable includes this header.
#pragma once

#include <functional>

class QAccessibleEvent;

namespace Alertwright {
namespace Testing {

// The offscreen platform has no accessibility bus, and QAccessible drops
// every event while no screen reader listens: with a spy set, the events
// the pages send a reader themselves (TellReader) reach the spy too; an
// empty function ends it.
void SpyReaderEvents(std::function<void(QAccessibleEvent*)> spy);

}  // namespace Testing
}  // namespace Alertwright
