#pragma once
// The alarm scheme store: every scheme of the installation, kept in
// "Conf/User/AlarmScheme.json". Safe from any thread.

#include <QMap>
#include <QSharedPointer>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork_export.h"

class GROUNDWORK_EXPORT AlarmSchemeManager {
public:
    static QSharedPointer<AlarmSchemeManager> Instance();
    virtual ~AlarmSchemeManager();

    // Adds every stored scheme to schemes. Damaged entries are skipped: the
    // file as it was is kept as a numbered "<file>.bad" copy, the operator is
    // told how many were skipped, and the file keeps the schemes that could
    // be read. A file that yields no scheme at all is taken away.
    void LoadAlarmInfo(QMap<AlarmTypeInfo, AlarmInfo>& schemes);
    // Stores schemes as the complete set; false when the file could not be
    // written (the stored set is then unchanged). The flag selects nothing.
    bool SaveAlarmInfo(const QMap<AlarmTypeInfo, AlarmInfo>& schemes, bool flag);
    // 0 with notify filled when a scheme exists for the key; -1 otherwise
    // (notify untouched).
    virtual int GetAlarmNotify(const AlarmTypeInfo& key, AlarmNotify& notify);

    // The scheme file.
    static QString SchemeFilePath();
    // Whether the two schemes would be stored alike.
    static bool SameScheme(const AlarmInfo& a, const AlarmInfo& b);

protected:
    AlarmSchemeManager();
};
