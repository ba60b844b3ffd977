#pragma once
// Test seams of the model library. No deliverable includes this header.

#include <cstddef>

#include "KWDXModel/VIParkDataManagerEx.h"
#include "KWDXModel_export.h"

namespace KWDXModel {
namespace Testing {

// Pretends that organisation nodes of the kind exist (or no longer do).
KWDXMODEL_EXPORT void SetOrganizationNodeExists(EM_NODE_TYPE type, bool exists);

// How many sites the device trees have built in this process.
KWDXMODEL_EXPORT int SitesBuilt();

// How the gathered device events are taken (DeviceEventGatherer): runs of
// that many events, a thread's turn ending after the run that spent the
// budget (0: one run a turn, of one gatherer). Reset gives back the
// defaults.
KWDXMODEL_EXPORT void SetGatheredRuns(size_t events, int turnBudgetMs);
KWDXMODEL_EXPORT void ResetGatheredRuns();
// The device events told to the gatherers of this process and not yet
// handled (nor dropped with their gatherer).
KWDXMODEL_EXPORT long DeviceEventsWaiting();

}  // namespace Testing
}  // namespace KWDXModel
