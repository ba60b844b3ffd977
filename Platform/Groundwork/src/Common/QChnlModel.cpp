/*
 * Reads a "$"-separated id as device and channel, taking the first and last parts whatever stands
 * between: "12$1$0$3" gives 12 and 3. On false both outputs keep their values.
 */
#include "Groundwork/QChnlModel.h"

#include <QString>
#include <QStringList>

bool QChnlModel::GetIdFromCStr(const char* id, qint64& deviceId, int& channel) {
    if (id == nullptr) return false;
    const QStringList parts = QString::fromUtf8(id).split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() < 2) return false;
    bool idOk = false;
    bool channelOk = false;
    const qint64 first = parts.first().toLongLong(&idOk);
    const int last = parts.last().toInt(&channelOk);
    if (!idOk || !channelOk) return false;
    deviceId = first;
    channel = last;
    return true;
}
