#pragma once
// The attendance record extraction worker: reads a device's card records for
// a time range through the logic library's access-control service, turns
// those of known persons into attendance rows, and stores them on request.
//
// The work runs on the worker's own thread "ExtractAtt"; the three signals
// are emitted there (receivers connect queued or automatically). Every other
// call is made on one thread, the owner's.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "Groundwork_export.h"
#include "KWDXLogic/AccessControl.h"

namespace Groundwork {

class CInterfaceSetManager;
class ExtractAttRecordPrivate;

class GROUNDWORK_EXPORT ExtractAttRecord : public QObject {
    Q_OBJECT
public:
    ExtractAttRecord();
    ~ExtractAttRecord() override;

    // The registry through which the host's services are reached.
    void InitPtrInterfaceManager(CInterfaceSetManager* registry);
    // true: rows are stored only by ExtractDataInsertDB; false (the
    // default): each finished extraction stores its rows itself.
    void SetManualInsertEnable(bool manual);
    // Whether the rows keep the records' picture file names.
    void SetIsExtractPic(bool extractPic);
    // Starts extracting the device's records from start to end (local
    // "yyyy-MM-dd hh:mm:ss", both included). 0 when it started; -1 when an
    // extraction runs, the host offers no access-control service, the device
    // is no access controller, the times are not valid or end lies before
    // start, or the service refused.
    int StartExtractRecordByDevID(QString& start, QString& end, int64_t deviceId);
    // Copies of the rows of the last extraction into rows (empty after a
    // stop or a failure); their number.
    int GetExtractDataVec(std::vector<KWDXLogic::tagAccessAttendanceData>& rows);
    // Stores the rows of the last extraction; 0, or -1 when there is no
    // service or the store failed.
    int ExtractDataInsertDB();
    // Stops a running extraction and waits for the worker: its rows are
    // dropped and sgnExtractFinish follows. Nothing happens when none runs.
    void StopExtractRecord();

signals:
    // Progress from 0 to 20.
    void sgnRefreshProgressBar(int value);
    // A text for the main window's notifications.
    void sgnExtractTextNotify(QString text);
    // The extraction is over (finished, failed or stopped).
    void sgnExtractFinish();

private:
    friend class ExtractAttRecordPrivate;
    std::unique_ptr<ExtractAttRecordPrivate> d;
};

}  // namespace Groundwork
