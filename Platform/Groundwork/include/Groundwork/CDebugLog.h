#pragma once
// The client's debug log: points kbl::DPrintLog at the day's file
// "Log/WardexLite_<yyyyMMdd>.log" below the current (application) folder.

#include <QString>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT CDebugLog {
public:
    static CDebugLog* Instance();

    // Creates the "Log" folder when missing and opens the day's file as the
    // log sink. Throws std::runtime_error when the folder or the file cannot
    // be created; the launcher turns that into its start-up failure.
    void Init();
    // Closes the file; later lines go to stderr again.
    void UnInit();

    bool IsInit() const;
    QString FilePath() const;

private:
    CDebugLog() = default;
    QString m_strFilePath;
};
