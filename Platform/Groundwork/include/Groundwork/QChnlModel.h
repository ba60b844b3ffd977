#pragma once
// Channel ids of the linked-video pages: "$"-separated parts whose first part
// is a device (or e-map) id and whose last part is the channel number.

#include <QtGlobal>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT QChnlModel {
public:
    // Splits id into its leading id and its channel number; false (outputs
    // untouched) unless it has at least two parts and both read as numbers.
    static bool GetIdFromCStr(const char* id, qint64& deviceId, int& channel);

    QChnlModel() = delete;
};
