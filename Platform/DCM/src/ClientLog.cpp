/*
 * Zero-fills the text buffers of a new row, so each starts empty.
 */
#include "DCM/ClientLog.h"

namespace DCM {

ClientLogInfo::ClientLogInfo() : userName{}, devName{}, chnlName{}, note{} {}

ClientLogInfo::~ClientLogInfo() = default;

IClientLogSearchComponent::~IClientLogSearchComponent() = default;

}  // namespace DCM
