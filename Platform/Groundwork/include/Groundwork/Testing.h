#pragma once
// Test seams of the system utility library. No deliverable includes this header.

#include <QStringList>
#include <QtGlobal>

#include "Groundwork_export.h"

namespace Groundwork {
namespace Testing {

// The menu rights QCommon::CheckMenuRight tests against (default: all).
GROUNDWORK_EXPORT void SetMenuRights(quint64 rights);
// Replaces the addresses QCommon::GetAllIP and GetLocalIP report; an empty
// list goes back to the computer's own.
GROUNDWORK_EXPORT void SetLocalAddresses(const QStringList& addresses);

}  // namespace Testing
}  // namespace Groundwork
