#pragma once
// The attendance module's intake of attendance rows that other modules
// extracted ("external" data): one control per caller, rows stored in
// "UserData/Tallyhall.db". Calls run on the caller's thread.

#include <vector>

#include "KWDXLogic/AccessControl.h"
#include "Tallyhall_export.h"

namespace Tallyhall {

class TALLYHALL_EXPORT ExternalDataCtrl {
public:
    // The owner's control, made on its first request; never null.
    static ExternalDataCtrl* GetExternalInstance(const void* owner);
    // Releases the owner's control; nothing happens for an owner without one.
    static void UnInstance(const void* owner);

    // Stores the rows in one transaction: 0, or -1 when the database cannot
    // be written (then none is stored).
    int AddExternalATNDData(const std::vector<KWDXLogic::tagAccessAttendanceData>& rows);

    ExternalDataCtrl(const ExternalDataCtrl&) = delete;
    ExternalDataCtrl& operator=(const ExternalDataCtrl&) = delete;

private:
    ExternalDataCtrl() = default;
    ~ExternalDataCtrl() = default;
    friend struct ControlRegistry;
};

}  // namespace Tallyhall
