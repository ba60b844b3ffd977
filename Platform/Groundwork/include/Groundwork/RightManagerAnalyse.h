#pragma once
// The logged-in user's rights as the pages need them: here, which door
// readers the user may use. The readers and their rights come from the
// simulated site. Any thread.

#include <cstdint>

#include "Groundwork_export.h"

namespace KWDXModel {
struct _AcsReaderInfo;
}

namespace Groundwork {

class GROUNDWORK_EXPORT RightManagerAnalyse {
public:
    static RightManagerAnalyse* GetInstance();

    // Fills info with the readers of the door unit and whether the user holds
    // rights to them; false (info untouched) for a door without readers or
    // an unknown unit.
    bool GetDoorReaderByDoorID(long long doorId, KWDXModel::_AcsReaderInfo& info);

private:
    RightManagerAnalyse() = default;
};

}  // namespace Groundwork
