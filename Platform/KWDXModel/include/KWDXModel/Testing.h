#pragma once
// Test seams of the model library. No deliverable includes this header.

#include "KWDXModel/VIParkDataManagerEx.h"
#include "KWDXModel_export.h"

namespace KWDXModel {
namespace Testing {

// Pretends that organisation nodes of the kind exist (or no longer do).
KWDXMODEL_EXPORT void SetOrganizationNodeExists(EM_NODE_TYPE type, bool exists);

// How many sites the device trees have built in this process.
KWDXMODEL_EXPORT int SitesBuilt();

}  // namespace Testing
}  // namespace KWDXModel
