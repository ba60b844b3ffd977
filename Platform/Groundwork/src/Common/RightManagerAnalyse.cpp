/*
 * Fills in a door's readers and whether the logged-in user has the right to them, from what
 * Quelt::Sim holds. When the door's readers cannot be had, the answer is false and info stays as
 * it was.
 */
#include "Groundwork/RightManagerAnalyse.h"

#include <algorithm>

#include "KWDXModel/ACSUserDataManager.h"
#include "Keystone/Sim.h"

namespace Groundwork {

RightManagerAnalyse* RightManagerAnalyse::GetInstance() {
    static RightManagerAnalyse instance;
    return &instance;
}

bool RightManagerAnalyse::GetDoorReaderByDoorID(long long doorId, KWDXModel::_AcsReaderInfo& info) {
    Quelt::Sim::DoorReaders readers;
    if (!Quelt::Sim::GetDoorReaders(doorId, readers)) return false;
    const int user = Quelt::Sim::LoggedInUser();
    info.bValid = true;
    // An empty user list restricts nobody; otherwise the logged-in user must be in it.
    info.bHasRight = readers.users.empty() ||
                     std::find(readers.users.begin(), readers.users.end(), user) != readers.users.end();
    info.strEntryReader = readers.entry;
    info.strExitReader = readers.exit;
    info.bHasExitReader = !readers.exit.empty();
    return true;
}

}  // namespace Groundwork
